// Reaching the page's panels without a mouse: with a gamepad, with the keyboard and a
// screen reader, and with a finger on a phone; when the page listens for gamepads; and what
// the installed app asks of the browser. The page's clock is Playwright's, stopped.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { openGame } from './lib/harness.mjs';
import { siteSuite, skip } from './lib/suite.mjs';

// A stand-in for the browser's gamepads, installed before the page loads: window.setPad
// plugs in a pad holding `buttons` (standard layout numbers) with its stick at `x`, `y`, or
// unplugs it (null). It counts the page's reads (window.padReads) and the gamepadconnected
// listeners it has (window.padListeners).
const padStandIn = () => {
  let pads = [];
  window.padReads = 0;
  window.padListeners = 0;
  navigator.getGamepads = () => {
    window.padReads++;
    return pads;
  };
  const add = window.addEventListener;
  const remove = window.removeEventListener;
  const listening = new Set();
  window.addEventListener = function (type, listener, ...rest) {
    if (type === 'gamepadconnected') listening.add(listener);
    window.padListeners = listening.size;
    return add.call(this, type, listener, ...rest);
  };
  window.removeEventListener = function (type, listener, ...rest) {
    if (type === 'gamepadconnected') listening.delete(listener);
    window.padListeners = listening.size;
    return remove.call(this, type, listener, ...rest);
  };
  window.setPad = (state) => {
    const was = pads.length;
    pads = state ? [{ connected: true, id: '054c-0ce6-Wireless Test Pad (STANDARD GAMEPAD Vendor: 054c Product: 0ce6)',
      axes: [state.x || 0, state.y || 0],
      buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: (state.buttons || []).includes(i), value: 0 })) }] : [];
    if (!was && pads.length) window.dispatchEvent(new Event('gamepadconnected'));
  };
};
const Pad = { A: 0, B: 1, X: 2, Start: 9, Up: 12, Down: 13, Left: 14, Right: 15 };

describe('the panels within reach of a pad, the keyboard and a finger', { skip, timeout: 20 * 60 * 1000 }, () => {
  let server;
  let browser;
  const pages = [];
  siteSuite({ pages, ready: (up) => ({ server, browser } = up) });

  async function open(query, options) {
    const game = await openGame(browser, server.url, query, options);
    pages.push(game);
    return game;
  }
  const focused = (game) => game.page.evaluate(() => {
    const at = document.activeElement;
    return at ? at.id || at.getAttribute('aria-label') || at.textContent.trim() : null;
  });
  // Presses and lets go of the pad's `buttons`, a frame of the page's time each.
  async function tap(game, state) {
    await game.page.evaluate((s) => window.setPad(s), state);
    await game.run(20);
    await game.page.evaluate(() => window.setPad({}));
    await game.run(20);
  }

  it('names a connected pad on the start panel and moves, presses and goes back with it on every panel', async () => {
    const game = await open('', { firstFrame: false, initScript: padStandIn });
    await game.until(() => !document.getElementById('start').hidden, 'the start panel');
    await game.page.evaluate(() => window.setPad({}));
    await game.run(40);
    assert.match(await game.page.locator('#pad-note').innerText(), /^Wireless Test Pad is connected/);
    assert.equal(await focused(game), 'start-play');
    // The D-pad and the stick go round the panel's controls, the page's buttons with them.
    await tap(game, { buttons: [Pad.Up] });
    assert.equal(await focused(game), 'start-level', 'after Up');
    await tap(game, { y: 1 });
    assert.equal(await focused(game), 'start-play', 'after the stick down');
    await tap(game, { buttons: [Pad.Up] });
    await tap(game, { buttons: [Pad.Up] });
    assert.equal(await focused(game), 'settings-open', 'up round to the last control');
    // A presses Settings; B closes it, back at Settings.
    await tap(game, { buttons: [Pad.A] });
    assert.ok(await game.page.locator('#settings').isVisible(), 'A opened Settings');
    const first = await focused(game);
    await tap(game, { buttons: [Pad.Right] });
    assert.notEqual(await focused(game), first, 'the D-pad moves in Settings');
    await tap(game, { buttons: [Pad.B] });
    assert.ok(!(await game.page.locator('#settings').isVisible()), 'B closed Settings');
    assert.equal(await focused(game), 'settings-open', 'the focus is back where it was');
    await tap(game, { buttons: [Pad.Down] });
    await tap(game, { buttons: [Pad.Down] });
    assert.equal(await focused(game), 'start-play');
    await tap(game, { buttons: [Pad.A] });
    await game.until(() => window.zirks.painted > 0, 'the game A started');
    assert.equal(await game.page.evaluate(() => localStorage.getItem('zirks.pad')), 'used');
    // The end panel: once its first moment is past, the D-pad moves and A presses.
    await game.page.keyboard.press('Escape');
    await game.until(() => window.zirks.ended, 'the end panel');
    await game.run(600);
    assert.equal(await focused(game), 'again');
    await tap(game, { buttons: [Pad.Down] });
    assert.equal(await focused(game), 'save', 'Down on the end panel');
    await tap(game, { buttons: [Pad.Left] });
    assert.equal(await focused(game), 'again', 'Left on the end panel');
    await tap(game, { buttons: [Pad.A] });
    await game.until(() => !window.zirks.ended && window.zirks.state() !== null, 'a new game after A');
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  // [what, pad used in this browser before, whether the page listens during the game]
  const lifetimes = [
    ['a keyboard game in a browser that never used a pad', false, false],
    ['a keyboard game in a browser that used a pad before', true, true],
  ];
  for (const [what, usedBefore, listens] of lifetimes) {
    it(`listens for pads on the panels, and in ${what} ${listens ? 'too' : 'not'}`, async () => {
      const init = usedBefore
        ? () => { localStorage.setItem('zirks.pad', 'used'); }
        : () => { localStorage.removeItem('zirks.pad'); };
      const context = await browser.newContext();
      await context.addInitScript(padStandIn);
      try {
        const game = await openGame(browser, server.url, '', { firstFrame: false, reuse: context, initScript: init });
        await game.until(() => !document.getElementById('start').hidden, 'the start panel');
        assert.equal(await game.page.evaluate(() => window.padListeners), 1, 'the start panel listens');
        await game.page.keyboard.press('Enter');
        await game.until(() => window.zirks.painted > 0, 'the first frame');
        await game.page.evaluate(() => { window.padReads = 0; });
        await game.run(1000);
        const during = await game.page.evaluate(() => ({ listeners: window.padListeners, reads: window.padReads }));
        assert.equal(during.listeners, listens ? 1 : 0, 'gamepadconnected listeners during the game');
        if (!listens) assert.equal(during.reads, 0, 'no pad read during the game');
        await game.page.keyboard.press('Escape');
        await game.until(() => window.zirks.ended, 'the end panel');
        assert.equal(await game.page.evaluate(() => window.padListeners), 1, 'the end panel listens');
        await game.close();
      } finally {
        await context.close();
      }
    });
  }

  it('holds the focus in each panel as a modal dialog and gives it back when Settings closes', async () => {
    const game = await open('', { firstFrame: false });
    for (const id of ['start', 'settings', 'end']) {
      const dialog = game.page.locator(`#${id} [role=dialog]`);
      assert.equal(await dialog.getAttribute('aria-modal'), 'true', `#${id} is modal`);
    }
    // Tab and Shift+Tab go round the start panel and the page's two buttons, never elsewhere.
    const inside = () => game.page.evaluate(() => {
      const at = document.activeElement;
      return Boolean(at && (at.closest('#start') || at.id === 'fullscreen' || at.id === 'settings-open'));
    });
    const seen = new Set();
    for (let i = 0; i < 8; ++i) {
      await game.press('Tab');
      assert.ok(await inside(), `Tab ${i + 1} left the start panel for ${await focused(game)}`);
      seen.add(await focused(game));
    }
    assert.ok(seen.has('start-play') && seen.has('settings-open'), `Tab went round: ${[...seen]}`);
    for (let i = 0; i < 8; ++i) {
      await game.press('Shift+Tab');
      assert.ok(await inside(), `Shift+Tab ${i + 1} left the start panel`);
    }
    // Settings: Tab stays in it; Esc closes it and the focus goes back to its button.
    await game.page.locator('#settings-open').focus();
    await game.press('Enter');
    assert.ok(await game.page.locator('#settings').isVisible());
    for (let i = 0; i < 20; ++i) {
      await game.press('Tab');
      assert.ok(await game.page.evaluate(() => Boolean(document.activeElement.closest('#settings'))), `Tab ${i + 1} left Settings`);
    }
    await game.press('Escape');
    assert.equal(await focused(game), 'settings-open');
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('says aloud a pause, the end with its score, and the board\'s verdict', async () => {
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    const json = (route, status, body) => route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
    await context.route('**/v1/**', (route) => {
      const { pathname } = new URL(route.request().url());
      if (pathname === '/v1/players') return json(route, 201, { name: 'me', player: 1, secret: 'secret' });
      if (pathname === '/v1/boards/all/tokens') return json(route, 201, { token: 'token', clock: '12:00:00.00', level: 1 });
      if (pathname === '/v1/games') return json(route, 202, { game: 7 });
      if (pathname === '/v1/games/7') return json(route, 200, { verdict: 'counted', score: 0, level: 1 });
      if (pathname === '/v1/boards/all') return json(route, 200, { rows: [] });
      return json(route, 404, { error: 'no such thing' });
    });
    try {
      const game = await openGame(browser, server.url, '?board', { firstFrame: false, reuse: context });
      const said = game.page.locator('#said');
      assert.equal(await said.getAttribute('aria-live'), 'polite');
      await game.page.locator('#board-name').fill('me');
      await game.page.getByRole('button', { name: 'Play for the board' }).click();
      await game.live(() => window.zirks.painted > 0, 'the board game');
      await game.press('p');
      await game.run(100);
      assert.equal(await said.textContent(), 'Paused');
      await game.press('x');
      await game.press('Escape');
      await game.until(() => window.zirks.ended, 'the end panel');
      assert.equal(await said.textContent(), 'Game over. Score 0 \u00b7 Level 1');
      await game.page.getByRole('button', { name: 'Send to the board' }).click();
      await game.live(() => /^Counted/.test(document.getElementById('said').textContent), 'the verdict said');
      assert.equal(await said.textContent(), 'Counted: score 0, level 1.');
      await game.close();
    } finally {
      await context.close();
    }
  });

  it('says the armed End button in words, and lets only the game refuse a zoom', async () => {
    const game = await open('?clock=12:00:00.00', { context: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true } });
    const end = game.page.locator('#touch [data-key="Escape"]');
    await end.tap();
    await game.run(20);
    assert.match(await end.getAttribute('aria-description'), /tap again/i);
    assert.match(await end.innerText(), /again/);
    assert.match(await game.page.locator('#said').textContent(), /again/);
    assert.ok(!(await game.page.evaluate(() => window.zirks.ended)), 'one tap ends nothing');
    await game.run(3100);
    assert.equal(await end.getAttribute('aria-description'), null, 'disarmed after three seconds');
    assert.doesNotMatch(await end.innerText(), /again/);
    const zoom = await game.page.evaluate(() => {
      const meta = document.querySelector('meta[name=viewport]').content;
      // A pinch on the panel is a zoom only when the panel and every box around it allow one.
      const refusing = [];
      for (let at = document.getElementById('start'); at; at = at.parentElement) {
        const action = getComputedStyle(at).touchAction;
        if (!/auto|manipulation|pinch-zoom/.test(action)) refusing.push(`${at.id || at.tagName}: ${action}`);
      }
      return { meta, refusing, picture: getComputedStyle(document.getElementById('screen')).touchAction };
    });
    assert.doesNotMatch(zoom.meta, /user-scalable|maximum-scale/);
    assert.deepEqual(zoom.refusing, [], 'boxes that refuse a zoom on the panels');
    assert.equal(zoom.picture, 'none');
    await game.close();
  });

  const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };

  it('hides the moves over the panels on a phone', async () => {
    const game = await open('', { firstFrame: false, context: phone });
    const moves = game.page.locator('#touch [data-key="ArrowLeft"]');
    assert.ok(!(await moves.isVisible()), 'the moves are hidden over the start panel');
    await game.page.locator('#start-play').tap();
    await game.until(() => window.zirks.painted > 0, 'the first frame');
    assert.ok(await moves.isVisible(), 'the moves are back for the game');
    await game.page.getByRole('button', { name: 'Settings' }).tap();
    assert.ok(!(await moves.isVisible()), 'the moves are hidden under Settings');
    await game.close();
  });

  it('starts from the start panel at a tap, not at a finger scrolling it', async () => {
    const game = await open('', { firstFrame: false, context: phone });
    // A finger put down on the panel's text and lifted elsewhere, or after a scroll.
    const finger = (moved, scrolled) => game.page.evaluate(([moved, scrolled]) => {
      const panel = document.getElementById('start');
      const text = panel.querySelector('p');
      const r = text.getBoundingClientRect();
      const at = (type, dy) => text.dispatchEvent(new PointerEvent(type, {
        bubbles: true, cancelable: true, isPrimary: true, pointerType: 'touch',
        clientX: r.left + 5, clientY: r.top + 5 + dy,
      }));
      at('pointerdown', 0);
      if (scrolled) panel.dispatchEvent(new Event('scroll'));
      at('pointerup', moved);
    }, [moved, scrolled]);
    await finger(120, false);
    await game.run(500);
    await finger(0, true);
    await game.run(500);
    assert.equal(await game.state(), null, 'a swipe started a game');
    await finger(0, false);
    await game.until(() => window.zirks.painted > 0, 'the game a tap started');
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('asks the browser to keep the storage once the first game is kept', async () => {
    const stub = () => {
      window.persistAsked = 0;
      navigator.storage.persisted = () => Promise.resolve(false);
      navigator.storage.persist = () => {
        window.persistAsked++;
        return Promise.resolve(true);
      };
    };
    const game = await open('', { firstFrame: false, initScript: stub });
    await game.press('Enter');
    await game.until(() => window.zirks.painted > 0, 'the first frame');
    assert.equal(await game.page.evaluate(() => window.persistAsked), 0, 'asked before any game was kept');
    for (let round = 0; round < 2; ++round) {
      await game.press('Escape');
      await game.until(() => window.zirks.ended, 'the end panel');
      await game.page.evaluate(() => window.zirks.kept());
      await game.live(() => window.persistAsked > 0, 'the browser asked');
      await game.run(600);
      await game.press('Enter');
      await game.until(() => !window.zirks.ended, 'the next game');
    }
    assert.equal(await game.page.evaluate(() => window.persistAsked), 1, 'asked once');
    await game.close();
  });
});
