// What the end panel's board line says of a game sent to a real zirks-board (serve --site)
// on 127.0.0.1 besides "counted" and "refused": a game held for a person's look before it is
// listed, a game the board has not judged by the time the page stops asking, and a board
// over the bytes it takes a day. Each board has a database of its own and is stopped at the
// end. The page's clock is Playwright's, stopped, and run with the real clock while the page
// asks the board again and again on timers of its own.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium } from './lib/browser.mjs';
import { PageDay, startBoard } from './lib/board.mjs';
import { openGame } from './lib/harness.mjs';
import { chromium, skip } from './lib/suite.mjs';

describe("the end panel's word on a game sent to a score board", { skip, timeout: 10 * 60 * 1000 }, () => {
  let folder;
  let browser;
  const boards = [];
  let offset = 0;
  // The boards' clocks, one offset file for all of them.
  const moveBoardClock = (ms) => {
    offset += ms;
    writeFileSync(join(folder, 'offset'), String(offset));
  };

  before(async () => {
    if (!chromium.path) throw new Error(chromium.why);
    folder = mkdtempSync(join(tmpdir(), 'zirks-web-verdicts-'));
    moveBoardClock(PageDay - Date.now());
    browser = await launchChromium();
  });

  after(async () => {
    if (browser) await browser.close();
    for (const board of boards) await board.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  async function boardWith(db, options) {
    const board = await startBoard(folder, 0, db, options);
    boards.push(board);
    return board;
  }

  // Counts, in the page, the times it asks the board for a game's verdict.
  const countVerdictAsks = () => {
    window.verdictAsks = 0;
    const fetched = window.fetch;
    window.fetch = function (path, ...rest) {
      if (/^\/v1\/games\/\d+$/.test(String(path))) window.verdictAsks++;
      return fetched.call(this, path, ...rest);
    };
  };

  // A game of `ms` of the page's time (or less, if it ends) for the board under `name`,
  // ended and sent from the end panel.
  async function playAndSend(board, name, ms = 500) {
    const game = await openGame(browser, board.url, '?board', { firstFrame: false, initScript: countVerdictAsks });
    await game.page.locator('#board-name').fill(name);
    await game.page.getByRole('button', { name: 'Play for the board', exact: true }).click();
    await game.waitFor(() => document.getElementById('start').hidden, "the board's token and the game's start");
    await game.until(() => window.zirks.painted > 0, 'the first frame');
    await game.run(ms);
    if (!(await game.page.evaluate(() => window.zirks.ended))) await game.press('Escape');
    await game.until(() => !document.getElementById('end').hidden, 'the end panel');
    // The game lasted far less than the time the board sees pass before it is sent.
    moveBoardClock(ms + 120000);
    await game.page.getByRole('button', { name: 'Send to the board', exact: true }).click();
    return game;
  }
  const waitingInOutbox = (game) => game.page.evaluate(() => new Promise((resolve) => {
    const request = indexedDB.open('zirks-outbox', 1);
    request.onsuccess = () => {
      const count = request.result.transaction('waiting').objectStore('waiting').count();
      count.onsuccess = () => {
        request.result.close();
        resolve(count.result);
      };
    };
  }));
  const verdict = (game) => game.page.locator('#board-verdict').textContent();

  it('says a game held for a person to look at is counted, not listed yet', async () => {
    // The first game on a board enters its best ten: the board holds it.
    const board = await boardWith('held.sqlite', ['--hold-top', '10']);
    const game = await playAndSend(board, 'Held Player');
    await game.live(() => /^Counted/.test(document.getElementById('board-verdict').textContent), 'the verdict');
    assert.match(await verdict(game), /^Counted: score \d+, level 1 \u2014 waiting for a person to look at it before it is listed\.$/);
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('stops asking for a verdict the board has not given, and says it comes later', async () => {
    // No worker: every game sent stays queued.
    const board = await boardWith('unjudged.sqlite', ['--workers', '0']);
    const game = await playAndSend(board, 'Queued Player');
    await game.live(() => /has not judged it yet/.test(document.getElementById('board-verdict').textContent),
      'the page giving up asking');
    const asked = await game.page.evaluate(() => window.verdictAsks);
    await game.run(3600 * 1000);
    assert.equal(await game.page.evaluate(() => window.verdictAsks), asked, 'no more asks after the last');
    assert.match(await verdict(game), /^Sent: the board has not judged it yet\./);
    await game.close();
  });

  it("says in the board's words that it takes no more bytes today, and keeps the game", async () => {
    // The least the board takes a day, less than a few minutes' recording.
    const board = await boardWith('full.sqlite', ['--player-bytes-a-day', '1024']);
    const game = await playAndSend(board, 'Full Player', 5 * 60 * 1000);
    await game.waitFor(() => /cannot take the game now/.test(document.getElementById('board-verdict').textContent),
      "the board's answer");
    assert.match(await verdict(game), /most bytes of games a day .*more from 00:00 UTC\. The game waits here and goes later\.$/);
    assert.equal(await waitingInOutbox(game), 1);
    await game.close();
  });
});
