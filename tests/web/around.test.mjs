// The page around the game in headless Chromium: full screen, the end panel's keys, pausing
// when the page loses the focus, the demo's end, and the address parameters. The page's clock
// is Playwright's, stopped, so every step happens at a known moment; it stays still while
// the browser does what takes it its own time (full screen, a worker, the storage).
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { openGame, replayDownload, SiteDir, waitInPage } from './lib/harness.mjs';
import { readText } from './lib/screen.mjs';
import { startServer } from './lib/server.mjs';
import { siteSuite, skip } from './lib/suite.mjs';


describe('the page around the game', { skip, timeout: 30 * 60 * 1000 }, () => {
  let server;
  let browser;
  let font;
  const pages = [];
  siteSuite({ pages, ready: (up) => ({ server, browser, font } = up) });

  async function open(query, options) {
    const game = await openGame(browser, server.url, query, options);
    pages.push(game);
    return game;
  }

  const fullScreen = (game) => game.page.evaluate(() => {
    const element = document.fullscreenElement;
    return element ? { id: element.id, screen: element.contains(document.getElementById('screen')),
      touch: element.contains(document.getElementById('touch')) } : null;
  });

  it('takes the picture and the touch buttons to full screen together, and they still steer', async () => {
    const game = await open('?clock=12:00:00.00', { context: { hasTouch: true } });
    await game.page.getByRole('button', { name: 'Full screen' }).tap();
    await game.waitFor(() => document.fullscreenElement !== null, 'full screen');
    assert.deepEqual(await fullScreen(game), { id: 'game', screen: true, touch: true });
    await game.waitFor(() => document.getElementById('fullscreen').textContent === 'Leave full screen', 'the button to say what it does now');
    const column = (await game.state()).capsule.column;
    await game.page.getByRole('button', { name: 'Left', exact: true }).tap();
    await game.run(20);
    const shot = await game.expectConsistent(font, 'after Left in full screen');
    assert.equal(shot.state.capsule.column, column - 1);
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('presses the Full screen button at Enter, but the game keeps Space, and Tab leaves the focus with the game', async () => {
    const game = await open('?clock=12:00:00.00');
    const start = await game.state();
    const button = game.page.locator('#fullscreen');
    // The browser takes the page to full screen in its own time; the game's stays still
    // meanwhile, so the capsule is where it started until the picture is checked.
    await button.focus();
    await game.page.keyboard.press('Enter');
    await game.waitFor(() => document.fullscreenElement !== null, 'full screen on at Enter');
    // Well within the first fall step: Enter did not move the capsule.
    let shot = await game.expectConsistent(font, 'after Enter on the Full screen button');
    assert.deepEqual(shot.state.capsule, start.capsule);
    assert.equal(await game.page.evaluate(() => document.activeElement.id), 'screen', 'the game has the focus again');
    // Tab during play leaves the focus where it is, and Space is the game's.
    await game.press('Tab');
    assert.equal(await game.page.evaluate(() => document.activeElement.id), 'screen', 'Tab kept the focus with the game');
    await button.focus();
    await game.press('Space');
    shot = await game.expectConsistent(font, 'after Space with the Full screen button focused');
    assert.equal(shot.state.capsule.row, start.capsule.row + 1, 'Space let the capsule fall one row');
    assert.ok(await game.page.evaluate(() => document.fullscreenElement !== null), 'still full screen');
    assert.equal(await game.page.evaluate(() => document.activeElement.id), 'screen');
    await game.close();
  });

  // What a key does on the end panel, by where the focus is.
  const endKeys = [
    ['Enter on Save recording saves it', 'save', 'Enter', 'saved'],
    ['Space on Save recording saves it', 'save', 'Space', 'saved'],
    ['Space on Play again plays again', 'again', 'Space', 'played'],
    ['Enter with no button focused plays again', null, 'Enter', 'played'],
  ];
  for (const [name, focus, key, outcome] of endKeys) {
    it(`on the end panel: ${name}`, async () => {
      const game = await open('?clock=12:00:00.00');
      await game.press('Escape');
      await game.until(() => window.zirks.ended, 'end panel');
      await game.run(500);
      if (focus) await game.page.locator(`#${focus}`).focus();
      else await game.page.evaluate(() => document.activeElement.blur());
      const downloads = [];
      game.page.on('download', (download) => downloads.push(download.suggestedFilename()));
      if (outcome === 'saved') {
        const [download] = await Promise.all([game.page.waitForEvent('download', { timeout: 60000 }), game.press(key)]);
        // Named by when it was played and its score.
        assert.match(download.suggestedFilename(), /^zirks-2030-01-01-0800-score-0\.zrec$/);
        await game.run(40);
        assert.ok(await game.page.evaluate(() => window.zirks.ended), 'the panel stays');
      } else {
        await game.press(key);
        await game.until(() => !window.zirks.ended && window.zirks.state() !== null, 'a new game');
        assert.deepEqual(downloads, []);
        await game.run(40);
        const shot = await game.expectConsistent(font, `after ${name}`);
        assert.equal(shot.state.capsule.row, 1, 'the key did nothing in the new game');
      }
      await game.close();
    });
  }

  it('pauses when the page loses the focus, says PAUSED, and goes on at a key', async () => {
    const game = await open('?clock=12:00:00.00');
    await game.page.evaluate(() => window.dispatchEvent(new Event('blur')));
    const paused = await game.state();
    await game.run(2000);
    const shot = await game.snapshot();
    assert.equal(readText(shot.attributes, font, 12, 18, 6), 'PAUSED');
    assert.equal(shot.state.capsule.row, paused.capsule.row, 'the capsule stays while paused');
    // The key that ends the pause does nothing else.
    await game.press('ArrowLeft');
    await game.run(40);
    const going = await game.expectConsistent(font, 'after the pause');
    assert.equal(going.state.capsule.column, paused.capsule.column);
    await game.until((row) => window.zirks.state().capsule.row > row, 'the next fall step', { arg: paused.capsule.row });
    await game.close();
  });

  it('ends the demo with no score of its own', async () => {
    const game = await open('?clock=12:00:00.00&demo');
    await game.run(3000);
    await game.press('x');
    await game.until(() => window.zirks.ended, 'end of the demo');
    const text = await game.page.locator('#end').innerText();
    assert.match(text, /The demo is over/);
    assert.doesNotMatch(text, /Score|Game over/);
    await game.close();
  });

  // The first visit: nothing falls until the visitor starts, by any of these.
  const starts = [
    ['a move', (game) => game.press('ArrowLeft')],
    ['Space', (game) => game.press('Space')],
    ['Enter', (game) => game.press('Enter')],
    ['the Play button', (game) => game.page.getByRole('button', { name: 'Play' }).click()],
    ['a tap', (game) => game.page.locator('#start').tap({ position: { x: 5, y: 5 } })],
  ];
  for (const [name, start] of starts) {
    it(`waits on the start panel until ${name} starts the game`, async () => {
      const game = await open('', { firstFrame: false, context: { hasTouch: name === 'a tap' } });
      const panel = game.page.locator('#start');
      assert.ok(await panel.isVisible(), 'the start panel shows');
      assert.match(await panel.innerText(), /four of a colour line up in a row or a column/);
      // Keys that are not the game's start nothing: Esc, the system's and the browser's own.
      for (const key of ['Escape', 'PrintScreen', 'MediaPlayPause', 'AudioVolumeUp', 'ContextMenu', 'x', 'Tab']) {
        await game.press(key);
      }
      await game.run(2000);
      assert.equal(await game.state(), null, 'no game yet');
      assert.equal(await game.page.evaluate(() => window.zirks.painted), 0);
      assert.ok(await panel.isVisible(), 'the start panel stays');
      await game.page.locator('#screen').focus();
      await start(game);
      await game.until(() => window.zirks.painted > 0, 'the first frame');
      assert.ok(!(await panel.isVisible()), 'the panel is gone');
      await game.run(40);
      const shot = await game.expectConsistent(font, `started by ${name}`);
      assert.equal(shot.state.level, 1);
      assert.equal(shot.state.capsule.row, 1, 'the key that started the game did nothing in it');
      await game.close();
    });
  }

  it('shows the controls of the device in use on the start panel', async () => {
    for (const hasTouch of [false, true]) {
      const game = await open('', { firstFrame: false, context: { hasTouch } });
      const text = await game.page.locator('#start').innerText();
      if (hasTouch) {
        assert.match(text, /tapped twice/);
        assert.doesNotMatch(text, /Esc|Space/);
      } else {
        assert.match(text, /Space one row/);
        assert.doesNotMatch(text, /tap/);
      }
      await game.close();
    }
  });

  it('remembers the starting level chosen on the start panel for the next visit', async () => {
    const context = await browser.newContext();
    try {
      const first = await openGame(browser, server.url, '', { firstFrame: false, reuse: context });
      await first.page.locator('#start-level').selectOption('7');
      await first.page.getByRole('button', { name: 'Play' }).click();
      await first.until(() => window.zirks.painted > 0, 'the first frame');
      assert.equal((await first.state()).level, 7);
      await first.close();
      const second = await openGame(browser, server.url, '', { firstFrame: false, reuse: context });
      assert.equal(await second.page.locator('#start-level').inputValue(), '7');
      await second.press('Enter');
      await second.until(() => window.zirks.painted > 0, 'the first frame');
      await second.run(40);
      const shot = await second.expectConsistent(font, 'the second visit');
      assert.equal(shot.state.level, 7);
      // ?level chooses for this visit only.
      const third = await openGame(browser, server.url, '?level=3', { firstFrame: false, reuse: context });
      assert.equal(await third.page.locator('#start-level').inputValue(), '3');
      await second.close();
      await third.close();
    } finally {
      await context.close();
    }
  });

  it('plays on when the browser keeps nothing, and says so once', async () => {
    const refuse = () => {
      const no = () => { throw new DOMException('refused', 'SecurityError'); };
      Storage.prototype.getItem = no;
      Storage.prototype.setItem = no;
      IDBFactory.prototype.open = no;
    };
    const game = await open('', { firstFrame: false, initScript: refuse });
    const notice = game.page.locator('#unkept');
    assert.ok(await notice.isVisible(), 'the page says nothing can be kept');
    await game.page.locator('#start-level').selectOption('2');
    await game.press('Enter');
    await game.until(() => window.zirks.painted > 0, 'the first frame');
    await game.run(40);
    const shot = await game.expectConsistent(font, 'a game with nothing kept');
    assert.equal(shot.state.level, 2);
    // The game ends, keeps nothing, and the next one plays.
    await game.press('Escape');
    await game.until(() => window.zirks.ended, 'end panel');
    await game.page.evaluate(() => window.zirks.kept());
    // This visit's games are shown all the same, as the notice promises.
    assert.deepEqual(await tableRows(game), [{ cells: ['1', '0', '2', 'Ended with Esc', '2'], marked: true }]);
    await game.run(500);
    await game.press('Enter');
    await game.until(() => !window.zirks.ended && window.zirks.state() !== null, 'the next game');
    await game.run(40);
    await game.expectConsistent(font, 'the next game with nothing kept');
    await endGame(game);
    assert.deepEqual((await tableRows(game)).map((row) => row.marked), [false, true]);
    // A game kept for this visit only is still saved from the table.
    const [download] = await Promise.all([
      game.page.waitForEvent('download', { timeout: 60000 }),
      game.page.getByRole('button', { name: 'Save kept game 1' }).click(),
    ]);
    assert.match(download.suggestedFilename(), /^zirks-2030-01-01-\d{4}-score-0\.zrec$/);
    assert.equal((await replayDownload(download)).level, 2);
    assert.equal(await game.page.locator('#unkept').count(), 1);
    // The notice covers nothing of the picture, and closes.
    const [noticeBox, canvasBox] = [await notice.boundingBox(), await game.page.locator('#screen').boundingBox()];
    assert.ok(noticeBox.y + noticeBox.height <= canvasBox.y || canvasBox.y + canvasBox.height <= noticeBox.y,
      `the notice (${JSON.stringify(noticeBox)}) is over the picture (${JSON.stringify(canvasBox)})`);
    await game.page.getByRole('button', { name: 'Close this notice' }).click();
    assert.ok(!(await notice.isVisible()), 'the notice is closed');
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('pauses at P, says how to go on, and goes on at a key', async () => {
    const game = await open('?clock=12:00:00.00');
    const notice = game.page.locator('#paused');
    assert.ok(!(await notice.isVisible()));
    await game.press('p');
    const paused = await game.state();
    await game.run(2000);
    const shot = await game.snapshot();
    assert.equal(readText(shot.attributes, font, 12, 18, 6), 'PAUSED');
    assert.equal(shot.state.capsule.row, paused.capsule.row);
    assert.match(await notice.innerText(), /press a key to go on/);
    await game.press('x');
    assert.ok(!(await notice.isVisible()), 'the notice goes with the pause');
    await game.until((row) => window.zirks.state().capsule.row > row, 'the next fall step', { arg: paused.capsule.row });
    await game.expectConsistent(font, 'after the pause');
    await game.close();
  });

  it('pauses at the touch Pause button and goes on at a tap on the picture', async () => {
    const game = await open('?clock=12:00:00.00', { context: { hasTouch: true } });
    await game.page.getByRole('button', { name: 'Pause', exact: true }).tap();
    await game.run(20);
    const paused = await game.state();
    await game.run(2000);
    const shot = await game.snapshot();
    assert.equal(readText(shot.attributes, font, 12, 18, 6), 'PAUSED');
    assert.equal(shot.state.capsule.row, paused.capsule.row);
    assert.match(await game.page.locator('#paused').innerText(), /tap the picture to go on/);
    await game.page.locator('#screen').tap();
    await game.until((row) => window.zirks.state().capsule.row > row, 'the next fall step', { arg: paused.capsule.row });
    const going = await game.expectConsistent(font, 'after the tap');
    assert.equal(going.state.capsule.column, paused.capsule.column);
    await game.close();
  });

  it('takes a tap on the picture as a key: it ends the demo', async () => {
    const game = await open('?clock=12:00:00.00&demo', { context: { hasTouch: true } });
    await game.run(1000);
    await game.page.locator('#screen').tap();
    await game.until(() => window.zirks.ended, 'the end of the demo');
    await game.close();
  });

  // What this browser keeps for the page: the best games' table text and its recordings.
  const kept = (game) => game.page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('zirks', 1);
    request.onsuccess = () => {
      const db = request.result;
      const transaction = db.transaction(['table', 'recordings']);
      const table = transaction.objectStore('table').get('best');
      const names = transaction.objectStore('recordings').getAllKeys();
      transaction.oncomplete = () => {
        db.close();
        resolve({ table: table.result || '', recordings: names.result });
      };
    };
    request.onerror = () => reject(request.error);
  }));
  const endGame = async (game) => {
    await game.press('Escape');
    await game.until(() => window.zirks.ended, 'end panel');
    await game.page.evaluate(() => window.zirks.kept());
  };
  const tableRows = (game) => game.page.locator('#best tbody tr').evaluateAll((rows) =>
    rows.map((row) => ({ cells: [...row.cells].slice(0, 5).map((cell) => cell.textContent), marked: row.className === 'this' })));

  it('keeps the best games with their recordings between visits, this game marked, the demo not kept', async () => {
    const context = await browser.newContext();
    try {
      const first = await openGame(browser, server.url, '?clock=12:00:00.00', { reuse: context });
      await endGame(first);
      assert.deepEqual(await tableRows(first), [{ cells: ['1', '0', '1', 'Ended with Esc', '1'], marked: true }]);
      assert.deepEqual(await first.page.locator('#best thead th').allTextContents(),
        ['#', 'Score', 'Level', 'How it ended', 'First level', 'Date', '']);
      await first.run(500);
      await first.press('Enter');
      await first.until(() => !window.zirks.ended, 'the next game');
      await endGame(first);
      // A new game goes below earlier ones of the same score.
      assert.deepEqual((await tableRows(first)).map((row) => row.marked), [false, true]);
      await first.close();

      // The demo keeps nothing.
      const demo = await openGame(browser, server.url, '?clock=12:00:00.00&demo', { reuse: context });
      const before = await kept(demo);
      await demo.press('x');
      await demo.until(() => window.zirks.ended, 'the end of the demo');
      await demo.page.evaluate(() => window.zirks.kept());
      assert.ok(!(await demo.page.locator('#best').isVisible()), 'no table after the demo');
      assert.deepEqual(await kept(demo), before);
      await demo.close();

      // The next visit finds both, and each line names its own recording.
      const second = await openGame(browser, server.url, '?clock=12:00:00.00&level=4', { reuse: context });
      await endGame(second);
      const rows = await tableRows(second);
      assert.equal(rows.length, 3);
      assert.deepEqual(rows[2], { cells: ['3', '0', '4', 'Ended with Esc', '4'], marked: true });
      const store = await kept(second);
      const named = store.table.split('\n').filter((line) => /^\d/.test(line)).map((line) => line.split(' ')[5]);
      assert.equal(new Set(named).size, 3, 'three recordings, one a line');
      assert.deepEqual([...store.recordings].sort(), [...named].sort());
      // A kept game's recording is saved from the table and replays in zirks-sim.
      const [download] = await Promise.all([
        second.page.waitForEvent('download', { timeout: 60000 }),
        second.page.getByRole('button', { name: 'Save kept game 3' }).click(),
      ]);
      assert.match(download.suggestedFilename(), /^zirks-2030-01-01-0800-score-0\.zrec$/);
      const state = await replayDownload(download);
      assert.equal(state.level, 4);
      assert.equal(state.score, 0);
      assert.deepEqual(second.errors, []);
      await second.close();
    } finally {
      await context.close();
    }
  });

  it('reads a damaged table defensively and keeps its good lines', async () => {
    const damage = () => {
      const request = indexedDB.open('zirks', 1);
      request.onupgradeneeded = () => {
        request.result.createObjectStore('table');
        request.result.createObjectStore('recordings');
      };
      // Settled once the damage is written.
      return new Promise((resolve, reject) => {
        request.onsuccess = () => {
          const db = request.result;
          const transaction = db.transaction('table', 'readwrite');
          transaction.objectStore('table').put('junk \u0000\u001b[2J\n500 3 blocked 1 2030-01-01T08:00:00\n12 x\n', 'best');
          transaction.oncomplete = () => {
            db.close();
            resolve();
          };
          transaction.onerror = () => reject(transaction.error);
        };
        request.onerror = () => reject(request.error);
      });
    };
    const context = await browser.newContext();
    try {
      // The damage is done on a page of the site before the game's page opens.
      const setup = await context.newPage();
      await setup.goto(new URL('icon.png', server.url).href);
      await setup.evaluate(damage);
      await setup.close();
      const game = await openGame(browser, server.url, '?clock=12:00:00.00', { reuse: context });
      await endGame(game);
      assert.deepEqual(await tableRows(game), [
        { cells: ['1', '500', '3', 'Bottle full', '1'], marked: false },
        { cells: ['2', '0', '1', 'Ended with Esc', '1'], marked: true },
      ]);
      assert.ok(!(await game.page.locator('#unkept').isVisible()));
      assert.deepEqual(game.errors, []);
      await game.close();
    } finally {
      await context.close();
    }
  });

  it('keeps the settings from its panel: pause on focus loss, extra keys, the picture, the starting level', async () => {
    const context = await browser.newContext();
    try {
      const first = await openGame(browser, server.url, '?clock=12:00:00.00', { reuse: context });
      await first.page.getByRole('button', { name: 'Settings' }).click();
      await first.page.locator('#set-pause-on-focus-loss').uncheck();
      await first.page.locator('#set-left').fill('a, Keypad 4, nokey');
      await first.page.locator('#set-left').press('Tab');
      assert.match(await first.page.locator('#set-problem').innerText(), /left = "nokey"/);
      await first.page.locator('#set-picture').selectOption('whole');
      await first.page.locator('#set-level').selectOption('5');
      await first.page.getByRole('button', { name: 'Done' }).click();
      await first.close();

      const second = await openGame(browser, server.url, '?clock=12:00:00.00', { reuse: context });
      // The picture in whole steps of 320 x 240.
      const size = await second.page.locator('#screen').evaluate((canvas) => [canvas.clientWidth, canvas.clientHeight]);
      assert.equal(size[0] % 320, 0, `canvas width ${size[0]}`);
      assert.equal(size[1], (size[0] / 320) * 240);
      // Losing the focus no longer pauses.
      await second.page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await second.run(40);
      assert.ok(!(await second.page.locator('#paused').isVisible()), 'no pause');
      // The extra keys move left as Left does.
      const column = (await second.state()).capsule.column;
      await second.press('a');
      await second.press('Numpad4');
      const shot = await second.expectConsistent(font, 'after the extra keys');
      assert.equal(shot.state.capsule.column, column - 2);
      await second.close();

      // The starting level kept is the start panel's.
      const third = await openGame(browser, server.url, '', { firstFrame: false, reuse: context });
      assert.equal(await third.page.locator('#start-level').inputValue(), '5');
      await third.close();
    } finally {
      await context.close();
    }
  });

  // A phone in both orientations and a tablet: every button within the screen, at least
  // 48 x 48 CSS pixels, apart from the picture and from each other; nothing scrolls.
  for (const [name, width, height] of [['a phone upright', 390, 844], ['a phone on its side', 844, 390], ['a tablet', 820, 1180]]) {
    it(`lays the touch buttons out for thumbs on ${name}`, async () => {
      const game = await open('?clock=12:00:00.00', { context: { viewport: { width, height }, hasTouch: true, isMobile: true } });
      const layout = await game.page.evaluate(() => {
        const box = (element) => { const r = element.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
        return {
          picture: box(document.getElementById('screen')),
          buttons: [...document.querySelectorAll('#touch button, #legend button')].filter((b) => !b.hidden).map((b) => ({ name: b.getAttribute('aria-label') || b.textContent, ...box(b) })),
          scroll: [document.scrollingElement.scrollWidth - innerWidth, document.scrollingElement.scrollHeight - innerHeight],
          touchAction: getComputedStyle(document.getElementById('screen')).touchAction,
        };
      });
      const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      for (const button of layout.buttons) {
        assert.ok(button.right - button.left >= 48 && button.bottom - button.top >= 48, `${button.name} is ${button.right - button.left} x ${button.bottom - button.top}`);
        assert.ok(button.left >= 0 && button.top >= 0 && button.right <= width && button.bottom <= height, `${button.name} is off the screen`);
        assert.ok(apart(button, layout.picture), `${button.name} covers the picture`);
        for (const other of layout.buttons) if (other !== button) assert.ok(apart(button, other), `${button.name} overlaps ${other.name}`);
      }
      assert.deepEqual(layout.scroll, [0, 0]);
      assert.equal(layout.touchAction, 'none');
      await game.close();
    });
  }

  // A stand-in for the browser's gamepads, installed before the page loads: window.setPad
  // plugs in a pad holding `buttons` (standard layout numbers) with its stick at `x`, or
  // unplugs it (null).
  const padStandIn = () => {
    let pads = [];
    navigator.getGamepads = () => pads;
    window.setPad = (state) => {
      const was = pads.length;
      pads = state ? [{ connected: true, axes: [state.x || 0, 0],
        buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: (state.buttons || []).includes(i), value: 0 })) }] : [];
      if (!was && pads.length) window.dispatchEvent(new Event('gamepadconnected'));
      if (was && !pads.length) window.dispatchEvent(new Event('gamepaddisconnected'));
    };
  };
  const Pad = { A: 0, B: 1, X: 2, Back: 8, Start: 9, Left: 14, Right: 15 };

  it('steers with a gamepad as the window does, repeats a held stick, and takes pads plugged in and out', async () => {
    const game = await open('', { firstFrame: false, initScript: padStandIn });
    const pad = (state) => game.page.evaluate((s) => window.setPad(s), state);
    // Any button starts from the start panel.
    await pad({ buttons: [Pad.X] });
    await game.until(() => window.zirks.painted > 0, 'the first frame');
    await pad({});
    await game.run(40);
    const start = (await game.state()).capsule;
    // The D-pad moves once per press; A turns.
    await pad({ buttons: [Pad.Left] });
    await game.run(20);
    await pad({});
    await game.run(20);
    await pad({ buttons: [Pad.A] });
    await game.run(20);
    await pad({});
    await game.run(20);
    let shot = await game.expectConsistent(font, 'after D-pad left and A');
    assert.equal(shot.state.capsule.column, start.column - 1);
    assert.notEqual(shot.state.capsule.orientation, start.orientation);
    // The stick half way out to the right: a move, then repeats after 300 ms and every 60 ms.
    await pad({ x: 0.6 });
    await game.run(20);
    assert.equal((await game.state()).capsule.column, start.column, 'one move at once');
    await game.run(300);
    assert.equal((await game.state()).capsule.column, start.column + 1, 'the first repeat after the delay');
    await pad({});
    await game.run(20);
    // Start pauses; the next button goes on and does nothing else.
    await pad({ buttons: [Pad.Start] });
    await game.run(20);
    await pad({});
    await game.run(500);
    assert.ok(await game.page.locator('#paused').isVisible(), 'Start pauses');
    const paused = await game.state();
    await pad({ buttons: [Pad.B] });
    await game.run(20);
    await pad({});
    await game.run(20);
    assert.ok(!(await game.page.locator('#paused').isVisible()), 'a button goes on');
    // At most the one fall step that comes due on going on: B did not drop the capsule.
    assert.ok((await game.state()).capsule.row <= paused.capsule.row + 1, 'B did not drop the capsule');
    // Unplugged, then plugged in again: it steers again.
    await pad(null);
    await game.run(40);
    const column = (await game.state()).capsule.column;
    await pad({ buttons: [Pad.Right] });
    await game.run(20);
    await pad({});
    await game.run(20);
    shot = await game.expectConsistent(font, 'after a pad plugged in again');
    assert.equal(shot.state.capsule.column, column + 1);
    // Back ends the game; A in the end panel's first moment does nothing, A after it plays again.
    await pad({ buttons: [Pad.Back] });
    await game.until(() => window.zirks.ended, 'the end panel after Back');
    await pad({});
    await game.run(20);
    await pad({ buttons: [Pad.A] });
    await game.run(100);
    await pad({});
    await game.run(500);
    assert.ok(await game.page.evaluate(() => window.zirks.ended), 'A at once did not play again');
    await pad({ buttons: [Pad.A] });
    await game.until(() => !window.zirks.ended && window.zirks.state() !== null, 'a new game after A');
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('shows the bottle alone, larger, on a small upright screen when asked', async () => {
    const bottleBox = (game) => game.page.locator('#screen').evaluate((canvas) => {
      const r = canvas.getBoundingClientRect();
      const x = r.width / 320;
      const y = r.height / 200;
      return { left: r.left + 104 * x, right: r.left + 216 * x, top: r.top + 6 * y, bottom: r.top + 194 * y, width: 112 * x };
    });
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    try {
      // Upright, the picture leaves out the backdrop left of the bottle: the bottle comes
      // out larger than in the whole screen across the width, the bottle alone larger still.
      const whole = await openGame(browser, server.url, '?clock=12:00:00.00', { reuse: context });
      const before = await bottleBox(whole);
      const across = (390 * 112) / 320;
      assert.ok(before.width > across, `the bottle is ${before.width} px wide, ${across} in the whole screen`);
      await whole.page.evaluate(() => {
        localStorage.setItem('zirks.settings', JSON.stringify({ picture: 'bottle' }));
      });
      await whole.close();
      const game = await openGame(browser, server.url, '?clock=12:00:00.00', { reuse: context });
      const after = await bottleBox(game);
      const stage = await game.page.locator('#stage').evaluate((element) => element.getBoundingClientRect().toJSON());
      assert.ok(after.width > 2 * across && after.width > before.width, `the bottle is ${after.width} px wide, was ${before.width}`);
      assert.ok(after.left >= stage.left - 1 && after.right <= stage.right + 1 && after.top >= stage.top - 1 && after.bottom <= stage.bottom + 1, 'the whole bottle shows');
      await game.press('ArrowLeft');
      await game.expectConsistent(font, 'the bottle only, after Left');
      await game.close();
    } finally {
      await context.close();
    }
  });

  it('is installable: a manifest with the name, the colours and the capsule icon at 192 and 512 pixels', async () => {
    const game = await open('?clock=12:00:00.00');
    const manifest = await game.page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      const body = await (await fetch(link.href)).json();
      const icons = [];
      for (const icon of body.icons) {
        const picture = new Image();
        picture.src = new URL(icon.src, link.href).href;
        await picture.decode();
        icons.push([icon.sizes, picture.naturalWidth, picture.naturalHeight]);
      }
      return { ...body, icons };
    });
    assert.equal(manifest.name, 'Zirks');
    assert.equal(manifest.short_name, 'Zirks');
    assert.equal(manifest.display, 'standalone');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
    assert.deepEqual(manifest.icons, [['192x192', 192, 192], ['512x512', 512, 512], ['512x512', 512, 512]]);
    await game.close();
  });

  it('starts and plays with no network once loaded, and a new version of the site takes the place of the kept one', async () => {
    // A copy of the site, served on its own, so that a new version can be put in its place.
    const dir = mkdtempSync(join(tmpdir(), 'zirks-offline-'));
    cpSync(SiteDir, dir, { recursive: true });
    // Built a minute ago: the server tells the browser a file is unchanged when it was
    // modified within the same second, and the new version must not be taken for the old.
    const built = new Date(Date.now() - 60000);
    for (const name of readdirSync(dir)) utimesSync(join(dir, name), built, built);
    const own = await startServer(dir);
    const context = await browser.newContext();
    try {
      const first = await openGame(browser, own.url, '?clock=12:00:00.00', { reuse: context });
      await first.waitFor(() => navigator.serviceWorker.controller !== null, 'the worker to control the page');
      const [oldCache] = await first.page.evaluate(() => caches.keys());
      await first.close();

      await context.setOffline(true);
      const offline = await openGame(browser, own.url, '?clock=12:00:00.00', { reuse: context });
      await offline.press('ArrowLeft');
      const shot = await offline.expectConsistent(font, 'offline, after Left');
      assert.equal(shot.state.capsule.column, 3);
      await offline.press('Escape');
      await offline.until(() => window.zirks.ended, 'end panel offline');
      await offline.close();
      await context.setOffline(false);

      // The next version of the site: another cache name.
      const worker = join(dir, 'sw.js');
      writeFileSync(worker, readFileSync(worker, 'utf8').replace(/zirks-[0-9a-f]+/, 'zirks-0000000000000002'));
      const page = await context.newPage();
      await page.goto(own.url);
      await waitInPage(page, async () => (await caches.keys()).join() === 'zirks-0000000000000002', 'the new version to replace the kept one');
      // The old version's cache is gone.
      assert.notEqual(oldCache, 'zirks-0000000000000002');
      await page.close();
    } finally {
      await context.close();
      await own.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  // A wrong address is named on the page, and no game starts.
  const badAddresses = [
    ['?level=7%00xyz', /level="7\\x00xyz" is not a level \(a whole number from 1 to 32\)/],
    ['?clock=12:00:00.00%00junk', /clock="12:00:00.00\\x00junk" is not a time of day/],
    ['?level=7&level=8', /level is given twice/],
    ['?utm_source=%zz', /"utm_source=%zz" has a % that is not followed by two hexadecimal digits/],
    ['?fbclid=a%00b', /the parameter "fbclid" has a NUL in its value/],
  ];
  for (const [query, message] of badAddresses) {
    it(`says what is wrong with ${query} and starts no game`, async () => {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(new URL(query, server.url).href);
      const failure = page.locator('#failure');
      await failure.waitFor({ state: 'visible', timeout: 60000 });
      assert.match(await failure.innerText(), message);
      assert.equal(await page.evaluate(() => window.zirks.painted), 0, 'nothing painted');
      await context.close();
    });
  }

  // Links shared elsewhere gain parameters of their own: the page starts, naming them on
  // the console only.
  const sharedLinks = [
    ['?fbclid=IwAR3xYz_09-aB', ['fbclid'], '1'],
    ['?utm_source=news%20letter', ['utm_source'], '1'],
    ['?ref=home', ['ref'], '1'],
    ['?level=7&utm_medium=social', ['utm_medium'], '7'],
  ];
  for (const [query, names, level] of sharedLinks) {
    it(`starts from a shared link ${query}`, async () => {
      const listen = () => {
        window.saidOnConsole = [];
        for (const level of ['log', 'info', 'warn']) {
          const say = console[level];
          console[level] = (...words) => {
            window.saidOnConsole.push(words.join(' '));
            say.apply(console, words);
          };
        }
      };
      const game = await open(query, { firstFrame: false, initScript: listen });
      await game.until(() => !document.getElementById('start').hidden, 'the start panel');
      const said = await game.page.evaluate(() => window.saidOnConsole);
      assert.ok(!(await game.page.locator('#failure').isVisible()), 'no failure');
      assert.equal(await game.page.locator('#start-level').inputValue(), level);
      for (const name of names) {
        assert.ok(said.some((text) => text.includes(`"${name}"`)), `the console names ${name}: ${JSON.stringify(said)}`);
      }
      await game.press('Enter');
      await game.until(() => window.zirks.painted > 0, 'the first frame');
      await game.run(40);
      const shot = await game.expectConsistent(font, `the game of ${query}`);
      assert.equal(shot.state.level, Number(level));
      await game.close();
    });
  }
});
