// The panels are dialogs that hold the focus: Tab and the pads go round their controls
// (and, over the start and end panels, Full screen and Settings, which work there too).
// The board view lies over the start panel, as Settings does: the one on top is first.
import { boardView } from './boardView.js';
import { byId } from './dom.js';
import { endPanel } from './endPanel.js';
import { listenForPads } from './pads.js';
import { settingsPanel } from './settingsPanel.js';
import { startPanel } from './startPanel.js';

const pageButtons = ['fullscreen', 'settings-open'];
let panels = [];

export function shownPanel() {
  for (let i = 0; i < panels.length; ++i) if (!panels[i].hidden) return panels[i];
  return null;
}

export function panelControls(panel) {
  const found = panel.querySelectorAll('button, select, input, a[href]');
  const controls = Array.prototype.filter.call(found, function (control) { return !control.disabled; });
  if (panel !== settingsPanel) {
    pageButtons.forEach(function (id) { controls.push(byId(id)); });
  }
  return controls.filter(function (control) { return control.getClientRects().length > 0; });
}

// Moves the focus `step` controls on, round the panel; gives false when it has none.
export function moveFocus(panel, step) {
  const controls = panelControls(panel);
  if (!controls.length) return false;
  const at = controls.indexOf(document.activeElement);
  const next = at < 0 ? (step > 0 ? 0 : controls.length - 1)
    : (at + step + controls.length) % controls.length;
  controls[next].focus({ preventScroll: false, focusVisible: true });
  return true;
}

// Tab over a panel; gives true when it took the key.
export function holdFocus(event) {
  if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey) return false;
  const panel = shownPanel();
  if (!panel || !moveFocus(panel, event.shiftKey ? -1 : 1)) return false;
  event.preventDefault();
  event.stopImmediatePropagation();
  return true;
}

// Only the dialog shown holds the page's own buttons, for those who hear the page read out.
function ownPageButtons() {
  const panel = shownPanel();
  panels.forEach(function (each) {
    const dialog = each.querySelector('[role=dialog]');
    if (each === panel && each !== settingsPanel) dialog.setAttribute('aria-owns', pageButtons.join(' '));
    else dialog.removeAttribute('aria-owns');
  });
}

function panelsChanged() {
  ownPageButtons();
  listenForPads();
}

// Follows the panels as they show and hide, from when every part of the page is set up.
export function watchPanels() {
  panels = [settingsPanel, boardView, startPanel, endPanel];
  const panelWatch = new MutationObserver(panelsChanged);
  panels.forEach(function (panel) { panelWatch.observe(panel, { attributes: true, attributeFilter: ['hidden'] }); });
  panelsChanged();
}
