// The page's layout on phones, tablets and desktop windows, upright and on their side: in
// every state a visitor meets, every control shows whole on the screen (scrolled to, on a
// panel taller than the screen), as large as a fingertip on a touch screen, clear of the
// picture, of the panels' texts and of each other, and nothing scrolls the page sideways.
// The page's clock is Playwright's, stopped; the layout is read back from the page.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { openGame } from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';
import { Height, toAttributes, Width } from './lib/screen.mjs';
import { siteSuite, skip } from './lib/suite.mjs';

// [width, height, touch]: phones upright and on their side, tablets, desktop windows.
const Sizes = [
  [320, 568, true], [360, 640, true], [375, 667, true], [390, 844, true], [412, 915, true],
  [568, 320, true], [640, 360, true], [844, 390, true], [820, 1180, true], [1180, 820, true],
  [1024, 500, false], [1280, 720, false],
];

// Nine kept games better than a game ended at once, which comes tenth and last.
const NineKept = Array.from({ length: 9 }, (_, i) =>
  `${9000 - 1000 * i} ${5 + i} blocked 1 2030-01-01T07:0${i}:00 kept-${i}.zrec\n`).join('');
function keepTable(text) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('zirks', 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore('table');
      request.result.createObjectStore('recordings');
    };
    request.onsuccess = () => {
      const db = request.result;
      const transaction = db.transaction('table', 'readwrite');
      transaction.objectStore('table').put(text, 'best');
      transaction.oncomplete = () => {
        db.close();
        resolve();
      };
      transaction.onerror = () => reject(transaction.error);
    };
    request.onerror = () => reject(request.error);
  });
}

// A score board's answers, as the page asks for them: a player, a token, the game taken
// in as game 7, counted, and ten rows with this game ninth; on the week's board the player
// is 40th, listed after the best ten with the rows around; the other names are as wide as
// names come.
const boardRow = (rank, mine) => ({
  rank, name: mine ? 'me' : 'W'.repeat(16 - String(rank).length) + rank, player: mine ? 1 : 100 + rank,
  score: mine ? 0 : 990000 - 1000 * rank, level: 32, game: mine ? 7 : 100 + rank,
});
const BoardRows = Array.from({ length: 10 }, (_, i) => boardRow(i + 1, i === 8));
const WeekRows = Array.from({ length: 10 }, (_, i) => boardRow(i + 1, false));
const WeekAround = Array.from({ length: 11 }, (_, i) => boardRow(35 + i, i === 5));
async function fakeBoard(context) {
  const json = (route, status, body) => route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
  await context.route('**/v1/**', (route) => {
    const { pathname } = new URL(route.request().url());
    if (pathname === '/v1/players') return json(route, 201, { name: 'me', player: 1, secret: 'secret' });
    if (pathname === '/v1/boards/all/tokens') return json(route, 201, { token: 'token', clock: '12:00:00.00', level: 1 });
    if (pathname === '/v1/games') return json(route, 202, { game: 7 });
    if (pathname === '/v1/games/7') return json(route, 200, { verdict: 'counted', score: 0, level: 1 });
    if (pathname === '/v1/boards/week') return json(route, 200, { rows: WeekRows, around: WeekAround });
    if (pathname.startsWith('/v1/boards/')) return json(route, 200, { rows: BoardRows, around: BoardRows });
    return json(route, 404, { error: 'no such thing' });
  });
}

// Everything wrong with the layout as it stands, in words; `marked` selects the rows that
// must be in view.
function layoutFaults({ touch, marked }) {
  const faults = [];
  const width = innerWidth;
  const height = innerHeight;
  const name = (element) => element.getAttribute('aria-label') || (element.id && /^(SELECT|INPUT)$/.test(element.tagName) && `#${element.id}`) || element.textContent.trim().replace(/\s+/g, ' ').slice(0, 30) || `#${element.id}`;
  const box = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  const cut = (a, b) => ({ left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) });
  const empty = (r) => r.right - r.left <= 0.5 || r.bottom - r.top <= 0.5;
  const inside = (a, b) => a.left >= b.left - 0.5 && a.top >= b.top - 0.5 && a.right <= b.right + 0.5 && a.bottom <= b.bottom + 0.5;
  const apart = (a, b) => a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
  const text = (r) => `${Math.round(r.left)},${Math.round(r.top)} to ${Math.round(r.right)},${Math.round(r.bottom)}`;
  // What of `element` can be seen: its box within the screen and every box that clips it.
  const seen = (element) => {
    let r = cut(box(element.getBoundingClientRect()), { left: 0, top: 0, right: width, bottom: height });
    for (let up = element.parentElement; up; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (style.overflowX !== 'visible' || style.overflowY !== 'visible') r = cut(r, box(up.getBoundingClientRect()));
    }
    return r;
  };
  const shown = (element) => element.checkVisibility({ visibilityProperty: true }) && !empty(element.getBoundingClientRect());

  const stage = document.getElementById('stage');
  const picture = cut(box(document.getElementById('screen').getBoundingClientRect()), box(stage.getBoundingClientRect()));
  const dialogs = [...document.querySelectorAll('.panel > div')].filter(shown).map((dialog) => ({ dialog, box: seen(dialog) }));
  const controls = [...document.querySelectorAll('button, select, input, a[href]')].filter(shown).map((element) => ({
    element, name: name(element), panel: element.closest('.panel'), box: seen(element),
  }));
  for (const control of controls) {
    const r = control.element.getBoundingClientRect();
    if (touch && (r.width < 44 - 0.01 || r.height < 44 - 0.01)) faults.push(`${control.name} is ${Math.round(r.width)} x ${Math.round(r.height)}, under 44 x 44 on a touch screen`);
    if (!control.panel) {
      if (!apart(control.box, picture)) faults.push(`${control.name} (${text(control.box)}) covers the picture (${text(picture)})`);
      for (const { dialog, box: d } of dialogs) {
        if (!apart(control.box, d)) faults.push(`${control.name} (${text(control.box)}) covers the panel "${name(dialog).slice(0, 20)}" (${text(d)})`);
      }
    }
    for (const other of controls) {
      if (other !== control && control.element.compareDocumentPosition(other.element) & Node.DOCUMENT_POSITION_FOLLOWING &&
          !empty(control.box) && !empty(other.box) && !apart(control.box, other.box)) {
        faults.push(`${control.name} (${text(control.box)}) overlaps ${other.name} (${text(other.box)})`);
      }
    }
  }
  // The marked row is in view as the page shows it, before anything else is scrolled to.
  for (const row of marked ? document.querySelectorAll(marked) : []) {
    const r = box(row.getBoundingClientRect());
    if (!inside(r, seen(row))) faults.push(`the marked row of ${row.closest('table').id} is at ${text(r)}, out of view`);
  }
  // Every control can be seen whole once scrolled to; the page and the picture stay put.
  for (const control of controls) {
    control.element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = box(control.element.getBoundingClientRect());
    const s = seen(control.element);
    if (!inside(r, s)) faults.push(`${control.name} is at ${text(r)}, cut to ${empty(s) ? 'nothing' : text(s)} in a ${width} x ${height} screen`);
    else {
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      if (!hit || !(control.element === hit || control.element.contains(hit) || hit.contains(control.element) && hit.tagName === 'LABEL')) {
        faults.push(`${control.name} is covered by ${hit ? `${hit.tagName.toLowerCase()}#${hit.id} "${name(hit).slice(0, 20)}"` : 'nothing'}`);
      }
    }
  }
  if (stage.scrollTop || stage.scrollLeft) faults.push(`the stage scrolled to ${stage.scrollLeft}, ${stage.scrollTop}, moving the picture`);
  const page = document.scrollingElement;
  if (page.scrollWidth > width || page.scrollLeft) faults.push(`the page is ${page.scrollWidth} px wide in a ${width} px screen`);
  for (const panel of document.querySelectorAll('.panel')) {
    if (shown(panel) && panel.scrollWidth > panel.clientWidth + 1) faults.push(`the panel #${panel.id} is ${panel.scrollWidth} px wide in ${panel.clientWidth} px: it scrolls sideways`);
  }
  for (const { dialog } of dialogs) {
    const r = dialog.getBoundingClientRect();
    if (r.left < -0.5 || r.right > width + 0.5) faults.push(`the panel "${name(dialog).slice(0, 20)}" runs from x ${Math.round(r.left)} to ${Math.round(r.right)}`);
  }
  return faults;
}

describe('the layout on every screen', { skip, timeout: 30 * 60 * 1000 }, () => {
  let server;
  let browser;
  let font;
  const pages = [];
  siteSuite({ pages, ready: (up) => ({ server, browser, font } = up) });

  // Upright on a phone the picture leaves out the backdrop left of the bottle (the game's
  // pixels from 101 across on show): the bottle and its panels take the whole width, and
  // every pixel on show is the canvas's.
  for (const [width, height] of [[390, 844], [320, 568]]) {
    it(`shows the bottle and its panels across a ${width} x ${height} phone upright, pixel for pixel`, async () => {
      const game = await openGame(browser, server.url, '?clock=12:00:00.00', { context: { viewport: { width, height }, hasTouch: true, isMobile: true } });
      pages.push(game);
      const shot = await game.expectConsistent(font, 'upright');
      const box = await game.page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON());
      const across = box.width / Width;
      assert.ok(Math.abs(box.left + 101 * across) < 1 && Math.abs(box.left + 317 * across - width) < 1,
        `the game's pixels 101 to 317 lie from ${box.left + 101 * across} to ${box.left + 317 * across} in ${width} px`);
      assert.ok(box.top >= 0 && box.bottom <= height, 'the picture fits down the screen');
      const picture = decodePng(await game.page.screenshot(), 'page screenshot');
      const shown = toAttributes(picture.rgba, picture.width * picture.height);
      const examples = [];
      let wrong = 0;
      for (let y = 0; y < Height; y += 3) {
        for (let x = 101; x < 317; x += 2) {
          const sx = Math.floor(box.left + (x + 0.5) * across);
          const sy = Math.floor(box.top + ((y + 0.5) * box.height) / Height);
          const seen = shown[sy * picture.width + sx];
          if (seen !== shot.attributes[y * Width + x] && ++wrong <= 5) examples.push(`(${x}, ${y}) shows ${seen}, the canvas holds ${shot.attributes[y * Width + x]}`);
        }
      }
      assert.equal(wrong, 0, examples.join('; '));
      await game.close();
    });
  }

  for (const [width, height, touch] of Sizes) {
    it(`keeps every control whole, in reach and apart at ${width} x ${height}${touch ? ' on a touch screen' : ''}`, async () => {
      const context = await browser.newContext({ viewport: { width, height }, hasTouch: touch, isMobile: touch });
      const faults = [];
      const check = async (game, state, marked = '') => {
        const found = await game.page.evaluate(layoutFaults, { touch, marked });
        faults.push(...found.map((fault) => `${state}: ${fault}`));
      };
      const click = (game, selector) => game.page.evaluate((selector) => document.querySelector(selector).click(), selector);
      try {
        await fakeBoard(context);
        const setup = await context.newPage();
        await setup.goto(new URL('icon.png', server.url).href);
        await setup.evaluate(keepTable, NineKept);
        await setup.close();

        const game = await openGame(browser, server.url, '', { firstFrame: false, reuse: context });
        pages.push(game);
        await game.until(() => !document.getElementById('start').hidden, 'the start panel');
        await check(game, 'the start panel');
        await click(game, '#settings-open');
        await game.until(() => !document.getElementById('settings').hidden, 'the settings panel');
        await check(game, 'settings over the start panel');
        // The start panel's words do not show through the settings.
        const through = await game.page.evaluate(() => {
          const over = document.getElementById('settings');
          const under = document.querySelector('#start > div').getBoundingClientRect();
          const covers = over.getBoundingClientRect();
          const opaque = /^rgb\(/.test(getComputedStyle(over).backgroundColor);
          const hidden = getComputedStyle(document.querySelector('#start > div')).visibility === 'hidden';
          return hidden || (opaque && covers.left <= under.left && covers.right >= under.right && covers.top <= under.top && covers.bottom >= under.bottom)
            ? '' : `the start panel shows through the settings (their background ${getComputedStyle(over).backgroundColor})`;
        });
        if (through) faults.push(`settings over the start panel: ${through}`);
        await click(game, '#settings-done');
        await click(game, '#start-play');
        await game.until(() => window.zirks.painted > 0, 'the first frame');
        await game.run(500);
        await check(game, 'playing');
        // The bottle and the panels beside it (the frames' outer edges in the game's pixels)
        // show whole, each cell 22 px across or more on a phone upright from 390 px.
        const view = await game.page.evaluate(() => {
          const screen = document.getElementById('screen').getBoundingClientRect();
          const stage = document.getElementById('stage').getBoundingClientRect();
          const x = screen.width / 320;
          const y = screen.height / 200;
          return { cell: 13 * x, whole: screen.left + 105 * x >= Math.max(stage.left, 0) - 0.5 && screen.left + 313 * x <= Math.min(stage.right, innerWidth) + 0.5 &&
            screen.top + 3 * y >= Math.max(stage.top, 0) - 0.5 && screen.top + 197 * y <= Math.min(stage.bottom, innerHeight) + 0.5 };
        });
        if (!view.whole) faults.push('playing: the bottle and its panels do not show whole');
        if (touch && height > width && width >= 390 && width < 640 && view.cell < 22) faults.push(`playing: a cell is ${view.cell.toFixed(1)} px across`);

        await game.press('p');
        await game.until(() => !document.getElementById('paused').hidden, 'the pause');
        await check(game, 'paused');
        await game.press('x');
        await game.until(() => document.getElementById('paused').hidden, 'the game going on');
        await game.press('Escape');
        await game.until(() => window.zirks.ended, 'the end panel');
        await game.page.evaluate(() => window.zirks.kept());
        await game.until(() => document.querySelectorAll('#best tbody tr').length === 10, 'ten best games');
        await check(game, 'the end panel with ten best games', '#best tr.this');

        await game.page.evaluate(() => document.querySelector('#end').scrollTo(0, 0));
        await click(game, '#best tr.this button[aria-label^="Watch"]');
        await game.waitFor(() => window.zirks.watching, 'the kept game playing');
        await check(game, 'watching');
        await game.close();

        const played = await openGame(browser, server.url, '?board', { firstFrame: false, reuse: context });
        pages.push(played);
        await played.until(() => !document.getElementById('start').hidden, 'the start panel for the board');
        await check(played, 'the start panel with the board');
        await played.page.locator('#board-name').fill('me');
        await click(played, '#board-play');
        // The token comes in the browser's time, the game's first frame in the page's.
        await played.until(() => window.zirks.painted > 0, 'the game for the board');
        await played.press('Escape');
        await played.until(() => window.zirks.ended, 'the end panel');
        await played.page.evaluate(() => window.zirks.kept());
        await click(played, '#board-send');
        await played.waitFor(() => !document.getElementById('board-rows').hidden, 'the board');
        await check(played, 'the end panel with the board', '#board-rows tr.this');
        await played.close();

        // The board view, the player known: the best ten with the player among them, then
        // the player below them.
        const viewed = await openGame(browser, server.url, '?board', { firstFrame: false, reuse: context });
        pages.push(viewed);
        await viewed.until(() => !document.getElementById('start').hidden, 'the start panel for the board');
        await click(viewed, '#board-open');
        await viewed.waitFor(() => !document.getElementById('board-list').hidden, 'the board view');
        const marked = () => viewed.page.evaluate(() => document.querySelectorAll('#board-list tr.this').length);
        if (await marked() !== 1) faults.push(`the board view: ${await marked()} rows marked, not the player's one`);
        await check(viewed, 'the board view', '#board-list tr.this');
        await viewed.page.locator('#board-which').selectOption('week');
        await viewed.waitFor(() => document.querySelectorAll('#board-list tbody tr').length === 22, "the week's board");
        if (await marked() !== 1) faults.push(`the week's board view: ${await marked()} rows marked, not the player's one`);
        await check(viewed, 'the board view below the best ten', '#board-list tr.this');
        await viewed.close();
      } finally {
        await context.close();
      }
      assert.deepEqual(faults, []);
    });
  }
});
