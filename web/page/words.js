// What the page shares with the window, as the program gives it once it runs: the best
// table's headings, the endings in words, the end panel's titles, the keys that are the
// game's, the pads' buttons on a panel and the outbox's waits. The page keeps no copy.
let shared = null;

export function readShared() {
  shared = JSON.parse(Module.UTF8ToString(Module._zirks_words_json()));
  const head = document.querySelector('#best thead tr');
  head.textContent = '';
  shared.columns.concat(['']).forEach(function (column) {
    const cell = document.createElement('th');
    cell.textContent = column;
    head.appendChild(cell);
  });
}

export function endTitle(name) {
  return shared.titles[name] || shared.otherTitle;
}

// How a game ended, in a few words, for the best scores and a replay's last line.
export function endingWords(name) {
  return Object.prototype.hasOwnProperty.call(shared.endings, name) ? shared.endings[name] : '';
}

// The browser's key names the game takes while it is played.
export function isGameKeyName(key) {
  return shared !== null && shared.gameKeys.indexOf(key) >= 0;
}

// The standard pad's buttons on a panel, as masks: press, back, again, earlier, later.
export function panelPads() {
  return shared ? shared.pads : null;
}

// The wait before a game is offered to the board again, after `tries` tries and the
// board's Retry-After (seconds).
export function outboxWaitMs(tries, retryAfterSeconds) {
  const asked = Math.max(0, Math.min(Math.floor(retryAfterSeconds) || 0, 1e9));
  return Module._zirks_outbox_wait(tries, asked) * 1000;
}
