// Every player this browser has made on the board that serves the page (the storage is the
// page's origin's, and so the board's): a name's secret is the only way to play under it
// again, so none is ever let go. Kept as { players: [{ name, player, secret }], last }, or,
// from before, as one player alone. What cannot be kept lasts in `memory` until the page
// is closed, said by the notice.
import { keepText, readKept } from './storage.js';

const BoardKey = 'zirks.board';
let memory = null;

export function boardPlayers() {
  if (memory) return memory;
  let kept = null;
  try {
    kept = JSON.parse(readKept(BoardKey));
  } catch (error) {
    kept = null;
  }
  const players = [];
  const list = kept && Array.isArray(kept.players) ? kept.players : kept ? [kept] : [];
  list.forEach(function (p) {
    if (p && typeof p.name === 'string' && typeof p.secret === 'string') players.push(p);
  });
  const last = kept && typeof kept.last === 'string' ? kept.last
    : players.length ? players[players.length - 1].name : '';
  return { players: players, last: last };
}

export function ownPlayer(name) {
  const players = boardPlayers().players;
  for (let i = 0; i < players.length; ++i) {
    if (players[i].name.toLowerCase() === name.toLowerCase()) return players[i];
  }
  return null;
}

// The player just played as: kept beside the others, and named as the last.
export function boardPlayed(player) {
  const kept = boardPlayers();
  if (!ownPlayer(player.name)) kept.players.push(player);
  kept.last = player.name;
  if (!keepText(BoardKey, JSON.stringify(kept))) memory = kept;
}
