// The settings panel: every change is kept at once. It pauses a game under it, and gives
// the focus back where it was on the panel below when it closes.
import { againButton } from './endPanel.js';
import { byId, focusGame } from './dom.js';
import { showPicture } from './layout.js';
import { panelControls, shownPanel } from './panels.js';
import { Actions, keepSettings, keyOfName, settings } from './settings.js';
import { startLevel } from './startPanel.js';
import { now } from './state.js';

export const settingsPanel = byId('settings');
const setLevel = byId('set-level');
for (let n = 1; n <= 32; ++n) setLevel.add(new Option(String(n), String(n)));

const keyInputs = {};
Actions.forEach(function (action) {
  const label = document.createElement('label');
  label.textContent = action + ' ';
  const input = document.createElement('input');
  input.type = 'text';
  input.id = 'set-' + action;
  input.autocomplete = 'off';
  input.spellcheck = false;
  label.appendChild(input);
  byId('set-keys').appendChild(label);
  keyInputs[action] = input;
});

// The signs over the pieces are the program's to draw, into the canvas only: the game and
// its recording never hear of them.
export function showColourSigns() {
  if (now.ready) Module._zirks_colour_signs(settings['colour-signs'] ? 1 : 0);
}

function showSettings() {
  byId('set-pause-on-focus-loss').checked = settings['pause-on-focus-loss'];
  byId('set-colour-signs').checked = settings['colour-signs'];
  byId('set-picture').value = settings.picture;
  setLevel.value = String(settings.level);
  Actions.forEach(function (action) { keyInputs[action].value = settings[action].join(', '); });
  byId('set-problem').textContent = '';
}

function takeSettings() {
  settings['pause-on-focus-loss'] = byId('set-pause-on-focus-loss').checked;
  settings['colour-signs'] = byId('set-colour-signs').checked;
  showColourSigns();
  settings.picture = byId('set-picture').value;
  settings.level = Number(setLevel.value);
  const unknown = [];
  Actions.forEach(function (action) {
    const names = keyInputs[action].value.split(',').map(function (name) { return name.trim(); })
      .filter(function (name) { return name !== ''; });
    settings[action] = names.filter(function (name) {
      if (keyOfName(name)) return true;
      unknown.push(action + ' = "' + name + '"');
      return false;
    });
  });
  byId('set-problem').textContent =
    unknown.length ? 'Not a key name, left out: ' + unknown.join(', ') : '';
  startLevel.value = String(settings.level);
  keepSettings();
  showPicture();
}
settingsPanel.addEventListener('change', takeSettings);

let settingsFrom = null;

function openSettings() {
  if (now.ready) Module._zirks_pause();
  showSettings();
  settingsFrom = document.activeElement;
  settingsPanel.hidden = false;
  byId('set-pause-on-focus-loss').focus({ preventScroll: true });
}

export function closeSettings() {
  settingsPanel.hidden = true;
  const from = settingsFrom;
  settingsFrom = null;
  const below = shownPanel();
  if (below && from && panelControls(below).indexOf(from) >= 0) from.focus({ preventScroll: true });
  else if (now.begin) byId('start-play').focus({ preventScroll: true });
  else if (now.startNext) againButton.focus({ preventScroll: true });
  else focusGame();
}

byId('settings-open').addEventListener('click', openSettings);
byId('settings-done').addEventListener('click', closeSettings);
