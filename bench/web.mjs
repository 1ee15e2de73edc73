// The browser edition in headless Chromium: CPU of the page while the game waits for its
// fall steps, side by side with a blank page; load to the first frame; key press to the
// canvas changing. Run tests/web/run once first (it installs playwright-core).
//
// Usage: node bench/web.mjs [--seconds S] [--settle S] [--rounds N] [--loads N] [--presses N]
//   the site from ZIRKS_WEB_SITE or build/web/site, chromium from PATH or ZIRKS_CHROMIUM
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { launchChromium } from '../tests/web/lib/browser.mjs';
import { Root } from '../tests/web/lib/native.mjs';
import { startServer } from '../tests/web/lib/server.mjs';

// As the browser tests find it, without their harness, which needs the native ci build.
const SiteDir = process.env.ZIRKS_WEB_SITE || join(Root, 'build/web/site');

const { values: options } = parseArgs({
  options: {
    seconds: { type: 'string', default: '10' },
    // A game's program is compiled at first for a quick start, and its busiest code again for
    // speed once it has run a while (about 13 s into a level-1 game here, 26 ms of compiling
    // at once): until then each of its wakes costs more. A level-1 game that nobody plays
    // fills its bottle about 30 s in, so the game must still wait when the measuring ends.
    settle: { type: 'string', default: '16' },
    rounds: { type: 'string', default: '3' },
    loads: { type: 'string', default: '10' },
    presses: { type: 'string', default: '30' },
  },
});
const count = (name) => {
  const value = Number(options[name]);
  if (!Number.isFinite(value) || value <= 0) {
    console.error(`bench/web.mjs: --${name} "${options[name]}" is not a positive number`);
    process.exit(2);
  }
  return value;
};
const seconds = count('seconds');
const settle = count('settle');
const rounds = count('rounds');
const loads = count('loads');
const presses = count('presses');

const pause = (ms) => new Promise((wake) => setTimeout(wake, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => `${x.toFixed(1)} ms`;

// The processor time of every thread of every process below this one but the file server:
// the browser and all its helpers (renderer, GPU, network and storage processes), in
// nanoseconds by thread (/proc's schedstat: exact, where a quiet page uses about 5 ms a
// second, half of one of a process's 10 ms ticks), with the kind of process of each.
function browserThreads(exclude) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const threads = new Map();
  let processes = 0;
  for (const pid of parent.keys()) {
    if (pid === exclude) continue;
    let below = false;
    for (let up = parent.get(pid); up !== undefined && up > 1; up = parent.get(up)) {
      if (up === exclude) break;
      if (up === process.pid) {
        below = true;
        break;
      }
    }
    if (!below) continue;
    ++processes;
    const type = processType(pid);
    let tids = [];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      try {
        const ns = Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'latin1').split(' ')[0]);
        threads.set(`${pid}/${tid}`, { ns, type });
      } catch {
        // ended meanwhile
      }
    }
  }
  return { threads, processes };
}

// Seconds of processor time from `before` to `after`, in all and by kind of process. A
// thread that ended in between is left out: the pools end only threads long idle.
function usedBetween(before, after) {
  let total = 0;
  const byType = {};
  for (const [id, { ns, type }] of after.threads) {
    const used = (ns - (before.threads.get(id)?.ns ?? 0)) / 1e9;
    total += used;
    byType[type] = (byType[type] || 0) + used;
  }
  return { total, byType };
}

function processType(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/cmdline`, 'latin1');
    const type = /--type=([\w-]+)/.exec(line);
    const sub = /--utility-sub-type=([\w.]+)/.exec(line);
    return type ? (sub ? sub[1].split('.').pop() : type[1]) : 'browser';
  } catch {
    return 'gone';
  }
}

// A plain page that does the visible work a waiting game must do and no more: a 55 ms
// timer chain (the clock steps) and a CSS-scaled 320 x 200 canvas painted three times a
// second (the fall steps at level 1).
const PlainPage = `<!DOCTYPE html><body style="margin:0;background:#000">
<canvas width="320" height="200" style="display:block;width:100vw;height:75vw;image-rendering:pixelated"></canvas>
<script>
const context = document.querySelector('canvas').getContext('2d', { alpha: false });
const picture = context.createImageData(26, 9);
let step = 0;
(function tick() { setTimeout(tick, 55); })();
setInterval(() => {
  ++step;
  for (let i = 0; i < picture.data.length; i += 4) { picture.data[i] = (step * 40) & 255; picture.data[i + 3] = 255; }
  context.putImageData(picture, 108, 10 + (step % 20) * 9);
}, 1000 / 3);
</script>`;
// The same, listening for gamepads as a page must to hear of one: the least a page with a pad
// in use can cost.
const ListeningPage = PlainPage.replace('<script>', "<script>\nwindow.addEventListener('gamepadconnected', () => {});");

// The share of one core the whole browser spends over `seconds` with `url` open (or, for
// `html`, that page's text). `waiting`: the game must still be waiting for its fall steps
// when the measuring ends.
async function idleShare(url, server, waitFor, prepare, html, initScript, waiting) {
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    if (initScript) await page.addInitScript(initScript);
    await page.goto(url);
    if (html) await page.setContent(html);
    if (waitFor) await page.waitForFunction(waitFor, null, { timeout: 120000 });
    if (prepare) await prepare(page);
    await pause(settle * 1000); // start-up work done
    const before = browserThreads(server.process.pid);
    const start = process.hrtime.bigint();
    await pause(seconds * 1000);
    const after = browserThreads(server.process.pid);
    const wall = Number(process.hrtime.bigint() - start) / 1e9;
    if (waiting && (await page.evaluate(() => window.zirks.ended))) {
      throw new Error(`${url}: the game ended before the measuring did: try a smaller --settle or --seconds`);
    }
    const used = usedBetween(before, after);
    const byType = {};
    for (const [type, seconds] of Object.entries(used.byType)) byType[type] = seconds / wall;
    return { share: used.total / wall, processes: after.processes, byType };
  } finally {
    await browser.close();
  }
}

// A browser that has seen a pad used on the page before: the page listens during a game.
function padUsedBefore() {
  window.localStorage.setItem('zirks.pad', 'used');
}

// Keeps the page from listening for gamepads: while a page listens, Chromium's browser
// process reads the pads about 60 times a second, whether or not one is plugged in.
function listenForNoPads() {
  const listen = window.addEventListener;
  window.addEventListener = function (type, ...rest) {
    if (type !== 'gamepadconnected') return listen.call(this, type, ...rest);
  };
}

// Records, in the page, when the canvas is first painted and when each key arrives and is
// next painted, on the page's own clock (performance.now, from the navigation's start).
function recordPaints() {
  window.benchPaints = [];
  window.benchKeys = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const result = put.apply(this, args);
    window.benchPaints.push(performance.now());
    return result;
  };
  window.addEventListener('keydown', (event) => window.benchKeys.push(event.timeStamp), true);
}

// Counts, in the page, what wakes it: timers set, animation frames asked for, and canvas
// paints with the pixels they cover.
function countWakes() {
  window.benchWakes = { timers: 0, frames: 0, paints: 0, pixels: 0 };
  const wakes = window.benchWakes;
  const setTimer = window.setTimeout;
  window.setTimeout = function (...args) { ++wakes.timers; return setTimer.apply(this, args); };
  const setRepeat = window.setInterval;
  window.setInterval = function (...args) { ++wakes.timers; return setRepeat.apply(this, args); };
  const askFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = function (...args) { ++wakes.frames; return askFrame.apply(this, args); };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    ++wakes.paints;
    wakes.pixels += rest.length >= 6 ? rest[4] * rest[5] : image.width * image.height;
    return put.call(this, image, ...rest);
  };
}

// What wakes `url` (or the page `html`) over `seconds`, per second; a setInterval counts once.
async function wakesPerSecond(url, waitFor, html) {
  const browser = await launchChromium();
  try {
    const context = await browser.newContext();
    await context.addInitScript(countWakes);
    const page = await context.newPage();
    await page.goto(url);
    if (html) {
      await page.setContent(html);
      await page.evaluate(countWakes);
    }
    if (waitFor) await page.waitForFunction(waitFor, null, { timeout: 120000 });
    await pause(settle * 1000);
    const before = await page.evaluate(() => ({ ...window.benchWakes, at: performance.now() }));
    await pause(seconds * 1000);
    const after = await page.evaluate(() => ({ ...window.benchWakes, at: performance.now() }));
    const wall = (after.at - before.at) / 1000;
    const rate = (name) => (after[name] - before[name]) / wall;
    return { timers: rate('timers'), frames: rate('frames'), paints: rate('paints'), pixels: rate('pixels') };
  } finally {
    await browser.close();
  }
}

const server = await startServer(SiteDir);
try {
  const game = `${server.url}?clock=12:00:00.00`;
  console.log(`site: ${SiteDir}`);
  console.log(`load average: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);

  console.log(`\nCPU of the whole browser, ${seconds} s each after ${settle} s to settle: a blank page, the plain page doing the`);
  console.log("waiting game's visible work and the same listening for gamepads (listening), the game");
  console.log('waiting for its fall steps (level 1: a step every third of a second) started by a key,');
  console.log('the same kept from listening for gamepads at all (unpadded), started by a key from the');
  console.log('start panel, which listened (after-panel), in a browser that used a pad before (padded),');
  console.log('paused, the start panel and the game over panel (nothing moves):');
  const started = () => window.zirks && window.zirks.painted > 0;
  const endGame = async (page) => {
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.zirks.ended, null, { timeout: 120000 });
  };
  const percent = (x) => `${(100 * x).toFixed(2)} %`;
  const pauseGame = async (page) => {
    await page.keyboard.press('p');
    await page.waitForFunction(() => !document.getElementById('paused').hidden, null, { timeout: 120000 });
  };
  const onStartPanel = () => window.zirks && window.zirks.ready && !document.getElementById('start').hidden;
  const startByKey = async (page) => {
    await page.keyboard.press('Enter');
    await page.waitForFunction(started, null, { timeout: 120000 });
  };
  const byTypes = { blank: [], plain: [], listening: [], game: [], unpadded: [], 'after-panel': [], padded: [], paused: [], start: [], ended: [] };
  const rows = { blank: [], plain: [], listening: [], game: [], unpadded: [], 'after-panel': [], padded: [], paused: [], start: [], ended: [] };
  for (let round = 1; round <= rounds; ++round) {
    const measured = {
      blank: await idleShare('about:blank', server, null),
      plain: await idleShare('about:blank', server, null, null, PlainPage),
      listening: await idleShare('about:blank', server, null, null, ListeningPage),
      game: await idleShare(game, server, started, null, null, null, true),
      unpadded: await idleShare(game, server, started, null, null, listenForNoPads, true),
      'after-panel': await idleShare(server.url, server, onStartPanel, startByKey, null, null, true),
      padded: await idleShare(game, server, started, null, null, padUsedBefore, true),
      paused: await idleShare(game, server, started, pauseGame),
      start: await idleShare(server.url, server, onStartPanel),
      ended: await idleShare(game, server, started, endGame),
    };
    for (const [name, result] of Object.entries(measured)) {
      rows[name].push(result.share);
      byTypes[name].push(result.byType);
    }
    console.log(`  round ${round}: ` + Object.entries(measured).map(([name, r]) => `${name} ${percent(r.share)}`).join(', ') +
      ` of one core (${measured.game.processes} processes)`);
  }
  // Where it goes: the median share of each kind of process, the blank page's taken off.
  const shareOf = (name, type) => median(byTypes[name].map((byType, i) => (byType[type] || 0) - (byTypes.blank[i][type] || 0)));
  for (const name of ['plain', 'listening', 'game', 'padded']) {
    const types = [...new Set(byTypes[name].flatMap((byType) => Object.keys(byType)))].sort();
    console.log(`  ${name} above blank by process (median): ` + types
      .map((type) => `${type} ${percent(shareOf(name, type))}`).join(', '));
  }
  const above = (name) => rows[name].map((x, i) => x - rows.blank[i]);
  const measuredRows = Object.keys(rows).filter((name) => name !== 'blank');
  console.log('  above the blank page: ' + measuredRows
    .map((name) => `${name} ${above(name).map(percent).join(', ')}`).join('; '));
  const plainAbove = median(above('plain'));
  console.log('  against the plain page (median above blank, target at most 1.1 for a game started by a key): ' +
    measuredRows.filter((name) => name !== 'plain')
      .map((name) => `${name} ${(median(above(name)) / plainAbove).toFixed(2)}x`).join(', '));
  const listeningAbove = median(above('listening'));
  console.log('  against the listening page (target at most 1.1 with a pad in use): ' + ['padded', 'start', 'ended']
    .map((name) => `${name} ${(median(above(name)) / listeningAbove).toFixed(2)}x`).join(', '));

  console.log(`\nWhat wakes the page, per second over ${seconds} s (timers set, animation frames asked for,`);
  console.log('canvas paints and the pixels they cover): the plain page (its timers set up before counting,');
  console.log('so its paints stand for its 3 a second) and the game waiting for its fall steps:');
  const wakes = (w) => `${w.timers.toFixed(1)} timers, ${w.frames.toFixed(1)} frames, ${w.paints.toFixed(1)} paints of ${Math.round(w.pixels)} pixels`;
  console.log(`  plain: ${wakes(await wakesPerSecond('about:blank', null, PlainPage))}`);
  console.log(`  game: ${wakes(await wakesPerSecond(game, started))}`);

  console.log(`\nLoad to first frame (navigation start to the first paint of the canvas), ${loads} loads:`);
  const browser = await launchChromium();
  try {
    const firsts = [];
    for (let i = 0; i < loads; ++i) {
      // A new context each time: nothing cached but what the system caches.
      const context = await browser.newContext();
      await context.addInitScript(recordPaints);
      const page = await context.newPage();
      await page.goto(game);
      await page.waitForFunction(() => window.benchPaints.length > 0, null, { timeout: 120000 });
      firsts.push(await page.evaluate(() => window.benchPaints[0]));
      await context.close();
    }
    console.log(`  median ${ms(median(firsts))}, ${ms(Math.min(...firsts))} to ${ms(Math.max(...firsts))}`);

    console.log(`\nKey press to the canvas painted with the moved capsule, ${presses} presses:`);
    const context = await browser.newContext();
    await context.addInitScript(recordPaints);
    const page = await context.newPage();
    await page.goto(game);
    await page.waitForFunction(() => window.benchPaints.length > 0, null, { timeout: 120000 });
    const delays = [];
    for (let i = 0; i < presses; ++i) {
      // Just after a fall step, so the next is far off and the paint is the key's.
      const row = await page.evaluate(() => window.zirks.state().capsule.row);
      await page.waitForFunction((r) => window.zirks.state().capsule.row !== r, row, { timeout: 120000, polling: 5 });
      await pause(30);
      const before = await page.evaluate(() => ({ paints: window.benchPaints.length, column: window.zirks.state().capsule.column }));
      const key = before.column > 4 ? 'ArrowLeft' : 'ArrowRight';
      await page.keyboard.press(key);
      await page.waitForFunction((n) => window.benchPaints.length > n, before.paints, { timeout: 120000, polling: 5 });
      const { keyAt, paintAt, column } = await page.evaluate((n) => ({
        keyAt: window.benchKeys[window.benchKeys.length - 1],
        paintAt: window.benchPaints[n],
        column: window.zirks.state().capsule.column,
      }), before.paints);
      if (column === before.column) throw new Error(`${key} did not move the capsule`);
      delays.push(paintAt - keyAt);
      // A fresh game when this one fills up.
      if (await page.evaluate(() => window.zirks.ended)) {
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => !window.zirks.ended, null, { timeout: 120000 });
      }
    }
    console.log(`  median ${ms(median(delays))}, max ${ms(Math.max(...delays))}`);
    await context.close();
  } finally {
    await browser.close();
  }
} finally {
  await server.stop();
}
