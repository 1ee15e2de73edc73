// The page's colour signs: with the setting on, each piece on the canvas wears its colour's
// sign, and nothing else changes: not the rest of the picture, not the game, not its
// recording. Two pages play the same game at the same moments of their stopped clocks,
// one with the signs and one without.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { openGame } from './lib/harness.mjs';
import { Bottle, capsuleCells, Preview, Width } from './lib/screen.mjs';
import { siteSuite, skip } from './lib/suite.mjs';

const SignsOn = () => window.localStorage.setItem('zirks.settings', JSON.stringify({ 'colour-signs': true }));

// The canvas's RGBA pixels, read from a copy so the page's own canvas stays as it is.
async function canvasPixels(game) {
  const text = await game.page.evaluate(() => {
    const screen = document.getElementById('screen');
    const copy = document.createElement('canvas');
    copy.width = screen.width;
    copy.height = screen.height;
    const context = copy.getContext('2d', { willReadFrequently: true });
    context.drawImage(screen, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(binary);
  });
  return Buffer.from(text, 'base64');
}

// The top-left pixel of every cell that holds a piece: the bottle's from the state's grid
// and the falling capsule, and the next capsule's two halves.
function pieceCells(state) {
  const cells = [];
  const at = (column, row) => [Bottle.left + (column - 1) * Bottle.cellWidth, Bottle.top + (row - 1) * Bottle.cellHeight];
  state.colourGrid.forEach((line, row) => line.forEach((value, column) => {
    if (value !== 0) cells.push(at(column + 1, row + 1));
  }));
  for (const [column, row] of capsuleCells(state.capsule)) cells.push(at(column, row));
  cells.push([Preview.x, Preview.y], [Preview.x + Bottle.cellWidth, Preview.y]);
  return cells;
}

// The pixels where two canvases differ, as [x, y, colour of b] triples.
function differences(a, b) {
  const found = [];
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) {
      found.push([(i / 4) % Width, Math.floor(i / 4 / Width), (b[i] << 16) | (b[i + 1] << 8) | b[i + 2]]);
    }
  }
  return found;
}

describe('colour signs on the page', { skip, timeout: 10 * 60 * 1000 }, () => {
  let server;
  let browser;
  const pages = [];
  siteSuite({ pages, ready: (up) => ({ server, browser } = up) });

  async function play(options) {
    const game = await openGame(browser, server.url, '?clock=12:00:00.00', options);
    pages.push(game);
    // A capsule dropped to the bottom, the next one on its way.
    await game.press('ArrowLeft');
    await game.press('ArrowDown');
    await game.run(3000);
    const state = await game.state();
    const pixels = await canvasPixels(game);
    await game.press('Escape');
    await game.until(() => window.zirks.ended, 'the end panel');
    const recording = Buffer.from(await game.page.evaluate(() => Array.from(window.zirks.recording())));
    return { game, state, pixels, recording, last: await canvasPixels(game) };
  }

  it('marks every piece, changes no other pixel, and records the same game', async () => {
    const plain = await play();
    const marked = await play({ initScript: SignsOn });
    assert.deepEqual(marked.state, plain.state, 'the game is the same with the signs');
    assert.ok(plain.recording.length > 0);
    assert.ok(marked.recording.equals(plain.recording), 'the recording with the signs is byte for byte the one without');

    const cells = pieceCells(plain.state);
    const changed = differences(plain.pixels, marked.pixels);
    const inSign = ([x, y]) => cells.some(([cx, cy]) => x >= cx + 4 && x < cx + 9 && y >= cy + 2 && y < cy + 7);
    const stray = changed.filter((pixel) => !inSign(pixel) || (pixel[2] !== 0xffffff && pixel[2] !== 0));
    assert.deepEqual(stray.slice(0, 10), [], 'only the signs\' pixels change, to white or black');
    for (const [cx, cy] of cells) {
      const mine = changed.filter(([x, y]) => x >= cx && x < cx + Bottle.cellWidth && y >= cy && y < cy + Bottle.cellHeight);
      assert.ok(mine.length >= 9, `the piece at ${cx},${cy} has its sign (${mine.length} pixels changed)`);
    }
  });

  it('the Settings checkbox puts the signs on the canvas at once and keeps the choice', async () => {
    const plain = await play();
    const marked = await play({ initScript: SignsOn });
    const page = plain.game.page;
    const before = plain.last;
    assert.ok(differences(before, marked.last).length > 0, 'the last pictures differ by the signs');
    await page.locator('#settings-open').click();
    assert.equal(await page.locator('#set-colour-signs').isChecked(), false, 'off by default');
    await page.locator('#set-colour-signs').check();
    await plain.game.run(100);
    const after = await canvasPixels(plain.game);
    assert.deepEqual(differences(after, marked.last).slice(0, 10), [], 'the canvas shows the signs the other page shows');
    const kept = await page.evaluate(() => JSON.parse(window.localStorage.getItem('zirks.settings')));
    assert.equal(kept['colour-signs'], true);
    await page.locator('#set-colour-signs').uncheck();
    await plain.game.run(100);
    assert.deepEqual(differences(await canvasPixels(plain.game), before).slice(0, 10), [], 'unchecked, the signs go');
  });
});
