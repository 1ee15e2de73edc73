// The page served by a real zirks-board (serve --site) on 127.0.0.1 plays for it: a token
// before the game, the game sent from the end panel and counted, a game sent while the
// board is down kept in the browser's outbox until the board is back, and one the board
// refuses kept aside and never sent again. The page's clock is Playwright's, stopped: held
// still while the page waits for the board's answer, run with the real clock while the page
// asks the board again and again on timers of its own. The board's clock is set to the
// page's day by its offset file.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium } from './lib/browser.mjs';
import { PageDay, startBoard } from './lib/board.mjs';
import { openGame } from './lib/harness.mjs';
import { chromium, skip } from './lib/suite.mjs';

describe('the page playing for a score board', { skip, timeout: 10 * 60 * 1000 }, () => {
  let folder;
  let board;
  let browser;
  let offset = 0;
  const moveBoardClock = (ms) => {
    offset += ms;
    writeFileSync(join(folder, 'offset'), String(offset));
  };

  before(async () => {
    if (!chromium.path) throw new Error(chromium.why);
    folder = mkdtempSync(join(tmpdir(), 'zirks-web-board-'));
    moveBoardClock(PageDay - Date.now());
    board = await startBoard(folder, 0);
    browser = await launchChromium();
  });

  after(async () => {
    if (browser) await browser.close();
    if (board) await board.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const outboxCounts = (game) => game.page.evaluate(() => new Promise((resolve) => {
    const request = indexedDB.open('zirks-outbox', 1);
    request.onsuccess = () => {
      const transaction = request.result.transaction(['waiting', 'refused']);
      const waiting = transaction.objectStore('waiting').count();
      const refused = transaction.objectStore('refused').getAll();
      transaction.oncomplete = () => resolve({ waiting: waiting.result, refused: refused.result.map((p) => p.refusal) });
    };
  }));

  // The page asks the board for a token before the game starts. Its clock is held while the
  // board answers, so however slow the machine, the page's own deadline for an answer
  // (eight seconds of its time) is never what the test sees.
  async function startForBoard(game) {
    await game.page.getByRole('button', { name: 'Play for the board', exact: true }).click();
    await game.waitFor(() => document.getElementById('start').hidden, "the board's token and the game's start");
    await game.until(() => window.zirks.painted > 0, 'the first frame');
  }

  // Whether the outbox holds one game, tried once: the page has set the time of its next try.
  const triedOnce = () => new Promise((resolve) => {
    const request = indexedDB.open('zirks-outbox', 1);
    request.onsuccess = () => {
      const db = request.result;
      const all = db.transaction('waiting').objectStore('waiting').getAll();
      all.onsuccess = () => {
        db.close();
        resolve(all.result.length === 1 && all.result[0].tries === 1);
      };
    };
  });

  async function playForBoard(game, name) {
    await game.page.locator('#board-name').fill(name);
    await startForBoard(game);
    await game.run(500);
    await game.press('Escape');
    await game.until(() => !document.getElementById('end').hidden, 'the end panel');
    // The game lasted far less than the time the board sees pass before it is sent.
    moveBoardClock(120000);
  }
  const verdict = (game) => game.page.locator('#board-verdict').textContent();
  // The board re-plays a game sent in its own time, and the page asks for the verdict again
  // every quarter of a second of its own: its time runs with the real clock meanwhile.
  const untilCounted = (game, what) =>
    game.live(() => /^Counted/.test(document.getElementById('board-verdict').textContent), what);

  it('takes a token, starts at its clock and level, and has the game counted when sent', async () => {
    const game = await openGame(browser, board.url, '?board', { firstFrame: false });
    await playForBoard(game, 'Web Player');
    await game.page.getByRole('button', { name: 'Send to the board', exact: true }).click();
    await untilCounted(game, 'the verdict');
    assert.match(await verdict(game), /^Counted: score \d+, level 1\.$/);
    // The board's table comes in an answer of its own after the verdict.
    await game.waitFor(() => !document.getElementById('board-rows').hidden, "the board's table");
    const rows = await game.page.locator('#board-rows tbody tr').allTextContents();
    assert.equal(rows.length, 1);
    assert.match(rows[0], /^1Web Player/);
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('says on the start panel when the board will not take the name, and the end panel changes it', async () => {
    const game = await openGame(browser, board.url, '?board', { firstFrame: false });
    // A name the board has already is said where it was written, and no game starts.
    await game.page.locator('#board-name').fill('web player');
    await game.page.getByRole('button', { name: 'Play for the board', exact: true }).click();
    await game.waitFor(() => !document.getElementById('board-note').hidden, "the board's answer");
    assert.ok(await game.page.locator('#start').isVisible(), 'the start panel stays');
    assert.match(await game.page.locator('#board-note').textContent(), /that name is taken/);
    assert.equal(await game.page.evaluate(() => document.activeElement.id), 'board-name', 'the name is there to change');
    assert.equal(await game.state(), null, 'no game started');
    // Play starts an ordinary game, which has nothing to send.
    await game.page.getByRole('button', { name: 'Play', exact: true }).click();
    await game.until(() => window.zirks.painted > 0, 'the first frame');
    await game.press('Escape');
    await game.until(() => !document.getElementById('end').hidden, 'the end panel');
    assert.ok(!(await game.page.getByRole('button', { name: 'Send to the board', exact: true }).isVisible()));
    // The end panel's name is the one for the next game for the board: the taken one is
    // said again there, another plays.
    const endName = game.page.locator('#board-end-name');
    assert.equal(await endName.inputValue({ timeout: 60000 }), 'web player');
    await game.page.getByRole('button', { name: 'Play for the board', exact: true }).click();
    await game.waitFor(() => !document.getElementById('board-end-note').hidden, "the board's answer on the end panel");
    assert.match(await game.page.locator('#board-end-note').textContent(), /that name is taken/);
    assert.ok(await game.page.evaluate(() => window.zirks.ended), 'the end panel stays');
    await endName.fill('Fourth Player');
    await game.page.getByRole('button', { name: 'Play for the board', exact: true }).click();
    await game.waitFor(() => document.getElementById('end').hidden, "the board's token and the next game");
    await game.run(500);
    await game.press('Escape');
    await game.until(() => !document.getElementById('end').hidden, 'the end panel');
    moveBoardClock(120000);
    await game.page.getByRole('button', { name: 'Send to the board', exact: true }).click();
    await untilCounted(game, 'the verdict of the game played under the new name');
    assert.deepEqual(game.errors.filter((text) => !/409/.test(text)), []);
    await game.close();
  });

  it('keeps every player this browser made on the board, and plays under each again', async () => {
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    try {
      for (const name of ['Carol', 'Carol2', 'Carol']) {
        const game = await openGame(browser, board.url, '?board', { firstFrame: false, reuse: context });
        await playForBoard(game, name);
        assert.ok(await game.page.locator('#board-note').isHidden(), `${name}: ${await game.page.locator('#board-note').textContent()}`);
        await game.page.getByRole('button', { name: 'Send to the board', exact: true }).click();
        await untilCounted(game, `the verdict of ${name}'s game`);
        await game.close();
      }
      // The next visit offers the last name played.
      const game = await openGame(browser, board.url, '?board', { firstFrame: false, reuse: context });
      assert.equal(await game.page.locator('#board-name').inputValue(), 'Carol');
      const names = await game.page.evaluate(() => JSON.parse(localStorage.getItem('zirks.board')).players.map((p) => p.name));
      assert.deepEqual(names, ['Carol', 'Carol2']);
      await game.close();
    } finally {
      await context.close();
    }
  });

  it('keeps a game sent while the board is down, and sends it once the board is back', async () => {
    const game = await openGame(browser, board.url, '?board', { firstFrame: false });
    await playForBoard(game, 'Second Player');
    const port = new URL(board.url).port;
    await board.stop();
    board = null;
    await game.page.getByRole('button', { name: 'Send to the board', exact: true }).click();
    await game.waitFor(() => /cannot be reached/.test(document.getElementById('board-verdict').textContent), 'the game kept');
    await game.waitFor(triedOnce, 'the game kept in the outbox after its first try');
    board = await startBoard(folder, port);
    // Tried again after its wait.
    await game.run(61000);
    await untilCounted(game, 'the verdict once the board is back');
    assert.deepEqual(await outboxCounts(game), { waiting: 0, refused: [] });
    await game.close();
  });

  it('waits for a busy board as the window does, a Retry-After of a day held to six hours', async () => {
    const game = await openGame(browser, board.url, '?board', { firstFrame: false });
    await playForBoard(game, 'Busy Player');
    await game.page.route('**/v1/games', (route) => route.fulfill({
      status: 503, headers: { 'Retry-After': '86400' }, contentType: 'application/json',
      body: '{"error":"the board is busy"}',
    }));
    await game.page.getByRole('button', { name: 'Send to the board', exact: true }).click();
    await game.waitFor(triedOnce, 'the game kept in the outbox after its first try');
    const wait = await game.page.evaluate(() => new Promise((resolve) => {
      const request = indexedDB.open('zirks-outbox', 1);
      request.onsuccess = () => {
        const all = request.result.transaction('waiting').objectStore('waiting').getAll();
        all.onsuccess = () => resolve(all.result[0].next - Date.now());
      };
    }));
    assert.ok(wait > 5.9 * 3600000 && wait <= 6 * 3600000, `the next try in ${wait} ms`);
    assert.match(await verdict(game), /cannot take the game now: the board is busy/);
    await game.page.unroute('**/v1/games');
    await game.close();
  });

  it('keeps aside a game the board refuses, and does not send it again', async () => {
    const game = await openGame(browser, board.url, '?board', { firstFrame: false });
    await playForBoard(game, 'Third Player');
    // The board starts afresh on another database: the token is none of its own.
    const port = new URL(board.url).port;
    await board.stop();
    board = await startBoard(folder, port, 'afresh.sqlite');
    await game.page.getByRole('button', { name: 'Send to the board', exact: true }).click();
    await game.waitFor(() => /^Refused/.test(document.getElementById('board-verdict').textContent), 'the refusal');
    assert.match(await game.page.locator('#board-verdict').textContent(), /not one of this board's.*kept aside/);
    await game.run(7 * 3600 * 1000);
    assert.deepEqual(await outboxCounts(game), { waiting: 0, refused: ["the token is not one of this board's"] });
    await game.close();
  });
});
