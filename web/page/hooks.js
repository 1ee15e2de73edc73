// For tests and bug reports: the game's state as zirks-sim --dump gives it, and the checks
// of the bottle and its screen (an empty text when every rule holds).
import { keeping } from './bestTable.js';
import { endPanel } from './endPanel.js';
import { recordingBytes } from './program.js';
import { now } from './state.js';
import { watched } from './watcher.js';

window.zirks = {
  state: function () {
    return now.ready ? JSON.parse(Module.UTF8ToString(Module._zirks_state_json())) : null;
  },
  check: function () {
    return now.ready ? Module.UTF8ToString(Module._zirks_check()) : 'not started';
  },
  // The bytes the end panel's "Save recording" saves, once a game has ended.
  recording: function () { return now.ready && !endPanel.hidden ? recordingBytes() : null; },
  get painted() { return now.painted; },
  get ready() { return now.ready; },
  // Settled once the game just ended is kept (or could not be).
  kept: function () { return keeping ? keeping.then(function () {}, function () {}) : Promise.resolve(); },
  get ended() { return !endPanel.hidden; },
  // How the last replay ended ({ end, said, score, level }), and whether one plays now.
  get watched() { return watched; },
  get watching() { return now.watching; },
  get watchedMs() { return now.ready ? Module._zirks_watch_ms() : 0; },
};
