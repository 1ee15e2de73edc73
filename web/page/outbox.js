// The games the visitor sends to the board, kept in IndexedDB until the board answers 200
// or 202, and tried again after waits that double (as the window's outbox does); one the board refuses is kept aside
// with its reason. Only the game sent from the end panel shown (`mine`) speaks on it.
import { ask, why } from './boardAsk.js';
import { boardVerdict } from './board.js';
import { showBoard } from './boardView.js';
import { cannotKeep, change, openDatabase } from './storage.js';
import { outboxWaitMs } from './words.js';

let timer = 0;

function outbox() {
  return openDatabase('zirks-outbox', { waiting: { autoIncrement: true }, refused: { autoIncrement: true } });
}

// Keeps the game just ended ({ token, bytes }) to send, as the end panel's own, and sends.
export function keepGameToSend(ended) {
  outbox().then(function (db) {
    return change(db, ['waiting'], function (t) {
      // Only the game just sent is this panel's; any other waiting goes quietly.
      const all = t.objectStore('waiting');
      all.openCursor().onsuccess = function (event) {
        const at = event.target.result;
        if (!at) {
          all.add({ token: ended.token, bytes: ended.bytes, tries: 0, next: 0, mine: true });
          return;
        }
        if (at.value.mine) {
          at.value.mine = false;
          at.update(at.value);
        }
        at.continue();
      };
    }).then(function () { db.close(); });
  }).then(function () { return sendWaiting(false); }, function () {
    cannotKeep();
    boardVerdict.textContent = 'This browser cannot keep the game to send it.';
  });
}

function readWaiting(db) {
  const parcels = [];
  return new Promise(function (resolve, reject) {
    const cursor = db.transaction('waiting').objectStore('waiting').openCursor();
    cursor.onsuccess = function () {
      const at = cursor.result;
      if (!at) return resolve(parcels);
      parcels.push({ key: at.key, value: at.value });
      at.continue();
    };
    cursor.onerror = function () { reject(cursor.error); };
  });
}

// Sends one parcel; settles to 'sent', 'refused', 'later' or 'away' (no answer).
function sendParcel(db, parcel) {
  const p = parcel.value;
  return ask('POST', '/v1/games', p.bytes, { 'X-Zirks-Token': p.token,
                                            'Content-Type': 'application/octet-stream' })
    .then(function (answer) {
      if ((answer.status === 200 || answer.status === 202) && answer.json &&
          Number.isInteger(answer.json.game)) {
        return change(db, ['waiting'], function (t) { t.objectStore('waiting').delete(parcel.key); })
          .then(function () {
            if (p.mine) readVerdict(answer.json.game, 0);
            return 'sent';
          });
      }
      const refused = answer.status >= 400 && answer.status < 500 &&
        answer.status !== 408 && answer.status !== 429;
      if (refused) {
        p.refusal = why(answer, 'refused with ' + answer.status);
        if (p.mine) boardVerdict.textContent = 'Refused: ' + p.refusal + ' (kept aside).';
        return change(db, ['waiting', 'refused'], function (t) {
          t.objectStore('waiting').delete(parcel.key);
          t.objectStore('refused').add(p);
        }).then(function () { return 'refused'; });
      }
      p.tries++;
      p.next = Date.now() + outboxWaitMs(p.tries, answer.retryAfter);
      // A board over a limit (the bytes of a day) says which in its own words.
      if (p.mine) {
        boardVerdict.textContent = answer.status === 0
          ? 'The board cannot be reached: the game waits here and goes later.'
          : 'The board cannot take the game now: ' + why(answer, 'it answered ' + answer.status) +
            '. The game waits here and goes later.';
      }
      return change(db, ['waiting'], function (t) { t.objectStore('waiting').put(p, parcel.key); })
        .then(function () { return answer.status === 0 ? 'away' : 'later'; });
    });
}

// Sends every game whose time has come (all when `everything`); stops at a board that
// cannot be reached. Resolves to the number of games still waiting.
export function sendWaiting(everything) {
  clearTimeout(timer);
  return outbox().then(function (db) {
    return readWaiting(db).then(function (parcels) {
      let left = 0;
      let away = false;
      let soonest = Infinity;
      return parcels.reduce(function (before, parcel) {
        return before.then(function () {
          const p = parcel.value;
          if (away || (!everything && p.next > Date.now())) {
            left++;
            soonest = Math.min(soonest, p.next);
            return null;
          }
          return sendParcel(db, parcel).then(function (outcome) {
            if (outcome === 'later' || outcome === 'away') {
              left++;
              soonest = Math.min(soonest, p.next);
            }
            if (outcome === 'away') away = true;
          });
        });
      }, Promise.resolve()).then(function () {
        db.close();
        if (soonest < Infinity) {
          timer = setTimeout(function () { sendWaiting(false); }, Math.max(1000, soonest - Date.now()));
        }
        return left;
      });
    });
  }).catch(function () {
    cannotKeep();
    return 0;
  });
}

// The verdict of the game the visitor sent, read until the board has one, for ten seconds
// at most: a board with a long queue judges it later, and its board view shows it then.
const verdictTries = 40;

function readVerdict(game, tries) {
  ask('GET', '/v1/games/' + game).then(function (answer) {
    const verdict = answer.json && answer.json.verdict;
    if (verdict === 'queued' || answer.status === 0 || answer.status >= 500) {
      if (tries + 1 < verdictTries) {
        boardVerdict.textContent = 'Sent: the board is re-playing it.';
        setTimeout(function () { readVerdict(game, tries + 1); }, 250);
      } else {
        boardVerdict.textContent = 'Sent: the board has not judged it yet. It keeps the game, and its verdict shows on the board later.';
      }
    } else if (verdict === 'counted' && typeof answer.json.held === 'string') {
      // Held for a person's look: on no board, so there is no rank to show yet.
      boardVerdict.textContent = 'Counted: score ' + Number(answer.json.score).toLocaleString('en-US') +
        ', level ' + answer.json.level + ' \u2014 waiting for a person to look at it before it is listed.';
    } else if (verdict === 'counted') {
      boardVerdict.textContent = 'Counted: score ' + answer.json.score.toLocaleString('en-US') +
        ', level ' + answer.json.level + '.';
      showBoard(answer.json.player);
    } else {
      boardVerdict.textContent = 'Refused: ' + why(answer, (answer.json && answer.json.reason) || 'no reason given') + '.';
    }
  });
}
