// The settings around the game, under zirks.conf's names, kept in this browser. A value
// that is not one the page can use keeps its default.
import { keepText, readKept } from './storage.js';

const SettingsKey = 'zirks.settings';
export const Actions = ['left', 'right', 'turn', 'drop', 'fall', 'pause', 'quit'];
// zirks.conf's picture shapes, and the page's own "bottle only" for small screens.
const Pictures = ['4:3', 'square', 'whole', 'bottle'];

export const settings = {
  'pause-on-focus-loss': true, 'colour-signs': false, picture: '4:3', level: 1,
};
Actions.forEach(function (action) { settings[action] = []; });

// Extra keys by their names in zirks.conf (the window's key names), as the browser names
// them; null for a name the page cannot match.
const KeyNames = {
  space: ' ', return: 'Enter', enter: 'Enter', tab: 'Tab', backspace: 'Backspace',
  escape: 'Escape', left: 'ArrowLeft', right: 'ArrowRight', up: 'ArrowUp',
  down: 'ArrowDown', home: 'Home', end: 'End', pageup: 'PageUp', pagedown: 'PageDown',
  insert: 'Insert', delete: 'Delete', pause: 'Pause',
};

export function keyOfName(name) {
  const lower = name.trim().toLowerCase();
  if (Object.prototype.hasOwnProperty.call(KeyNames, lower)) return { key: KeyNames[lower] };
  if (/^f([1-9]|1[0-2])$/.test(lower)) return { key: 'F' + lower.slice(1) };
  if (/^keypad [0-9]$/.test(lower)) return { code: 'Numpad' + lower.slice(7) };
  if (lower.length === 1 && lower > ' ' && lower <= '~') return { key: lower };
  return null;
}

// The usual key (its key and code) each action's extra keys press.
export const UsualKeys = {
  left: ['ArrowLeft', 'ArrowLeft'], right: ['ArrowRight', 'ArrowRight'], turn: ['ArrowUp', 'ArrowUp'],
  drop: ['ArrowDown', 'ArrowDown'], fall: [' ', 'Space'], pause: ['Pause', 'Pause'],
  quit: ['Escape', 'Escape'],
};

// The action whose extra keys hold the key of `event`, or null.
export function actionOfKey(event) {
  for (let i = 0; i < Actions.length; ++i) {
    const names = settings[Actions[i]];
    for (let j = 0; j < names.length; ++j) {
      const match = keyOfName(names[j]);
      if (match && (match.key ? event.key.toLowerCase() === match.key.toLowerCase()
                              : event.code === match.code)) return Actions[i];
    }
  }
  return null;
}

function readSettings() {
  const text = readKept(SettingsKey);
  let kept;
  try {
    kept = JSON.parse(text);
  } catch (error) {
    return;
  }
  if (!kept || typeof kept !== 'object') return;
  if (typeof kept['pause-on-focus-loss'] === 'boolean') {
    settings['pause-on-focus-loss'] = kept['pause-on-focus-loss'];
  }
  if (typeof kept['colour-signs'] === 'boolean') settings['colour-signs'] = kept['colour-signs'];
  if (Number.isInteger(kept.level) && kept.level >= 1 && kept.level <= 32) settings.level = kept.level;
  if (Pictures.indexOf(kept.picture) >= 0) settings.picture = kept.picture;
  Actions.forEach(function (action) {
    const names = kept[action];
    if (Array.isArray(names)) {
      settings[action] = names.filter(function (name) {
        return typeof name === 'string' && keyOfName(name) !== null;
      });
    }
  });
}

export function keepSettings() {
  keepText(SettingsKey, JSON.stringify(settings));
}

readSettings();
