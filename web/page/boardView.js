// The board's lists: under the verdict on the end panel, and in the board view from the
// start panel (any of the boards, the player this browser played as last marked).
import { ask, boardRecording, why } from './boardAsk.js';
import { boardVerdict } from './board.js';
import { boardPlayers, ownPlayer } from './boardPlayers.js';
import { showMarked } from './bestTable.js';
import { byId } from './dom.js';
import { now } from './state.js';
import { watch } from './watcher.js';

// The best ten of a board's answer and, for a player below them, the rows around theirs,
// with a row saying where ranks are left out between; the player's row is marked. Each
// listed game plays in the watcher, fetched from the board. Gives the rows shown.
function fillBoard(body, answer, player, note) {
  const json = answer.json || {};
  const rows = Array.isArray(json.rows) ? json.rows : [];
  const last = rows.length ? rows[rows.length - 1].rank : 0;
  const shown = rows.concat((Array.isArray(json.around) ? json.around : []).filter(function (row) {
    return row.rank > last;
  }));
  body.textContent = '';
  shown.forEach(function (row, i) {
    if (i > 0 && row.rank > shown[i - 1].rank + 1) {
      const gap = body.insertRow();
      gap.className = 'gap';
      const cell = gap.insertCell();
      cell.colSpan = 5;
      cell.textContent = '\u22ef';
      cell.setAttribute('aria-label', 'ranks ' + (shown[i - 1].rank + 1) + ' to ' + (row.rank - 1) + ' left out');
    }
    const line = body.insertRow();
    if (player && row.player === player) line.className = 'this';
    [row.rank, row.name, Number(row.score).toLocaleString('en-US'), row.level].forEach(function (value) {
      line.insertCell().textContent = String(value);
    });
    const view = document.createElement('button');
    view.type = 'button';
    view.textContent = 'Watch';
    view.setAttribute('aria-label', 'Watch the game ranked ' + row.rank);
    view.addEventListener('click', function () { watchBoardGame(row.game, note); });
    line.insertCell().appendChild(view);
  });
  return shown.length;
}

function watchBoardGame(game, note) {
  note.textContent = 'Fetching game ' + game + ' from the board\u2026';
  note.hidden = false;
  boardRecording(game).then(function (bytes) {
    note.textContent = '';
    watch(bytes);
  }, function (error) {
    note.textContent = 'Game ' + game + ' cannot be watched: ' + error.message + '.';
  });
}

// The board "all" once the visitor's game is counted: the best ten, and the rows around
// the player's when they are further down.
export function showBoard(player) {
  player = Number.isInteger(player) ? player : 0;
  ask('GET', '/v1/boards/all?limit=10' + (player ? '&around=' + player : '')).then(function (answer) {
    const body = document.querySelector('#board-rows tbody');
    byId('board-rows').hidden = fillBoard(body, answer, player, boardVerdict) === 0;
    showMarked(body);
  });
}

export const boardView = byId('board-view');
const boardWhich = byId('board-which');
const boardViewNote = byId('board-view-note');
let boardAsked = 0;
[['all', 'All games'], ['today', 'Today\u2019s game'], ['week', 'This week']].forEach(function (pair) {
  boardWhich.add(new Option(pair[1], pair[0]));
});
for (let first = 1; first <= 32; ++first) boardWhich.add(new Option('Started at level ' + first, 'level-' + first));

function readBoardView() {
  const me = ownPlayer(boardPlayers().last);
  const player = me && Number.isInteger(me.player) ? me.player : 0;
  const asked = ++boardAsked;
  const table = byId('board-list');
  boardViewNote.textContent = 'Reading the board\u2026';
  ask('GET', '/v1/boards/' + boardWhich.value + '?limit=10' + (player ? '&around=' + player : ''))
    .then(function (answer) {
      // Only the answer for the board chosen last.
      if (asked !== boardAsked) return;
      if (answer.status !== 200 || !answer.json) {
        table.hidden = true;
        boardViewNote.textContent = 'The board cannot be read: ' + why(answer, 'it cannot be reached') + '.';
        return;
      }
      const body = table.tBodies[0];
      const count = fillBoard(body, answer, player, boardViewNote);
      table.hidden = count === 0;
      boardViewNote.textContent = count ? '' : 'No games on this board yet.';
      showMarked(body);
    });
}

// The view is a step in the browser's history too, so that the browser's (or the phone's)
// Back closes it rather than leave the page.
let boardViewStep = false;

export function openBoardView() {
  if (!now.begin) return;
  boardView.hidden = false;
  boardWhich.focus({ preventScroll: true });
  readBoardView();
  if (!boardViewStep) {
    try {
      history.pushState({ zirksBoardView: true }, '');
      boardViewStep = true;
    } catch (error) {
      boardViewStep = false;
    }
  }
}

export function leaveBoardView() {
  boardView.hidden = true;
  if (boardViewStep) {
    boardViewStep = false;
    history.back();
  }
}

export function closeBoardView() {
  leaveBoardView();
  if (now.begin) byId('board-open').focus({ preventScroll: true });
}

window.addEventListener('popstate', function () {
  if (!boardViewStep) return;
  boardViewStep = false;
  if (!boardView.hidden) closeBoardView();
});
boardWhich.addEventListener('change', readBoardView);
byId('board-back').addEventListener('click', closeBoardView);
