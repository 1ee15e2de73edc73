// Watching a recording: a file opened or dropped on the page, a kept game or a board's. It
// is taken from the start panel, the end panel or the end of another replay; while one
// plays, another opened stops it and follows. A game being played is left alone.
import { byId, focusGame } from './dom.js';
import { goOnFromEnd } from './endPanel.js';
import { startWatching } from './startPanel.js';
import { now } from './state.js';

let watchHeld = new Uint8Array(0);
let watchNext = null;
// How the last replay ended ({ end, said, score, level }).
export let watched = null;

// Plays `bytes` (or, given null, the recording held) once the panel shown lets it.
export function watch(bytes) {
  if (bytes) {
    if (now.watching) {
      watchNext = bytes;
      Module._zirks_watch_stop();
      return;
    }
    watchHeld = bytes;
  }
  if (now.begin) startWatching();
  else if (now.startNext) goOnFromEnd(true);
}

function watchFile(file) {
  if (!file || !(now.begin || now.startNext || now.watching)) return;
  file.arrayBuffer().then(function (buffer) { watch(new Uint8Array(buffer)); });
}

const watchFileInput = byId('watch-file');
watchFileInput.addEventListener('change', function () {
  watchFile(watchFileInput.files[0]);
  watchFileInput.value = '';
});
document.querySelectorAll('.watch-open').forEach(function (button) {
  button.addEventListener('click', function () { watchFileInput.click(); });
});
document.addEventListener('dragover', function (event) { event.preventDefault(); });
document.addEventListener('drop', function (event) {
  event.preventDefault();
  watchFile(event.dataTransfer.files[0]);
});

export function watchBytes() {
  return watchHeld;
}

export function showWatching(on) {
  now.watching = on;
  byId('game').classList.toggle('watching', on);
  byId('watchbar').hidden = !on;
  byId('watch-pause').textContent = 'Pause';
  if (on) {
    watched = null;
    focusGame();
  }
}

// Notes how the replay ended; gives true when another recording opened meanwhile plays
// at once instead of the end panel.
export function replayEnded(name, said, score, level) {
  watched = { end: name, said: said, score: score, level: level };
  if (!watchNext) return false;
  watchHeld = watchNext;
  watchNext = null;
  watch(null);
  return true;
}

// The watcher's bar, and its keys while a recording plays.
function showSpeed(speed) {
  byId('watch-speed').textContent = speed + '\u00d7';
}
function watchSlower() { showSpeed(Module._zirks_watch_speed(-1)); }
function watchFaster() { showSpeed(Module._zirks_watch_speed(1)); }
function watchPause() {
  byId('watch-pause').textContent = Module._zirks_watch_pause() ? 'Go on' : 'Pause';
}
byId('watch-slower').addEventListener('click', watchSlower);
byId('watch-faster').addEventListener('click', watchFaster);
byId('watch-pause').addEventListener('click', watchPause);
byId('watch-stop').addEventListener('click', function () { Module._zirks_watch_stop(); });

export function watchKey(event) {
  if (event.repeat && event.key !== '-' && event.key !== '+') return;
  if (event.key === 'Escape') Module._zirks_watch_stop();
  else if (event.key === ' ' || event.key === 'p' || event.key === 'P' || event.key === 'Pause') watchPause();
  else if (event.key === '-' || event.key === 'ArrowLeft' || event.key === 'ArrowDown') watchSlower();
  else if (event.key === '+' || event.key === '=' || event.key === 'ArrowRight' || event.key === 'ArrowUp') watchFaster();
  else return;
  event.preventDefault();
}
