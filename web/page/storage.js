// What the page keeps in this browser: small records in localStorage, games in IndexedDB.
// Where the browser keeps nothing (a private window, storage refused or full), a notice
// says so once, and the page goes on with what it holds in memory.
import { byId, focusGame } from './dom.js';

let keptNothing = false;

export function cannotKeep() {
  if (keptNothing) return;
  keptNothing = true;
  byId('unkept').hidden = false;
}

byId('unkept-close').addEventListener('click', function () {
  byId('unkept').hidden = true;
  focusGame();
});

// The text kept under `key`, or null.
export function readKept(key) {
  try {
    return window.localStorage.getItem(key);
  } catch (error) {
    cannotKeep();
    return null;
  }
}

// The whole record at once, so a failed write leaves the last one as it was. Gives
// whether it was kept.
export function keepText(key, text) {
  try {
    window.localStorage.setItem(key, text);
    return true;
  } catch (error) {
    cannotKeep();
    return false;
  }
}

// The IndexedDB database `name`, made with `stores` (name: options) when it is new.
export function openDatabase(name, stores) {
  return new Promise(function (resolve, reject) {
    const request = window.indexedDB.open(name, 1);
    request.onupgradeneeded = function () {
      Object.keys(stores).forEach(function (store) {
        request.result.createObjectStore(store, stores[store]);
      });
    };
    request.onsuccess = function () { resolve(request.result); };
    request.onerror = function () { reject(request.error); };
    request.onblocked = function () { reject(new Error('blocked')); };
  });
}

export function done(request) {
  return new Promise(function (resolve, reject) {
    request.onsuccess = function () { resolve(request.result); };
    request.onerror = function () { reject(request.error); };
  });
}

export function finished(transaction) {
  return new Promise(function (resolve, reject) {
    transaction.oncomplete = resolve;
    transaction.onerror = transaction.onabort = function () { reject(transaction.error); };
  });
}

// Does `act` in one transaction over `stores`; settles when it is written.
export function change(db, stores, act) {
  const transaction = db.transaction(stores, 'readwrite');
  act(transaction);
  return finished(transaction);
}

// Once a game is kept, the browser is asked (once a visit) not to clear the page's storage
// when it runs short of room, so the best games stay.
let askedToKeep = false;

export function keepForGood() {
  if (askedToKeep || !navigator.storage || !navigator.storage.persist) return;
  askedToKeep = true;
  navigator.storage.persisted().then(function (already) {
    return already || navigator.storage.persist();
  }).catch(function () {});
}
