// Gamepads, read at every animation frame while one is plugged in and the page listens:
// the browser reads them about 60 times a second while a page listens, so it listens only
// while a panel is up, or in a game once a pad has been used in this browser (kept under
// PadKey). In a game the program maps the buttons as the window does; on a panel the D-pad
// or the stick moves the focus, A presses, B (or Back) goes back as Esc does, and any other
// button starts from the start panel, Start plays again from the end panel, as on the
// window's end panel. Bit n stands for button n of the standard layout.
import { byId } from './dom.js';
import { endCalm, endPanel, playAgain } from './endPanel.js';
import { moveFocus, panelControls, shownPanel } from './panels.js';
import { keepText, readKept } from './storage.js';
import { startGame, startPanel } from './startPanel.js';
import { now } from './state.js';
import { panelPads } from './words.js';

const PadKey = 'zirks.pad';
let padsUsed = readKept(PadKey) === 'used';
let padsHeld = 0;
let padsFrame = 0;
let padsListening = false;
const padNote = byId('pad-note');

// A pad's name without the browser's additions (its make's numbers, its layout).
function padName(id) {
  const name = String(id || '').replace(/\s*\(.*$/, '').replace(/^[0-9a-f]{4}-[0-9a-f]{4}-/i, '').trim();
  if (!name) return 'A gamepad';
  return name.length > 32 ? name.slice(0, 31) + '\u2026' : name;
}

function showPad(id) {
  padNote.hidden = id === null;
  if (id !== null) {
    padNote.textContent = padName(id) + ' is connected: the D-pad or the stick chooses, A presses, B goes back.';
  }
}

function pressFocused(panel) {
  const control = document.activeElement;
  if (panelControls(panel).indexOf(control) < 0) {
    moveFocus(panel, 1);
    return;
  }
  if (control instanceof HTMLSelectElement) {
    // A list steps to its next choice, round to the first.
    control.selectedIndex = (control.selectedIndex + 1) % control.options.length;
    control.dispatchEvent(new Event('change', { bubbles: true }));
  } else {
    control.click();
  }
}

function padOnPanel(panel, pressed) {
  const buttons = panelPads();
  if (!buttons || (panel === endPanel && !endCalm())) return;
  if (pressed & buttons.earlier) moveFocus(panel, -1);
  else if (pressed & buttons.later) moveFocus(panel, 1);
  else if (pressed & buttons.press) pressFocused(panel);
  else if (pressed & buttons.back) {
    (document.activeElement || window).dispatchEvent(new KeyboardEvent('keydown', {
      key: 'Escape', code: 'Escape', bubbles: true, cancelable: true,
    }));
  } else if (panel === startPanel && pressed) startGame();
  else if (panel === endPanel && now.startNext && (pressed & buttons.again)) playAgain();
}

// Every connected pad's buttons and stick together, and the first pad's name.
function readAll() {
  const pads = navigator.getGamepads ? navigator.getGamepads() : [];
  const read = { buttons: 0, left: false, right: false, up: false, down: false, first: null };
  for (let i = 0; i < pads.length; ++i) {
    const pad = pads[i];
    if (!pad || !pad.connected) continue;
    if (read.first === null) read.first = pad.id;
    for (let b = 0; b < pad.buttons.length && b < 32; ++b) {
      if (pad.buttons[b].pressed) read.buttons |= 1 << b;
    }
    const x = pad.axes.length ? pad.axes[0] : 0;
    const y = pad.axes.length > 1 ? pad.axes[1] : 0;
    if (x <= -0.5) read.left = true;
    if (x >= 0.5) read.right = true;
    if (y <= -0.5) read.up = true;
    if (y >= 0.5) read.down = true;
  }
  return read;
}

function readPads() {
  padsFrame = 0;
  const read = readAll();
  showPad(read.first);
  const panel = shownPanel();
  // On a panel the stick chooses as the D-pad does.
  const steered = panel ? read.buttons | (read.up ? 1 << 12 : 0) | (read.down ? 1 << 13 : 0) |
    (read.left ? 1 << 14 : 0) | (read.right ? 1 << 15 : 0) : read.buttons;
  const pressed = steered & ~padsHeld;
  padsHeld = steered;
  if (pressed && !padsUsed) {
    padsUsed = true;
    keepText(PadKey, 'used');
  }
  if (panel) padOnPanel(panel, pressed);
  else if (now.ready) Module._zirks_pads(read.buttons >>> 0, read.left ? 1 : 0, read.right ? 1 : 0);
  if (read.first !== null && padsListening && !padsFrame) padsFrame = requestAnimationFrame(readPads);
}

function lookAtPads() {
  if (padsListening && !padsFrame) padsFrame = requestAnimationFrame(readPads);
}

// Listens for pads while a panel is up, or once a pad has been used in this browser.
export function listenForPads() {
  const wanted = shownPanel() !== null || padsUsed;
  if (wanted === padsListening) return;
  padsListening = wanted;
  if (wanted) {
    window.addEventListener('gamepadconnected', lookAtPads);
    // A pad plugged in while the page did not listen.
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    if (Array.prototype.some.call(pads, function (pad) { return pad && pad.connected; })) lookAtPads();
  } else {
    window.removeEventListener('gamepadconnected', lookAtPads);
    cancelAnimationFrame(padsFrame);
    padsFrame = 0;
    padsHeld = 0;
  }
}
