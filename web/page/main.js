// The page around the game: it gives the program (zirks.js, which the page loads last) what
// it asks of the page as Module.zirksPage, and keeps the panels, the settings, the best
// games, the board, the watcher, the pads and the touch buttons around it, a part each.
import { boardClock, boardLevel, boardOn } from './board.js';
import { byId, canvas, focusGame } from './dom.js';
import { showEnd, showWatched } from './endPanel.js';
import './hooks.js';
import './keys.js';
import { sendWaiting } from './outbox.js';
import { watchPanels } from './panels.js';
import { showPause } from './pause.js';
import { showColourSigns } from './settingsPanel.js';
import { showStart } from './startPanel.js';
import { now } from './state.js';
import { showWatching, watchBytes } from './watcher.js';
import { readShared } from './words.js';

const context = canvas.getContext('2d', { alpha: false });

function loaded() {
  byId('loading').hidden = true;
}

function fail(message) {
  loaded();
  byId('failure-text').textContent = message;
  byId('failure').hidden = false;
}

const page = {
  showStart: function (level, go) {
    loaded();
    showStart(level, go);
  },
  showPause: showPause,
  paint: function (image, x, y, width, height) {
    context.putImageData(image, 0, 0, x, y, width, height);
    if (!now.painted) loaded();
    now.painted++;
  },
  showEnd: showEnd,
  watchBytes: watchBytes,
  showWatching: showWatching,
  showWatched: showWatched,
  fail: fail,
  boardClock: boardClock,
  boardLevel: boardLevel,
};

watchPanels();

// ?clock=HH:MM:SS.cc, ?level=N and ?demo become the program's options. The query goes to
// the program as it stands, escapes and all: it judges every value whole and names any
// parameter it does not know.
window.Module = {
  arguments: [location.search.replace(/^\?/, '')],
  zirksPage: page,
  onRuntimeInitialized: function () {
    readShared();
    now.ready = true;
    showColourSigns();
    // Games kept from earlier visits go to the board now.
    if (boardOn) sendWaiting(false);
  },
  // The program stopped short: say so where the game would be.
  onAbort: function (what) { fail('The game stopped: ' + what); },
};

focusGame();

if (location.protocol === 'file:') {
  // A browser fetches no WebAssembly from a file: URL, so the page needs a server.
  fail('This page must come from a web server: run scripts/web and open the address it prints.');
} else {
  const program = document.createElement('script');
  program.src = 'zirks.js';
  program.onerror = function () { fail('zirks.js could not be loaded.'); };
  document.body.appendChild(program);
}
