// The start panel: the game waits until the visitor starts it, with a key, a tap, Play or
// a pad's button.
import { leaveBoardView } from './boardView.js';
import { byId, focusGame } from './dom.js';
import { actionOfKey, keepSettings, settings } from './settings.js';
import { now } from './state.js';

export const startPanel = byId('start');
export const startLevel = byId('start-level');
for (let level = 1; level <= 32; ++level) startLevel.add(new Option(String(level), String(level)));

// Shows the panel with `level` chosen (0: the one kept from the last visit); `go` starts
// the game at the level chosen.
export function showStart(level, go) {
  startLevel.value = String(level || settings.level);
  now.begin = go;
  startPanel.hidden = false;
  byId('start-play').focus({ preventScroll: true });
}

export function startGame() {
  if (!now.begin || now.taking) return;
  const chosen = Number(startLevel.value);
  if (chosen !== settings.level) {
    settings.level = chosen;
    keepSettings();
  }
  const go = now.begin;
  now.begin = null;
  startPanel.hidden = true;
  focusGame();
  go(chosen);
}

// Starts the replay of the recording the watcher holds, from the start panel.
export function startWatching() {
  const go = now.begin;
  now.begin = null;
  startPanel.hidden = true;
  leaveBoardView();
  go(0);
}

byId('start-play').addEventListener('click', startGame);

// A tap on the panel away from its controls starts a game; a finger that scrolls the
// panel, or rests on it, does not.
const TapMs = 500;
const TapSlop = 10;
let tapDown = null;

function onControl(target) {
  return target instanceof HTMLSelectElement || target instanceof HTMLButtonElement ||
    target instanceof HTMLInputElement || target instanceof HTMLLabelElement ||
    target instanceof HTMLOptionElement;
}

startPanel.addEventListener('pointerdown', function (event) {
  tapDown = event.isPrimary && !onControl(event.target)
    ? { x: event.clientX, y: event.clientY, at: performance.now() } : null;
});
startPanel.addEventListener('scroll', function () { tapDown = null; });
['pointercancel', 'pointerleave'].forEach(function (type) {
  startPanel.addEventListener(type, function () { tapDown = null; });
});
startPanel.addEventListener('pointerup', function (event) {
  const down = tapDown;
  tapDown = null;
  if (!down || !event.isPrimary || onControl(event.target)) return;
  if (Math.abs(event.clientX - down.x) > TapSlop || Math.abs(event.clientY - down.y) > TapSlop) return;
  if (performance.now() - down.at > TapMs) return;
  event.preventDefault();
  startGame();
});

// What starts a game from the panel: Enter, Space and the game's moves (the usual keys and
// the extra ones of the settings). Esc, the browser's and the system's own keys (Print
// Screen, the media keys, the menu key) start nothing.
const StartingKeys = ['Enter', ' ', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'];
const StartingActions = ['left', 'right', 'turn', 'drop', 'fall'];

export function startsGame(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  return StartingKeys.indexOf(event.key) >= 0 || StartingActions.indexOf(actionOfKey(event)) >= 0;
}
