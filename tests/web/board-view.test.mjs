// The score board as the page shows it, against a real zirks-board on 127.0.0.1 holding
// games of many players (made with zirks-sim at the clocks and levels of the board's
// tokens): the end panel's board with the player's row marked and the rows around it when
// it is below the best ten, every listed game watched in the page's watcher to the score
// it ended with, the board view of the start panel with its boards, and every text of
// both readable against its background. The page's clock is Playwright's, stopped; the
// board's is set to the page's day by its offset file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium } from './lib/browser.mjs';
import { BoardPath, PageDay, startBoard } from './lib/board.mjs';
import { openGame, SimPath } from './lib/harness.mjs';
import { chromium, skip } from './lib/suite.mjs';

// Players and the boards their tokens are for: most on the board of all games, a few on
// today's and on level 3's (which the board of all games lists too).
const Players = [
  ...Array.from({ length: 17 }, (_, i) => [`Many ${i + 1}`, 'all']),
  ['Daily 1', 'today'], ['Daily 2', 'today'], ['Third 1', 'level-3'], ['Third 2', 'level-3'],
];

// A person's short game as a key script: moves and turns, each capsule dropped, until the
// bottle is full (or Esc after half a minute); `seed` makes each one its own.
function keysOf(seed) {
  let state = seed * 7919 + 17;
  const next = (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
  const lines = [];
  let at = 0.5;
  while (at < 30) {
    for (let moves = next(4); moves > 0; --moves) {
      lines.push(`${at.toFixed(2)} ${['Left', 'Right', 'Up'][next(3)]}`);
      at += 0.1;
    }
    lines.push(`${at.toFixed(2)} Down`);
    at += 0.6;
  }
  lines.push(`${(at + 0.5).toFixed(2)} Esc`);
  return `${lines.join('\n')}\n`;
}

// The contrast of every text, link and button in `selector` that shows, against what lies
// behind it: the backgrounds up to the first opaque one, and where none is, over the
// picture, which may be white or black (the worse counts). Each under 4.5:1 is named.
function poorContrast(selector) {
  const parse = (text) => {
    const found = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(text);
    return found ? [Number(found[1]), Number(found[2]), Number(found[3]), found[4] === undefined ? 1 : Number(found[4])] : [0, 0, 0, 0];
  };
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3]));
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  const faults = [];
  const root = document.querySelector(selector);
  for (const element of [root, ...root.querySelectorAll('*')]) {
    const own = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== '');
    if (!own && !element.matches('a[href], button')) continue;
    if (!element.checkVisibility({ visibilityProperty: true }) || !element.getClientRects().length) continue;
    const layers = [];
    for (let up = element; up; up = up.parentElement) {
      const colour = parse(getComputedStyle(up).backgroundColor);
      if (colour[3] > 0) layers.push(colour);
      if (colour[3] >= 1) break;
    }
    const worst = Math.min(...[[255, 255, 255, 1], [0, 0, 0, 1]].map((base) => {
      const behind = layers.reduceRight((under, layer) => over(layer, under), base);
      return ratio(over(parse(getComputedStyle(element).color), behind), behind);
    }));
    if (worst < 4.5) {
      faults.push(`"${element.textContent.trim().slice(0, 20)}" (${element.tagName.toLowerCase()}, ${getComputedStyle(element).color}) is ${worst.toFixed(2)}:1`);
    }
  }
  return faults;
}

describe('the score board as the page shows it', { skip, timeout: 15 * 60 * 1000 }, () => {
  let folder;
  let board;
  let browser;
  let offset = 0;
  // Each player made, by name: { name, player, secret, game, score }.
  const made = new Map();
  const moveBoardClock = (ms) => {
    offset += ms;
    writeFileSync(join(folder, 'offset'), String(offset));
  };
  const api = async (path, init = {}) => {
    const response = await fetch(new URL(path, board.url), init);
    const json = await response.json();
    if (!response.ok) throw new Error(`${init.method || 'GET'} ${path}: ${response.status} ${JSON.stringify(json)}`);
    return json;
  };
  const post = (path, body, headers) => api(path, { method: 'POST', body, headers });
  // The board's answer for `which`, with the rows around `player`.
  const rowsOf = (which, player) => api(`/v1/boards/${which}?limit=10${player ? `&around=${player}` : ''}`);

  before(async () => {
    if (!chromium.path) throw new Error(chromium.why);
    folder = mkdtempSync(join(tmpdir(), 'zirks-web-board-view-'));
    moveBoardClock(PageDay - Date.now());
    // Many players from one address, and the page's questions too, within the limits.
    board = await startBoard(folder, 0, 'board.sqlite', ['--players-per-hour', '1000', '--address-rate', '100000']);
    browser = await launchChromium();
    // Every player's token and game first, then the board's clock on past the longest, then
    // the games sent in order (the earlier of equal scores ranks higher).
    const games = [];
    for (const [index, [name, which]] of Players.entries()) {
      const joined = await post('/v1/players', JSON.stringify({ name }), { 'Content-Type': 'application/json' });
      const token = await post(`/v1/boards/${which}/tokens`, '', { Authorization: `Bearer ${joined.secret}` });
      const keys = join(folder, `${index}.keys`);
      const file = join(folder, `${index}.zrec`);
      writeFileSync(keys, keysOf(index + 1));
      const dump = execFileSync(SimPath, ['--keys', keys, '--clock', token.clock, '--level', String(token.level),
        '--record', file, '--dump', '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 });
      const ended = JSON.parse(dump);
      games.push({ name, player: joined.player, secret: joined.secret, token: token.token, file, score: ended.score, ms: ended.ms });
    }
    moveBoardClock(Math.max(...games.map((g) => g.ms)) + 5000);
    for (const g of games) {
      const sent = await post('/v1/games', readFileSync(g.file), { 'X-Zirks-Token': g.token, 'Content-Type': 'application/octet-stream' });
      g.game = sent.game;
    }
    const deadline = Date.now() + 60000;
    for (const g of games) {
      for (;;) {
        const { verdict, reason } = await api(`/v1/games/${g.game}`);
        if (verdict === 'counted') break;
        if (verdict === 'refused') throw new Error(`${g.name}'s game was refused: ${reason}`);
        if (Date.now() > deadline) throw new Error(`no verdict on ${g.name}'s game within 60 s`);
        await new Promise((wake) => setTimeout(wake, 50));
      }
      made.set(g.name, g);
    }
  });

  after(async () => {
    if (browser) await browser.close();
    if (board) await board.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  // The rows of a board table as the page shows them: each rank (or '…' for the ranks left
  // out), its name, and whether it is marked.
  const shownRows = (game, table) => game.page.evaluate((table) =>
    [...document.querySelectorAll(`#${table} tbody tr`)].map((row) => (row.classList.contains('gap') ? '…'
      : `${row.cells[0].textContent} ${row.cells[1].textContent}${row.classList.contains('this') ? ' (marked)' : ''}`)), table);
  // The same, as the board's answer says they should be.
  function expectedRows(answer, player) {
    const last = answer.rows.length ? answer.rows[answer.rows.length - 1].rank : 0;
    const rows = [...answer.rows, ...(answer.around || []).filter((row) => row.rank > last)];
    const out = [];
    rows.forEach((row, i) => {
      if (i > 0 && row.rank > rows[i - 1].rank + 1) out.push('…');
      out.push(`${row.rank} ${row.name}${row.player === player ? ' (marked)' : ''}`);
    });
    return out;
  }
  const markedInView = (game, table) => game.page.evaluate((table) => {
    const row = document.querySelector(`#${table} tr.this`);
    const panel = row.closest('.panel').getBoundingClientRect();
    const r = row.getBoundingClientRect();
    return r.top >= panel.top && r.bottom <= panel.bottom;
  }, table);

  // Plays the watched game on at the watcher's fastest until it ends; gives how it ended.
  async function watchToEnd(game) {
    await game.waitFor(() => window.zirks.watching, 'the listed game playing in the watcher');
    for (let i = 0; i < 4; ++i) await game.press('+');
    await game.until(() => window.zirks.watched !== null && !window.zirks.watching, 'the end of the watched game', { stepMs: 100, seconds: 300 });
    return game.page.evaluate(() => window.zirks.watched);
  }

  it('marks the player on the end panel, below the best ten with the rows around, and watches a listed game', async () => {
    const game = await openGame(browser, board.url, '?board', { firstFrame: false });
    await game.page.locator('#board-name').fill('Page Player');
    await game.page.getByRole('button', { name: 'Play for the board', exact: true }).click();
    await game.waitFor(() => document.getElementById('start').hidden, "the board's token and the game's start");
    await game.run(500);
    await game.press('Escape');
    await game.until(() => window.zirks.ended, 'the end panel');
    moveBoardClock(120000);
    await game.page.getByRole('button', { name: 'Send to the board', exact: true }).click();
    await game.live(() => !document.getElementById('board-rows').hidden, "the board's table after the verdict");
    assert.deepEqual(await game.page.evaluate(poorContrast, '#end'), [], 'the end panel with the board');
    const me = ownPlayerOf(await game.page.evaluate(() => localStorage.getItem('zirks.board')), 'Page Player');
    const answer = await rowsOf('all', me);
    const mine = answer.around.find((row) => row.player === me);
    // A game that scored nothing, sent last: below every other.
    assert.equal(mine.rank, Players.length + 1);
    const shown = await shownRows(game, 'board-rows');
    assert.deepEqual(shown, expectedRows(answer, me));
    assert.deepEqual(shown.slice(9, 12), [answer.rows[9].rank + ' ' + answer.rows[9].name, '…', `${mine.rank - 5} ${answer.around[0].name}`]);
    assert.equal(shown.at(-1), `${mine.rank} Page Player (marked)`);
    assert.ok(await markedInView(game, 'board-rows'), 'the marked row is in view');

    // The best game on the board plays in the watcher, fetched from the board.
    const best = answer.rows[0];
    assert.ok(best.score > 0, 'the best game scored');
    await game.page.getByRole('button', { name: 'Watch the game ranked 1', exact: true }).click();
    const watched = await watchToEnd(game);
    assert.deepEqual({ end: watched.end, score: watched.score }, { end: 'blocked', score: best.score });
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  function ownPlayerOf(kept, name) {
    return JSON.parse(kept).players.find((p) => p.name === name).player;
  }

  // A page whose browser has played on the board as `name` (its player and secret kept as
  // the page keeps them), on its start panel.
  async function pageAs(name) {
    const { player, secret } = made.get(name);
    const initScript = `localStorage.setItem('zirks.board', ${JSON.stringify(JSON.stringify({ players: [{ name, player, secret }], last: name }))});`;
    const game = await openGame(browser, board.url, '?board', { firstFrame: false, initScript });
    await game.until(() => !document.getElementById('start').hidden, 'the start panel');
    return game;
  }
  // In the page: whether the board view lists the board `which`.
  const listed = (which) => document.getElementById('board-which').value === which &&
    document.getElementById('board-view-note').textContent === '' && !document.getElementById('board-list').hidden;

  it('opens the board view from the start panel: rank 12 with the rows around, every board, Watch, Esc and Back', async () => {
    // The player ranked twelfth on the board of all games.
    const byRank = (await api('/v1/boards/all?limit=100')).rows;
    const name = byRank[11].name;
    const player = byRank[11].player;
    const game = await pageAs(name);
    await game.page.getByRole('button', { name: 'Board', exact: true }).click();
    await game.waitFor(listed, 'the board of all games', { arg: 'all' });
    const shown = await shownRows(game, 'board-list');
    assert.deepEqual(shown, expectedRows(await rowsOf('all', player), player));
    assert.deepEqual(shown.slice(10), byRank.slice(10, 17).map((row) => `${row.rank} ${row.name}${row.rank === 12 ? ' (marked)' : ''}`));
    assert.ok(await markedInView(game, 'board-list'), 'the marked row is in view');
    assert.deepEqual(await game.page.evaluate(poorContrast, '#board-view'), [], 'the board view');

    // Each board as the board lists it.
    for (const which of ['today', 'week', 'level-3']) {
      await game.page.locator('#board-which').selectOption(which);
      await game.waitFor(listed, `the board ${which}`, { arg: which });
      const rows = await shownRows(game, 'board-list');
      assert.deepEqual(rows, expectedRows(await rowsOf(which, player), player), which);
    }
    // Who ranks twelfth depends on the clocks the board gave, so the player may be on it too
    // (marked, as checked above): the names alone.
    assert.deepEqual((await shownRows(game, 'board-list')).map((row) => row.replace(/^\d+ /, '').replace(/ \(marked\)$/, '')).sort(), ['Third 1', 'Third 2']);
    // A board no game is on says so.
    await game.page.locator('#board-which').selectOption('level-30');
    await game.waitFor(() => document.getElementById('board-view-note').textContent === 'No games on this board yet.', 'the empty board');
    assert.ok(await game.page.locator('#board-list').isHidden());

    // Esc closes the view, and the start panel is as it was.
    await game.press('Escape');
    assert.ok(await game.page.locator('#board-view').isHidden(), 'Esc closed the board view');
    assert.equal(await game.page.evaluate(() => document.activeElement.id), 'board-open');
    assert.equal(await game.state(), null, 'no game started');
    assert.ok(await game.page.locator('#start-play').isVisible());

    // Back closes it too; Watch plays a listed game to its end.
    await game.page.getByRole('button', { name: 'Board', exact: true }).click();
    await game.page.locator('#board-which').selectOption('today');
    await game.waitFor(listed, 'the board of today', { arg: 'today' });
    const today = (await rowsOf('today')).rows;
    await game.page.getByRole('button', { name: 'Watch the game ranked 2', exact: true }).click();
    const watched = await watchToEnd(game);
    assert.equal(watched.score, today[1].score);
    assert.ok(await game.page.locator('#board-view').isHidden(), 'the view gave way to the watcher');
    await game.page.getByRole('button', { name: 'Done', exact: true }).click();
    await game.until(() => !document.getElementById('start').hidden, 'the start panel again');
    // The view keeps the board chosen last.
    await game.page.getByRole('button', { name: 'Board', exact: true }).click();
    await game.waitFor(listed, 'the board of today again', { arg: 'today' });
    await game.page.getByRole('button', { name: 'Back', exact: true }).click();
    assert.ok(await game.page.locator('#board-view').isHidden(), 'Back closed the board view');
    // So does the browser's Back, and the page stays.
    await game.page.getByRole('button', { name: 'Board', exact: true }).click();
    await game.waitFor(listed, 'the board of today once more', { arg: 'today' });
    await game.page.evaluate(() => history.back());
    await game.waitFor(() => document.getElementById('board-view').hidden, "the browser's Back to close the board view");
    assert.ok(await game.page.locator('#start-play').isVisible(), 'the page stayed');
    assert.match(game.page.url(), /\?board$/);
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('says so when a listed game cannot be watched any more, and stays', async () => {
    const game = await pageAs('Third 1');
    await game.page.getByRole('button', { name: 'Board', exact: true }).click();
    await game.page.locator('#board-which').selectOption('all');
    await game.waitFor(listed, 'the board of all games', { arg: 'all' });
    // Hidden since the board was read: its recording is no longer given.
    const first = (await rowsOf('all')).rows[0];
    execFileSync(BoardPath, ['admin', 'hide-game', String(first.game), '--db', join(folder, 'board.sqlite')], { stdio: 'ignore', timeout: 60000 });
    await game.page.getByRole('button', { name: 'Watch the game ranked 1', exact: true }).click();
    await game.waitFor(() => /cannot be watched/.test(document.getElementById('board-view-note').textContent), 'the refusal');
    assert.equal(await game.page.locator('#board-view-note').textContent(), `Game ${first.game} cannot be watched: no counted game by that number.`);
    assert.ok(await game.page.locator('#board-view').isVisible(), 'the board view stays');
    assert.equal(await game.page.evaluate(() => window.zirks.watching), false);
    assert.deepEqual(game.errors.filter((text) => !/HTTP 404|status of 404/.test(text)), []);
    await game.close();
  });

  it('offers no board view to a page not opened for a board', async () => {
    const game = await openGame(browser, board.url, '', { firstFrame: false });
    await game.until(() => !document.getElementById('start').hidden, 'the start panel');
    assert.equal(await game.page.getByRole('button', { name: 'Board', exact: true }).count(), 0);
    await game.close();
  });
});
