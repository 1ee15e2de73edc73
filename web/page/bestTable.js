// The best games, kept in this browser's IndexedDB as the window keeps them: the text of a
// scores file, written whole in the same transaction as the recording it names, and read by
// the program's own reader, which leaves out any line it cannot take. Where the browser
// keeps nothing, this visit's table is kept in memory and shown all the same.
import { byId } from './dom.js';
import { fileName, saveFile } from './files.js';
import { callWithText, scoreEntries } from './program.js';
import { cannotKeep, done, finished, keepForGood, openDatabase } from './storage.js';
import { watch } from './watcher.js';
import { endingWords } from './words.js';

function openStore() {
  return openDatabase('zirks', { table: undefined, recordings: undefined });
}

// A panel taller than the screen scrolls: the row of the game just played comes into view.
export function showMarked(body) {
  const marked = body.querySelector('tr.this');
  if (marked) marked.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

function rowButton(text, label, act) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.setAttribute('aria-label', label);
  button.addEventListener('click', act);
  return button;
}

function showTable(text, rank) {
  const entries = scoreEntries(text);
  const body = document.querySelector('#best tbody');
  body.textContent = '';
  entries.forEach(function (entry, i) {
    const row = body.insertRow();
    if (i + 1 === rank) row.className = 'this';
    [i + 1, entry.score.toLocaleString('en-US'), entry.level, endingWords(entry.ended) || entry.ended,
     entry.start, entry.date.replace('T', ' ')].forEach(function (value) {
      row.insertCell().textContent = String(value);
    });
    const cell = row.insertCell();
    if (entry.recording) {
      cell.appendChild(rowButton('Save', 'Save kept game ' + (i + 1), function () {
        saveKept(entry.recording, fileName(entry.date.split(/[-T:]/), entry.score));
      }));
      cell.appendChild(rowButton('Watch', 'Watch kept game ' + (i + 1), function () {
        watchKept(entry.recording);
      }));
    }
  });
  byId('best').hidden = entries.length === 0;
  showMarked(body);
}

// This visit's best games, for a browser that keeps nothing: the table's text and the
// recordings it names.
const memory = { text: '', recordings: {} };

// A kept game's recording: from this visit's table when the browser keeps nothing.
function keptRecording(name) {
  if (Object.prototype.hasOwnProperty.call(memory.recordings, name)) {
    return Promise.resolve(memory.recordings[name]);
  }
  return openStore().then(function (db) {
    return done(db.transaction('recordings').objectStore('recordings').get(name));
  });
}

function saveKept(name, file) {
  keptRecording(name).then(function (bytes) {
    if (bytes instanceof Uint8Array) saveFile(bytes, file);
  }).catch(cannotKeep);
}

function watchKept(name) {
  keptRecording(name).then(function (bytes) {
    if (bytes instanceof Uint8Array) watch(bytes);
  }).catch(cannotKeep);
}

function recordingsNamed(text) {
  return scoreEntries(text).map(function (entry) { return entry.recording; });
}

function keepInMemory(bytes, name) {
  const text = callWithText(Module._zirks_keep_score, [memory.text, name]);
  const rank = Module._zirks_best_rank();
  if (rank > 0) {
    memory.text = text;
    memory.recordings[name] = bytes;
    const named = recordingsNamed(text);
    Object.keys(memory.recordings).forEach(function (kept) {
      if (named.indexOf(kept) < 0) delete memory.recordings[kept];
    });
  }
  showTable(memory.text, rank);
}

// Settled once the game just ended is kept (or could not be).
export let keeping = null;

// Keeps the game just ended, when it is among the best, and shows the table.
export function keepGame(bytes) {
  const name = 'best-' + Date.now() + '-' + Math.floor(Math.random() * 1e9) + '.zrec';
  let db;
  const kept = openStore().then(function (opened) {
    db = opened;
    const transaction = db.transaction(['table', 'recordings'], 'readwrite');
    const table = transaction.objectStore('table');
    const store = transaction.objectStore('recordings');
    let rank = 0;
    let text = '';
    done(table.get('best')).then(function (old) {
      text = callWithText(Module._zirks_keep_score, [typeof old === 'string' ? old : '', name]);
      rank = Module._zirks_best_rank();
      if (rank > 0) {
        store.put(bytes, name);
        table.put(text, 'best');
      }
      // Recordings no line names any more go.
      return done(store.getAllKeys());
    }).then(function (names) {
      const named = recordingsNamed(text);
      names.forEach(function (kept) {
        if (named.indexOf(kept) < 0) store.delete(kept);
      });
    });
    return finished(transaction).then(function () { return [text, rank]; });
  });
  kept.then(function (result) {
    showTable(result[0], result[1]);
    if (result[1] > 0) keepForGood();
  }, function () {
    cannotKeep();
    keepInMemory(bytes, name);
  }).then(function () {
    if (db) db.close();
    keeping = null;
  });
  keeping = kept;
}
