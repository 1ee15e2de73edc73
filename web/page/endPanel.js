// The end panel: how the game (or the replay) ended, the best games, Play again, Save,
// and the board's part. It takes no key in its first moment, nor one held since the game:
// Space (one row) or Enter pressed as the game ends would otherwise skip its score.
import { keepGame } from './bestTable.js';
import { boardEnded } from './board.js';
import { byId, focusGame } from './dom.js';
import { fileName, saveFile } from './files.js';
import { recordingBytes } from './program.js';
import { say } from './speech.js';
import { now } from './state.js';
import { replayEnded } from './watcher.js';
import { endingWords, endTitle } from './words.js';

export const endPanel = byId('end');
export const againButton = byId('again');

const WatchedTitles = {
  departed: 'The game departs from the recording',
  'cut-short': 'The recording is cut short',
  refused: 'This recording cannot be watched',
  stopped: 'Stopped watching',
};

// The keys down now, by code, and those held since the panel came up.
const EndCalmMs = 500;
let endShownAt = -Infinity;
let keysDown = {};
export let heldAtEnd = {};

export function keyId(event) {
  return event.code || event.key;
}

export function keyWentDown(id) {
  keysDown[id] = true;
}

export function keyWentUp(id) {
  delete keysDown[id];
}

// Keys let go in another window are never seen going up.
export function forgetKeys() {
  keysDown = {};
}

export function endCalm() {
  return performance.now() - endShownAt >= EndCalmMs;
}

function showPanel(title, result) {
  byId('end-title').textContent = title;
  byId('end-result').textContent = result;
  endShownAt = performance.now();
  heldAtEnd = {};
  for (const id in keysDown) heldAtEnd[id] = true;
  endPanel.hidden = false;
  againButton.focus({ preventScroll: true });
  say(title + '. ' + result);
}

// The panel after a game, or after a replay.
function showMode(watched) {
  againButton.textContent = watched ? 'Done' : 'Play again';
  byId('save').hidden = watched;
  document.querySelector('#end .hint').hidden = watched;
  if (watched) byId('board-end').hidden = true;
}

function score(value) {
  return value.toLocaleString('en-US');
}

// A game ended: `start` plays the next (or, given true, watches a recording).
export function showEnd(name, points, level, demo, start) {
  now.demoPlaying = false;
  showMode(false);
  now.ended = { score: points, date: new Date() };
  // The computer player's game is kept nowhere, and its score is not the visitor's.
  if (demo) byId('best').hidden = true;
  else keepGame(recordingBytes());
  now.startNext = start;
  boardEnded(demo);
  showPanel(demo ? 'The demo is over' : endTitle(name),
            demo ? 'Now play a game yourself.' : 'Score ' + score(points) + ' \u00b7 Level ' + level);
}

// How the replay ended: in its own words when it departs, is cut short or cannot be
// replayed; else the game's score, as the recording ends it.
export function showWatched(name, said, points, level, next) {
  now.startNext = next;
  if (replayEnded(name, said, points, level)) return;
  showMode(true);
  let result = 'Score ' + score(points) + ' \u00b7 Level ' + level +
    (endingWords(name) ? ' \u00b7 ' + endingWords(name) : '');
  if (name === 'refused') result = 'The file is damaged or not a recording of this game (' + said + ').';
  else if (said) result = said.charAt(0).toUpperCase() + said.slice(1) + '.';
  showPanel(WatchedTitles[name] || 'End of the recording', result);
}

// Goes on from the panel: the next game, or (`watch`) the recording the watcher holds.
export function goOnFromEnd(watch) {
  const start = now.startNext;
  now.startNext = null;
  endPanel.hidden = true;
  if (!watch) focusGame();
  start(watch);
}

// While the board is asked for a token the game waits for its answer.
export function playAgain() {
  if (!now.startNext || now.taking) return;
  goOnFromEnd(false);
}

function saveRecording() {
  const at = now.ended ? now.ended.date : new Date();
  saveFile(recordingBytes(), fileName([at.getFullYear(), at.getMonth() + 1, at.getDate(),
                                       at.getHours(), at.getMinutes()], now.ended ? now.ended.score : 0));
}

againButton.addEventListener('click', playAgain);
byId('save').addEventListener('click', saveRecording);
