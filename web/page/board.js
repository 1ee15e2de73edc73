// Playing for a score board, offered when a zirks-board serves the page (zirks-board serve
// --site) and the address asks for it with ?board. A token is taken before the game, which
// starts at its clock and level; the game the visitor sends goes through the outbox. The
// board's names are only ever put in as text.
import { ask, why } from './boardAsk.js';
import { boardPlayed, boardPlayers, ownPlayer } from './boardPlayers.js';
import { openBoardView } from './boardView.js';
import { byId } from './dom.js';
import { playAgain } from './endPanel.js';
import { keepGameToSend } from './outbox.js';
import { recordingBytes } from './program.js';
import { settings } from './settings.js';
import { say } from './speech.js';
import { startGame, startLevel } from './startPanel.js';
import { now } from './state.js';

export const boardOn = new URLSearchParams(window.location.search).has('board');
// The token of the game being played, the one taken for the next, and the game ended
// with its token, to send.
const board = { game: null, next: null, ended: null };
const boardName = byId('board-name');
const boardNote = byId('board-note');
const boardEndName = byId('board-end-name');
const boardEndNote = byId('board-end-note');
export const boardVerdict = byId('board-verdict');

// The next game's time of day (ms since midnight) and level; -1 for an ordinary game.
export function boardClock() {
  board.game = board.next;
  board.next = null;
  return board.game ? board.game.clockMs : -1;
}

export function boardLevel() {
  return board.game ? board.game.level : 1;
}

function parseClock(text) {
  const parts = /^(\d\d):(\d\d):(\d\d)\.(\d\d)$/.exec(text || '');
  return parts ? ((Number(parts[1]) * 60 + Number(parts[2])) * 60 + Number(parts[3])) * 1000 +
    Number(parts[4]) * 10 : -1;
}

function takeToken(level, name) {
  const player = ownPlayer(name);
  const joined = player
    ? Promise.resolve(player)
    : ask('POST', '/v1/players', JSON.stringify({ name: name }),
          { 'Content-Type': 'application/json' }).then(function (answer) {
      if (answer.status !== 201 || !answer.json || typeof answer.json.secret !== 'string') {
        throw new Error(why(answer, 'the board cannot be reached'));
      }
      return { name: answer.json.name, player: answer.json.player, secret: answer.json.secret };
    });
  return joined.then(function (kept) {
    boardPlayed(kept);
    return ask('POST', '/v1/boards/all/tokens', JSON.stringify({ level: level }),
               { Authorization: 'Bearer ' + kept.secret, 'Content-Type': 'application/json' });
  }).then(function (answer) {
    const clock = answer.json ? parseClock(answer.json.clock) : -1;
    if (answer.status !== 201 || clock < 0 || typeof answer.json.token !== 'string') {
      throw new Error(why(answer, 'the board cannot be reached'));
    }
    return { token: answer.json.token, clockMs: clock, level: answer.json.level };
  });
}

// Takes a token and starts the game. Without one the panel stays, saying why, with the
// name to change (or Play for an ordinary game).
export function playForBoard() {
  if (!boardOn || now.taking || (!now.begin && !now.startNext)) return;
  const fromStart = Boolean(now.begin);
  const field = fromStart ? boardName : boardEndName;
  const note = fromStart ? boardNote : boardEndNote;
  const name = field.value.trim();
  boardName.value = boardEndName.value = name;
  note.hidden = true;
  if (name === '') {
    note.textContent = 'Write the name to show on the board.';
    note.hidden = false;
    field.focus({ preventScroll: true });
    return;
  }
  now.taking = true;
  const level = fromStart ? Number(startLevel.value) : settings.level;
  takeToken(level, name).then(function (token) {
    now.taking = false;
    board.next = token;
    if (now.begin) startGame();
    else playAgain();
  }, function (error) {
    now.taking = false;
    note.textContent = 'The board: ' + error.message +
      '. Change the name, or play a game not for the board.';
    note.hidden = false;
    field.focus({ preventScroll: true });
  });
}

// The end panel's board part, for the game just ended.
export function boardEnded(demo) {
  byId('board-end').hidden = !boardOn;
  byId('board-rows').hidden = true;
  board.ended = board.game && !demo ? { token: board.game.token, bytes: recordingBytes() } : null;
  board.game = null;
  byId('board-send').hidden = !board.ended;
  boardVerdict.textContent = '';
  boardEndName.value = boardName.value;
  boardEndNote.hidden = true;
}

function sendGame() {
  const ended = board.ended;
  if (!ended) return;
  board.ended = null;
  byId('board-send').hidden = true;
  boardVerdict.textContent = 'Sending\u2026';
  keepGameToSend(ended);
}

if (boardOn) {
  byId('board-start').hidden = false;
  boardName.value = boardPlayers().last;
  byId('board-play').addEventListener('click', playForBoard);
  byId('board-again').addEventListener('click', playForBoard);
  byId('board-send').addEventListener('click', sendGame);
  byId('board-open').addEventListener('click', openBoardView);
}

// The verdict is read out as it comes.
new MutationObserver(function () {
  if (boardVerdict.textContent) say(boardVerdict.textContent);
}).observe(boardVerdict, { childList: true, characterData: true, subtree: true });
