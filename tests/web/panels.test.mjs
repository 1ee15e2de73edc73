// The page's panels and keys in headless Chromium: what a key does with a panel up and
// during play, the end panel's first moment, leaving the page during a game and the sign
// shown while the program loads. The page's clock is Playwright's, stopped.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { openGame } from './lib/harness.mjs';
import { siteSuite, skip } from './lib/suite.mjs';

describe('the panels and keys around the game', { skip, timeout: 20 * 60 * 1000 }, () => {
  let server;
  let browser;
  let font;
  const pages = [];
  siteSuite({ pages, ready: (up) => ({ server, browser, font } = up) });

  // A page of the game, with every request for the board's /v1/ noted in `board`.
  async function open(query, options) {
    const game = await openGame(browser, server.url, query, options);
    pages.push(game);
    game.board = [];
    game.page.on('request', (request) => {
      if (new URL(request.url()).pathname.startsWith('/v1/')) game.board.push(`${request.method()} ${request.url()}`);
    });
    return game;
  }
  const visible = (game, id) => game.page.locator(`#${id}`).isVisible();

  it('keeps every key in Settings: Enter in a key field starts no game and asks no board', async () => {
    const game = await open('', { firstFrame: false });
    await game.page.getByRole('button', { name: 'Settings' }).click();
    await game.page.locator('#set-left').focus();
    await game.press('Enter');
    await game.press('ArrowLeft');
    await game.press('Space');
    await game.run(2000);
    assert.equal(await game.state(), null, 'no game started behind the panel');
    assert.ok(await visible(game, 'settings'), 'Settings stays up');
    assert.deepEqual(game.board, [], 'a page not opened for a board asks none');
    await game.press('Escape');
    assert.ok(!(await visible(game, 'settings')), 'Esc closed Settings');
    assert.ok(await visible(game, 'start'), 'the start panel is there again');
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('takes no key for the game while Settings is up during play', async () => {
    const game = await open('?clock=12:00:00.00');
    const before = (await game.state()).capsule;
    await game.page.getByRole('button', { name: 'Settings' }).click();
    for (const [field, key] of [['#set-left', 'Enter'], ['#set-turn', 'ArrowLeft'], ['#set-drop', 'ArrowDown'], ['#set-level', 'Space']]) {
      await game.page.locator(field).focus();
      await game.press(key);
    }
    await game.run(3000);
    assert.ok(await visible(game, 'settings'));
    const during = await game.state();
    assert.deepEqual(during.capsule, before, 'the game stood still under Settings');
    assert.ok(!during.end, 'the game goes on');
    assert.deepEqual(game.board, []);
    await game.close();
  });

  // Esc closes Settings from wherever the focus is in it.
  for (const field of ['set-pause-on-focus-loss', 'set-picture', 'set-level', 'set-quit', 'settings-done']) {
    it(`closes Settings at Esc from #${field}`, async () => {
      const game = await open('', { firstFrame: false });
      await game.page.getByRole('button', { name: 'Settings' }).click();
      await game.page.locator(`#${field}`).focus();
      await game.press('Escape');
      assert.ok(!(await visible(game, 'settings')), 'Settings is closed');
      assert.equal(await game.state(), null, 'and no game started');
      await game.close();
    });
  }

  it('pauses and goes on at P and at the Pause key', async () => {
    const game = await open('?clock=12:00:00.00');
    for (const key of ['p', 'Pause']) {
      await game.press(key);
      await game.run(1000);
      assert.ok(await visible(game, 'paused'), `${key} paused`);
      const paused = await game.state();
      await game.press(key);
      assert.ok(!(await visible(game, 'paused')), `${key} went on`);
      await game.until((row) => window.zirks.state().capsule.row > row, 'the next fall step', { arg: paused.capsule.row });
    }
    await game.expectConsistent(font, 'after pausing twice');
    await game.close();
  });

  it('pauses and goes on at the touch Pause button', async () => {
    const game = await open('?clock=12:00:00.00', { context: { hasTouch: true } });
    const button = game.page.getByRole('button', { name: 'Pause', exact: true });
    await button.tap();
    await game.run(1000);
    assert.ok(await visible(game, 'paused'));
    const paused = await game.state();
    await button.tap();
    await game.run(20);
    assert.ok(!(await visible(game, 'paused')), 'the second tap went on');
    await game.until((row) => window.zirks.state().capsule.row > row, 'the next fall step', { arg: paused.capsule.row });
    await game.close();
  });

  it('lets no key press the end panel in its first moment, nor one held since the game', async () => {
    const game = await open('?clock=12:00:00.00');
    const ended = () => game.page.evaluate(() => window.zirks.ended);
    // Space held as the game ends, and let go well after: it plays nothing.
    await game.page.keyboard.down('Space');
    await game.run(20);
    await game.page.keyboard.down('Space');
    await game.press('Escape');
    await game.until(() => window.zirks.ended, 'the end panel');
    await game.page.keyboard.down('Space');
    await game.run(1000);
    await game.page.keyboard.up('Space');
    await game.run(100);
    assert.ok(await ended(), 'the key held since the game did not play again');
    // Space, then Enter, at once after the next game's end: the panel stays.
    await game.press('Enter');
    await game.until(() => !window.zirks.ended && window.zirks.state() !== null, 'a new game at Enter');
    await game.press('Escape');
    await game.until(() => window.zirks.ended, 'the end panel again');
    await game.press('Space');
    await game.press('Enter');
    await game.run(100);
    assert.ok(await ended(), 'keys in the first moment pressed nothing');
    assert.match(await game.page.locator('#end-result').innerText(), /Score 0/);
    await game.run(500);
    await game.press('Space');
    await game.until(() => !window.zirks.ended && window.zirks.state() !== null, 'a new game at Space on Play again');
    await game.close();
  });

  it('asks before the page is left during a game, and not before or after one', async () => {
    for (const when of ['on the start panel', 'during a game', 'on the end panel']) {
      const game = await open('', { firstFrame: false });
      // A key pressed on the page, as a visitor's: the browser asks only then.
      await game.press('Shift');
      if (when !== 'on the start panel') {
        await game.press('Enter');
        await game.until(() => window.zirks.painted > 0, 'the first frame');
        await game.press('ArrowLeft');
      }
      if (when === 'on the end panel') {
        await game.press('Escape');
        await game.until(() => window.zirks.ended, 'the end panel');
      }
      const asked = [];
      game.page.on('dialog', (dialog) => {
        asked.push(dialog.type());
        dialog.dismiss();
      });
      const closed = new Promise((resolve) => game.page.once('close', resolve));
      await game.page.close({ runBeforeUnload: true });
      if (when === 'during a game') {
        await game.waitFor(() => true, 'the page');
        await waitUntil(() => asked.length > 0, 'the question before leaving');
        assert.deepEqual(asked, ['beforeunload'], when);
        assert.ok(!game.page.isClosed(), 'the page stays when the visitor says no');
        await game.context.close();
      } else {
        await closed;
        assert.deepEqual(asked, [], `nothing asked ${when}`);
        await game.context.close();
      }
    }
  });

  it('shows a sign while the program loads, and takes it away for the start panel', async () => {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      await page.route('**/zirks.js', async (route) => {
        await held;
        await route.continue();
      });
      await page.goto(server.url, { waitUntil: 'domcontentloaded' });
      const sign = page.locator('#loading');
      assert.ok(await sign.isVisible(), 'the sign shows before the program has come');
      assert.match(await sign.innerText(), /Loading/);
      release();
      await page.locator('#start').waitFor({ state: 'visible', timeout: 120000 });
      assert.ok(!(await sign.isVisible()), 'the sign is gone');
    } finally {
      await context.close();
    }
  });

  it('reads End on the touch End button once, and "Leave full screen" in full screen', async () => {
    const game = await open('?clock=12:00:00.00', { context: { hasTouch: true } });
    const end = game.page.getByRole('button', { name: 'End', exact: true });
    assert.doesNotMatch(await end.innerText(), /end.*end/is);
    await game.page.locator('#fullscreen').tap();
    await game.waitFor(() => document.fullscreenElement !== null, 'full screen');
    await game.waitFor(() => document.getElementById('fullscreen').textContent === 'Leave full screen', 'the button to say it leaves');
    await game.page.locator('#fullscreen').tap();
    await game.waitFor(() => document.fullscreenElement === null && document.getElementById('fullscreen').textContent === 'Full screen', 'full screen left');
    await game.close();
  });
});

// Waits, in real time, until `condition` holds, for at most `seconds`.
async function waitUntil(condition, what, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  while (!condition()) {
    if (Date.now() >= deadline) throw new Error(`gave up waiting for ${what} after ${seconds} s`);
    await new Promise((wake) => setTimeout(wake, 20));
  }
}
