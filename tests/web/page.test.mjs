// The browser edition in headless Chromium: what its canvas shows, how it takes keys, and
// that it stays in step with the simulator. The page's clock is Playwright's, stopped, so
// every step happens at a known moment whatever the machine's load.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { assertReplayedAsEnded, openGame, replayDownload, SiteDir, simulate } from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';
import { capsuleCells, Bottle, Height, pictureDifferences, toAttributes, Width } from './lib/screen.mjs';
import { startServer } from './lib/server.mjs';
import { siteSuite, skip } from './lib/suite.mjs';


const SimKey = { ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down', Space: 'Space', Escape: 'Esc' };

// The capsule cell pictures of `from` at `cells` laid at `to`'s cells in `attributes`.
function moveCapsule(attributes, fromCapsule, toCapsule, source) {
  const origin = (column, row) => [Bottle.left + (column - 1) * Bottle.cellWidth, Bottle.top + (row - 1) * Bottle.cellHeight];
  const from = capsuleCells(fromCapsule);
  const to = capsuleCells(toCapsule);
  for (const [column, row] of from) {
    const [x0, y0] = origin(column, row);
    for (let y = 0; y < Bottle.cellHeight; ++y)
      for (let x = 0; x < Bottle.cellWidth; ++x) attributes[(y0 + y) * Width + x0 + x] = 0;
  }
  from.forEach(([column, row], i) => {
    const [x0, y0] = origin(column, row);
    const [x1, y1] = origin(to[i][0], to[i][1]);
    for (let y = 0; y < Bottle.cellHeight; ++y)
      for (let x = 0; x < Bottle.cellWidth; ++x)
        attributes[(y1 + y) * Width + x1 + x] = source[(y0 + y) * Width + x0 + x];
  });
}

describe('the browser edition', { skip, timeout: 30 * 60 * 1000 }, () => {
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

  // Zirks are placed with a draw after a re-seed from the clock for each. At levels 1 and 7
  // the placing ends within the first clock step on both sides, so the page and zirks-sim
  // place the same zirks; at level 32 it takes zirks-sim's virtual clock past several steps,
  // and where the zirks fall depends on how each clock moved meanwhile.
  for (const [level, sameAsSimulator] of [[1, true], [7, true], [32, false]]) {
    const what = sameAsSimulator ? "the simulator's zirks, preview, frames, backdrop and panel" : 'as many zirks as the simulator';
    it(`starts level ${level} with ${what}`, async () => {
      const query = `?clock=12:00:00.00${level > 1 ? `&level=${level}` : ''}`;
      const game = await open(query);
      const reference = simulate({ clock: '12:00:00.00', level });
      const shot = await game.expectConsistent(font, `${query} at start`);
      assert.equal(shot.state.level, level);
      const fields = ['level', 'score', 'zirksLeft', 'zirkRows', 'fallSpeed'];
      if (sameAsSimulator) fields.push('next', 'colourGrid', 'linkGrid');
      for (const field of fields) {
        assert.deepEqual(shot.state[field], reference.state[field], `state field ${field}`);
      }
      const zirks = shot.state.colourGrid.flat().filter((value) => value < 0).length;
      assert.equal(zirks, shot.state.zirksLeft, 'the grid holds as many zirks as the panel says');
      if (sameAsSimulator) {
        const { capsule } = shot.state;
        for (const field of ['column', 'orientation', 'colourA', 'colourB']) {
          assert.equal(capsule[field], reference.state.capsule[field], `capsule ${field}`);
        }
        // The falling capsule may have dropped a row further by the time the canvas is read.
        const expected = Int8Array.from(reference.attributes);
        moveCapsule(expected, reference.state.capsule, capsule, reference.attributes);
        const { count, lines } = pictureDifferences(expected, shot.attributes);
        assert.equal(count, 0, `the canvas differs from zirks-sim --clock 12:00:00.00 --level ${level}:\n${lines.join('\n')}`);
      }
      await game.close();
    });
  }

  it('is a page of its own: titled, with its icon, the canvas focused, nothing fetched from elsewhere', async () => {
    const game = await open('?clock=12:00:00.00');
    const page = game.page;
    assert.equal(await page.title(), 'Zirks');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the canvas has the focus');
    const icon = await page.evaluate(async () => {
      const link = document.querySelector('link[rel~="icon"]');
      if (!link) return null;
      const response = await fetch(link.href);
      const bytes = new Uint8Array(await response.arrayBuffer());
      return { status: response.status, type: response.headers.get('content-type'), png: bytes[1] === 0x50 && bytes[2] === 0x4e };
    });
    assert.deepEqual(icon, { status: 200, type: 'image/png', png: true });
    // Focus moved away comes back with a click on the canvas, and the keys still steer.
    await page.keyboard.press('Tab');
    await page.locator('#screen').click();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await game.press('ArrowLeft');
    assert.equal((await game.state()).capsule.column, 3);
    await game.expectConsistent(font, 'after a click and Left');
    await game.close();
  });

  // The canvas fills the largest 4:3 box the window leaves above the legend, black around
  // it, and shows its pixels as blocks, not blurred.
  for (const [width, height] of [[1024, 768], [640, 900], [1600, 600]]) {
    it(`scales the canvas to a 4:3 box of sharp pixels in a ${width} x ${height} window`, async () => {
      const game = await open('?clock=12:00:00.00', { context: { viewport: { width, height } } });
      const shot = await game.expectConsistent(font, 'at start');
      const box = await game.page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        const legend = document.getElementById('legend').getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height, legendBottom: legend.bottom,
          scrollHeight: document.documentElement.scrollHeight, scrollWidth: document.documentElement.scrollWidth,
          background: getComputedStyle(document.body).backgroundColor };
      });
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `canvas is ${box.width} x ${box.height}`);
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width + 0.5, 'the canvas fits across');
      assert.ok(box.legendBottom <= height + 0.5, 'the legend fits below it');
      assert.ok(box.scrollHeight <= height && box.scrollWidth <= width, 'nothing to scroll');
      assert.ok(box.width >= width - 1 || box.legendBottom >= height - 60, 'the box is as large as fits');
      assert.equal(box.background, 'rgb(0, 0, 0)');
      // The middle of every shown pixel has the canvas pixel's colour.
      const picture = decodePng(await game.page.screenshot(), 'page screenshot');
      const shown = toAttributes(picture.rgba, picture.width * picture.height);
      let wrong = 0;
      const examples = [];
      for (let y = 0; y < Height; y += 3) {
        for (let x = 0; x < Width; x += 3) {
          const sx = Math.floor(box.x + ((x + 0.5) * box.width) / Width);
          const sy = Math.floor(box.y + ((y + 0.5) * box.height) / Height);
          const seen = shown[sy * picture.width + sx];
          if (seen !== shot.attributes[y * Width + x]) {
            if (++wrong <= 5) examples.push(`(${x}, ${y}) shows ${seen}, the canvas holds ${shot.attributes[y * Width + x]}`);
          }
        }
      }
      assert.equal(wrong, 0, examples.join('; '));
      await game.close();
    });
  }

  it('on a touch screen, shows buttons below the canvas that press the keys', async () => {
    const game = await open('?clock=12:00:00.00', { context: { hasTouch: true } });
    const touch = game.page.locator('#touch');
    assert.ok(await touch.isVisible(), 'the touch buttons show where the pointer is coarse');
    const start = (await game.state()).capsule;
    const tap = async (label) => {
      await game.page.getByRole('button', { name: label, exact: true }).tap();
      await game.run(20);
    };
    await tap('Left');
    await tap('Left');
    await tap('Right');
    await tap('Turn');
    const { capsule } = (await game.expectConsistent(font, 'after the touch buttons')).state;
    assert.equal(capsule.column, start.column - 1);
    assert.notEqual(capsule.orientation, start.orientation);
    await tap('One row');
    await game.until((row) => window.zirks.state().capsule.row > row, 'the row the button let it fall', {
      arg: capsule.row, stepMs: 10, seconds: 0.25 });
    // One tap arms the End button; the game ends at the second.
    await tap('End');
    assert.ok(!(await game.page.evaluate(() => window.zirks.ended)), 'one tap does not end the game');
    await tap('End');
    await game.until(() => window.zirks.ended, 'end panel after the End button tapped twice');
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('repeats a held arrow as the browser repeats the key', async () => {
    const game = await open('?clock=12:00:00.00');
    // A held key: one press, then the browser's repeats, then the release.
    for (let i = 0; i < 3; ++i) {
      await game.page.keyboard.down('ArrowLeft');
      await game.run(20);
    }
    await game.page.keyboard.up('ArrowLeft');
    await game.run(20);
    const shot = await game.expectConsistent(font, 'after Left held for two repeats');
    assert.equal(shot.state.capsule.column, 1);
    await game.close();
  });

  it('plays on across midnight', async () => {
    const game = await open('?clock=23:59:59.80');
    await game.until(() => window.zirks.state().clock < 1, 'the clock past midnight');
    const row = (await game.state()).capsule.row;
    // The fall goes on at its pace: three steps a second at level 1.
    await game.run(1000);
    const shot = await game.expectConsistent(font, 'a second after midnight');
    assert.ok(shot.state.capsule.row >= row + 2, `the capsule stayed at row ${shot.state.capsule.row}`);
    await game.close();
  });

  // A wrong parameter in the address is named on the page, and no game starts.
  const badAddresses = [
    ['?level=0', /level="0" is not a level \(a whole number from 1 to 32\)/],
    ['?level=33', /level="33" is not a level \(a whole number from 1 to 32\)/],
    ['?level=seven', /level="seven" is not a level/],
    ['?clock=24:00:00.00', /clock="24:00:00.00" is not a time of day/],
    ['?clock=12:00', /clock="12:00" is not a time of day/],
    ['?clock=<b>x</b>', /clock="<b>x<\/b>" is not a time of day/],
  ];
  for (const [query, message] of badAddresses) {
    it(`says what is wrong with ${query} and starts no game`, async () => {
      const context = await browser.newContext();
      const page = await context.newPage();
      const exceptions = [];
      page.on('pageerror', (error) => exceptions.push(error.message));
      await page.goto(new URL(query, server.url).href);
      const failure = page.locator('#failure');
      await failure.waitFor({ state: 'visible', timeout: 60000 });
      assert.match(await failure.innerText(), message);
      assert.equal(await page.evaluate(() => window.zirks.painted), 0, 'nothing painted');
      assert.equal(await page.locator('#failure b').count(), 0, 'the parameter is shown as text');
      assert.deepEqual(exceptions, []);
      await context.close();
    });
  }

  it('says so on the page when the program cannot be fetched', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'zirks-site-'));
    let broken;
    try {
      cpSync(SiteDir, dir, { recursive: true, filter: (path) => !path.endsWith('.wasm') });
      broken = await startServer(dir);
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(broken.url);
      const failure = page.locator('#failure');
      await failure.waitFor({ state: 'visible', timeout: 60000 });
      assert.match(await failure.innerText(), /Zirks cannot start\s+\S/);
      await context.close();
    } finally {
      if (broken) await broken.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('runs on the real clock: the capsule falls by itself and the page stays in step', async () => {
    const game = await open('?clock=12:00:00.00', { fakeClock: false });
    await game.waitFor(() => window.zirks.state().capsule.row >= 3, 'fall of two rows');
    // Pressing keys wakes the waiting game at once.
    await game.page.keyboard.press('ArrowLeft');
    await game.waitFor(() => window.zirks.state().capsule.column === 3, 'move to the left');
    await game.waitFor(() => window.zirks.painted > 1, 'second frame');
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  // Each key sequence, pressed 20 ms apart well inside the first fall step, leaves the
  // capsule where zirks-sim leaves it for the same keys.
  const moves = [
    ['one step left', ['ArrowLeft']],
    ['one step right', ['ArrowRight']],
    ['left to the wall and against it', ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft']],
    ['right to the wall and against it', Array(6).fill('ArrowRight')],
    ['a quarter turn', ['ArrowUp']],
    ['a full turn', Array(4).fill('ArrowUp')],
    ['turns and moves mixed', ['ArrowUp', 'ArrowRight', 'ArrowRight', 'ArrowUp', 'ArrowLeft', 'ArrowUp']],
    ['turning standing at the right wall', [...Array(4).fill('ArrowRight'), 'ArrowUp', 'ArrowRight', 'ArrowUp']],
  ];
  for (const [name, keys] of moves) {
    it(`moves the capsule as the simulator does: ${name}`, async () => {
      const game = await open('?clock=12:00:00.00');
      const simKeys = [];
      for (const [i, key] of keys.entries()) {
        await game.press(key);
        await game.expectConsistent(font, `after ${key} (key ${i + 1} of ${name})`);
        simKeys.push([(0.02 * (i + 1)).toFixed(2), SimKey[key]]);
      }
      const reference = simulate({ keys: simKeys, seconds: 0.02 * (keys.length + 1) });
      const { state } = await game.snapshot();
      assert.deepEqual(state.capsule, reference.state.capsule);
      await game.close();
    });
  }

  it('lets the capsule fall one row at Space, and drops it to the bottom at Down', async () => {
    const game = await open('?clock=12:00:00.00');
    // Wait for a fall step of its own, so that the next is a whole fall interval away.
    await game.until(() => window.zirks.state().capsule.row === 2, 'first fall step', { stepMs: 5 });
    // Each Space brings the next step forward at once, as zirks-sim does: within 20 ms of
    // the page's time, less than one clock step and far less than the third of a second
    // the next fall step of its own is away.
    for (let row = 3; row <= 5; ++row) {
      await game.page.keyboard.press('Space');
      await game.until((r) => window.zirks.state().capsule.row >= r, `fall to row ${row} at Space`, {
        arg: row, stepMs: 5, seconds: 0.02,
      });
      await game.run(20);
      const shot = await game.expectConsistent(font, `after Space to row ${row}`);
      assert.equal(shot.state.capsule.row, row, 'Space lets the capsule fall exactly one row');
    }
    const before = await game.state();
    await game.press('ArrowDown');
    await game.until(() => window.zirks.state().capsule.row === 1, 'a new capsule at the top');
    const shot = await game.expectConsistent(font, 'after Down');
    // The dropped capsule lies in the grid where zirks-sim drops it from the same column.
    const reference = simulate({ keys: [['0.02', 'Space'], ['0.04', 'Down']], seconds: 3 });
    assert.deepEqual(shot.state.colourGrid, reference.state.colourGrid);
    assert.deepEqual(shot.state.linkGrid, reference.state.linkGrid);
    assert.equal(shot.state.score, reference.state.score);
    assert.deepEqual(
      [shot.state.capsule.colourA, shot.state.capsule.colourB],
      [before.next.colourA, before.next.colourB],
      'the next capsule comes into play',
    );
    await game.close();
  });

  it('shows the end panel at Esc, and Play again (button or Enter) starts a new level-1 game', async () => {
    const game = await open('?clock=12:00:00.00');
    const panel = game.page.locator('#end');
    for (const how of ['button', 'Enter']) {
      await game.press('ArrowLeft');
      await game.press('Escape');
      await game.until(() => window.zirks.ended, 'end panel');
      assert.ok(await panel.isVisible(), 'the end panel shows');
      const text = await panel.innerText();
      assert.match(text, /Score 0\b/);
      assert.match(text, /Level 1\b/);
      const button = game.page.getByRole('button', { name: 'Play again' });
      assert.ok(await button.isVisible());
      // Keys other than Enter leave the panel where it is (and none counts in its first moment).
      await game.run(500);
      await game.press('ArrowRight');
      await game.press('x');
      assert.ok(await panel.isVisible(), 'the panel stays up until asked');
      if (how === 'button') await button.click();
      else await game.press('Enter');
      await game.until(() => !window.zirks.ended && window.zirks.state() !== null, 'a new game');
      await game.run(40);
      const shot = await game.expectConsistent(font, `after Play again (${how})`);
      assert.equal(shot.state.level, 1, 'the new game starts at level 1');
      assert.equal(shot.state.score, 0);
      assert.equal(shot.state.capsule.row, 1);
      assert.ok(!(await panel.isVisible()), 'the panel is gone');
      // The new game takes keys from the canvas at once.
      const column = shot.state.capsule.column;
      await game.press('ArrowLeft');
      assert.equal((await game.state()).capsule.column, column - 1);
    }
    await game.close();
  });

  it('saves the game just ended as a recording that zirks-sim replays to the same state', async () => {
    const game = await open('?clock=12:00:00.00');
    // A move, a turn and a drop, then a move of the next capsule and Esc.
    await game.press('ArrowLeft');
    await game.press('ArrowUp');
    await game.press('ArrowDown');
    await game.until(() => window.zirks.state().landed === false && window.zirks.state().capsule.row === 1 &&
      window.zirks.state().colourGrid.some((row) => row.some((cell) => cell !== 0)), 'the next capsule');
    await game.press('ArrowRight');
    await game.press('Escape');
    await game.until(() => window.zirks.ended, 'end panel');
    const ended = await game.state();
    const [download] = await Promise.all([
      game.page.waitForEvent('download'),
      game.page.getByRole('button', { name: 'Save recording' }).click(),
    ]);
    // Named by the day, the time and the score it ended with.
    assert.equal(download.suggestedFilename(), `zirks-2030-01-01-0800-score-${ended.score}.zrec`);
    assertReplayedAsEnded(await replayDownload(download), ended);
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('takes a flood of synthetic keys without losing the game, and its recording still replays', async () => {
    const game = await open('?clock=12:00:00.00');
    // 300,000 presses in rounds of 30, all at one moment of the page's clock, the game
    // running between rounds: each round fills the key buffer, and the game takes what it
    // can before the next.
    await game.page.evaluate(async () => {
      const keys = ['ArrowLeft', 'ArrowRight', 'ArrowUp'];
      for (let round = 0; round < 10000; ++round) {
        for (let i = 0; i < 30; ++i) {
          const key = keys[(round + i) % keys.length];
          window.dispatchEvent(new KeyboardEvent('keydown', { key, code: key, bubbles: true }));
        }
        for (let turn = 0; turn < 4; ++turn) await null;
      }
    });
    await game.run(2000);
    assert.equal(await game.page.evaluate(() => window.zirks.ended), false, 'the game goes on');
    await game.expectConsistent(font, 'after the flood');
    await game.press('Escape');
    await game.until(() => window.zirks.ended, 'end panel');
    const ended = await game.state();
    const [download] = await Promise.all([
      game.page.waitForEvent('download'),
      game.page.getByRole('button', { name: 'Save recording' }).click(),
    ]);
    assertReplayedAsEnded(await replayDownload(download), ended);
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('ignores keys the game does not use, and never scrolls the page', async () => {
    const game = await open('?clock=12:00:00.00');
    const start = await game.expectConsistent(font, 'at start');
    const strip = ({ ms, clock, ...rest }) => rest;
    for (const key of ['a', 'Q', '5', 'Tab', 'Enter', 'Backspace', 'PageDown', 'End', 'Home', 'F1', 'Shift', 'Control', 'Alt+x', 'Insert', 'Delete', '~']) {
      // Ten ms of the page's time each, so that all of them come before the first fall
      // step, a third of a second after the start.
      await game.press(key, 10);
      const shot = await game.expectConsistent(font, `after ${key}`);
      assert.deepEqual(strip(shot.state), strip(start.state), `${key} changed the game`);
    }
    // Arrows and Space move only the capsule, never the page.
    await game.press('Space', 60);
    await game.press('ArrowDown');
    const scroll = await game.page.evaluate(() => [window.scrollX, window.scrollY, document.scrollingElement.scrollTop]);
    assert.deepEqual(scroll, [0, 0, 0]);
    await game.page.keyboard.press('ArrowRight');
    await game.run(40);
    await game.expectConsistent(font, 'after the unused keys and a drop');
    await game.close();
  });

  it('plays a demo that clears a level', async () => {
    const game = await open('?clock=12:00:00.00&demo');
    // Flashes and falls take a few clock steps; the picture may trail the state meanwhile.
    const settle = { settleMs: 2000 };
    let checks = 0;
    let last = -Infinity;
    for (let ran = 0; ; ran += 250) {
      const state = await game.state();
      if (state.level >= 2) break;
      assert.ok(ran < 20 * 60 * 1000, `level ${state.level} still not cleared after ${ran / 1000} s of the page's time`);
      // While the level is in play, the picture keeps up with the state.
      if (state.zirksLeft > 0 && state.ms - last >= 3000) {
        await game.expectConsistent(font, `demo at ${state.ms} ms`, settle);
        last = state.ms;
        ++checks;
      }
      await game.run(250);
    }
    const shot = await game.expectConsistent(font, 'demo in level 2', settle);
    assert.equal(shot.state.level, 2);
    assert.ok(checks > 0);
    // Any key ends the demo.
    await game.press('x');
    await game.until(() => window.zirks.ended, 'end of the demo');
    assert.deepEqual(game.errors, []);
    await game.close();
  });

});
