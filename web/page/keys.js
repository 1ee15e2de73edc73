// Where each key goes. This runs before the game's own handler (added later, on the same
// target): while a panel is up no key reaches the game; while a game is played its keys
// reach it wherever the focus is.
import { boardView, closeBoardView } from './boardView.js';
import { playForBoard } from './board.js';
import { canvas, focusGame } from './dom.js';
import { endCalm, endPanel, forgetKeys, heldAtEnd, keyId, keyWentDown, keyWentUp, playAgain } from './endPanel.js';
import { holdFocus } from './panels.js';
import { isPaused } from './pause.js';
import { actionOfKey, settings, UsualKeys } from './settings.js';
import { closeSettings, settingsPanel } from './settingsPanel.js';
import { startGame, startPanel, startsGame } from './startPanel.js';
import { now } from './state.js';
import { watchKey } from './watcher.js';
import { isGameKeyName } from './words.js';

// The game's own keys (as the web host maps them, and the extra ones of the settings)
// reach it while it is played, whatever has the focus.

function isGameKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  return isGameKeyName(event.key) || actionOfKey(event) !== null;
}

// A panel over the others (Settings, the board view) keeps every key for its fields and
// buttons; Esc closes it from anywhere on it.
function onPanelAbove(event, close) {
  event.stopImmediatePropagation();
  if (event.key === 'Escape') {
    event.preventDefault();
    close();
  }
}

// The start panel: its fields, list and buttons keep their keys (Enter in the name field
// plays for the board); Enter, Space and the game's moves start a game.
function onStartPanel(event, onButton) {
  const target = event.target;
  event.stopImmediatePropagation();
  if (target instanceof HTMLInputElement) {
    if (event.key === 'Enter' && !event.repeat) playForBoard();
    return;
  }
  if (onButton) return;
  if (target instanceof HTMLSelectElement && event.key !== 'Enter') return;
  if (!startsGame(event)) return;
  event.preventDefault();
  if (!event.repeat) startGame();
}

function onEndPanel(event, onButton) {
  const id = keyId(event);
  event.stopImmediatePropagation();
  if (event.repeat || heldAtEnd[id] || !endCalm()) {
    // Too soon, or held since the game: it presses nothing, not even at its release.
    if (event.key !== 'Tab') {
      event.preventDefault();
      heldAtEnd[id] = true;
    }
    return;
  }
  if (event.target instanceof HTMLInputElement) {
    if (event.key === 'Enter') playForBoard();
    return;
  }
  if (onButton) return;
  if (now.startNext && event.key === 'Enter') {
    event.preventDefault();
    playAgain();
  }
}

// A game is being played (or is about to be).
function inGame(event, onButton) {
  const target = event.target;
  if (event.key === 'Tab' && !isPaused()) {
    // The focus stays with the game until it is paused or over.
    event.preventDefault();
    return;
  }
  if (onButton && !isGameKey(event)) {
    // Enter presses the button that has the focus, and is not the game's.
    event.stopImmediatePropagation();
    return;
  }
  if (isGameKey(event) && target !== canvas) {
    // A button that had the focus does not take the game's key.
    if (target instanceof HTMLElement) focusGame();
    if (onButton) event.preventDefault();
  }
  // An extra key presses its action's usual key.
  const action = event.isTrusted && !event.ctrlKey && !event.altKey && !event.metaKey
    ? actionOfKey(event) : null;
  if (action) {
    event.stopImmediatePropagation();
    event.preventDefault();
    window.dispatchEvent(new KeyboardEvent('keydown', {
      key: UsualKeys[action][0], code: UsualKeys[action][1], repeat: event.repeat,
      bubbles: true, cancelable: true,
    }));
  }
}

window.addEventListener('keydown', function (event) {
  // The keyboard's own keys (the touch buttons' have no release).
  if (!event.repeat && event.isTrusted) keyWentDown(keyId(event));
  if (holdFocus(event)) return;
  const onButton = event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ');
  if (!settingsPanel.hidden) onPanelAbove(event, closeSettings);
  else if (!boardView.hidden) onPanelAbove(event, closeBoardView);
  else if (now.watching) {
    event.stopImmediatePropagation();
    if (!onButton) watchKey(event);
  } else if (now.begin) onStartPanel(event, onButton);
  else if (!endPanel.hidden) onEndPanel(event, onButton);
  else if (now.ready && startPanel.hidden) inGame(event, onButton);
}, true);

window.addEventListener('keyup', function (event) {
  const id = keyId(event);
  keyWentUp(id);
  if (heldAtEnd[id]) {
    delete heldAtEnd[id];
    if (!endPanel.hidden) event.preventDefault();
  }
}, true);

// Leaving the page while a game is played asks first: the game would be lost.
window.addEventListener('beforeunload', function (event) {
  if (now.ready && !now.demoPlaying && !now.watching && startPanel.hidden && endPanel.hidden &&
      window.zirks.state() !== null) {
    event.preventDefault();
    event.returnValue = '';
  }
});

// Another window took the focus: the game waits, as the window's does.
window.addEventListener('blur', function (event) {
  if (event.target !== window) return;
  forgetKeys();
  if (settings['pause-on-focus-loss'] && now.ready) Module._zirks_pause();
});

// A finger on the picture goes on from a pause or the bonus box, as a key does.
canvas.addEventListener('pointerdown', function (event) {
  focusGame();
  if (now.ready && event.pointerType !== 'mouse') Module._zirks_tap();
});
