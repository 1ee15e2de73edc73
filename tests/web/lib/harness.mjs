// What the browser tests share: where the site, zirks-sim and the font table are, the
// reference pictures zirks-sim draws, and a page of the game whose time the test moves on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { decodePng } from './png.mjs';
import { NativeDir, Root } from './native.mjs';
import { disagreements, loadFont, toAttributes } from './screen.mjs';

export { NativeDir, Root };
export const SiteDir = process.env.ZIRKS_WEB_SITE || join(Root, 'build/web/site');
export const SimPath = process.env.ZIRKS_SIM || join(NativeDir, 'src/app/zirks-sim');
export const FontTablePath = join(NativeDir, 'src/screen/FontTable.cpp');

export function checkNativeBuild() {
  for (const path of [SimPath, FontTablePath]) {
    if (!existsSync(path)) throw new Error(`${path} is missing: build the ci preset first`);
  }
  return loadFont(FontTablePath);
}

// zirks-sim's screen and state after `keys` ([seconds, key] pairs), at the first key poll
// `seconds` in (0: the start-up screen).
// A recording the page offered for download, saved and replayed by zirks-sim: the
// state its replay ends in (zirks-sim --dump), the saved file gone again.
export async function replayDownload(download) {
  const dir = mkdtempSync(join(tmpdir(), 'zirks-web-replay-'));
  try {
    const file = join(dir, 'game.zrec');
    await download.saveAs(file);
    const dump = join(dir, 'state.json');
    execFileSync(SimPath, ['--replay', file, '--dump', dump], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 120000 });
    return JSON.parse(readFileSync(dump, 'utf8'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// That the replay of a game's recording ends in the state the page ended in, and no later.
export function assertReplayedAsEnded(replayedState, endedState) {
  const { ms: replayedMs, ...replayed } = replayedState;
  const { ms: endedMs, ...onThePage } = endedState;
  assert.deepEqual(replayed, onThePage);
  assert.ok(replayedMs <= endedMs, 'the recording ends when the game did');
}

export function simulate({ clock = '12:00:00.00', level = 1, keys = [], seconds = 0 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'zirks-web-'));
  try {
    const script = join(dir, 'keys.txt');
    writeFileSync(script, keys.map(([at, key]) => `${at} ${key}\n`).join(''));
    const args = ['--clock', clock, '--level', String(level), '--keys', script,
      '--max-seconds', String(seconds), '--screenshot', join(dir, 'screen.png'),
      '--dump', join(dir, 'state.json')];
    execFileSync(SimPath, args, { stdio: ['ignore', 'ignore', 'pipe'], timeout: 120000 });
    const picture = decodePng(readFileSync(join(dir, 'screen.png')), 'zirks-sim --screenshot');
    return {
      attributes: toAttributes(picture.rgba),
      state: JSON.parse(readFileSync(join(dir, 'state.json'), 'utf8')),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The time the page's clock starts from (its own clock; ?clock sets the game's time of day).
const PageEpoch = new Date(2030, 0, 1, 8, 0, 0).getTime();

// A new page of the game at `query` with its clock stopped: time moves only by run(ms).
// Console errors, uncaught exceptions and failed requests are collected in `errors`, each
// once. Any request that leaves the server is an error too: the page works offline.
// `firstFrame: false` waits only for the page's script (for a page that shows its start panel);
// `context` reuses a browser context (its storage is kept between pages) instead of options.
export async function openGame(browser, baseUrl, query, { fakeClock = true, context: contextOptions = {}, firstFrame = true, reuse = null, initScript = null } = {}) {
  const context = reuse || await browser.newContext({ viewport: { width: 1024, height: 768 }, ...contextOptions });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const game = new GamePage(page, context, fakeClock);
  game.reused = Boolean(reuse);
  page.on('console', (message) => {
    if (message.type() === 'error') game.note(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => game.note(`exception: ${error.message}`));
  const origin = new URL(baseUrl).origin;
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin !== origin && url.protocol !== 'data:' && url.protocol !== 'blob:') {
      game.note(`request outside the site: ${request.url()}`);
    }
  });
  page.on('requestfailed', (request) => game.note(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) game.note(`HTTP ${response.status()}: ${response.url()}`);
  });
  if (fakeClock) {
    await page.clock.install({ time: PageEpoch });
    await page.clock.pauseAt(PageEpoch + 1000);
  }
  await page.goto(new URL(query, baseUrl).href);
  if (firstFrame) await game.firstFrame();
  else await game.waitFor(() => window.zirks && window.zirks.ready, "the page's program", { seconds: 120 });
  return game;
}

const sleep = (ms) => new Promise((wake) => setTimeout(wake, ms));

// Polls `condition` in `page` until it holds, for at most `seconds` of real time; throws
// `failure(reason)` (by default an Error of the reason) when it does not.
export async function waitInPage(page, condition, what, { arg, seconds = 60, failure = (reason) => new Error(reason) } = {}) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    if (await page.evaluate(condition, arg)) return;
    if (Date.now() >= deadline) throw failure(`gave up waiting for ${what} after ${seconds} s`);
    await sleep(20);
  }
}

export class GamePage {
  constructor(page, context, fakeClock) {
    this.page = page;
    this.context = context;
    this.fakeClock = fakeClock;
    // What went wrong on the page, each text once, and how often each was said.
    this.errors = [];
    this.said = new Map();
  }

  note(text) {
    if (!this.said.has(text)) this.errors.push(text);
    this.said.set(text, (this.said.get(text) || 0) + 1);
  }

  // An error that gives what the page said first and `reason` last, where the eye lands.
  failure(reason) {
    if (!this.errors.length) return new Error(reason);
    const said = this.errors.map((text) => (this.said.get(text) > 1 ? `${text} (said ${this.said.get(text)} times)` : text));
    return new Error(`the page said:\n  ${said.join('\n  ')}\n${reason}`);
  }

  // Moves the page's stopped clock on. A page on the real clock has no time to move: it
  // waits for what it needs with waitFor().
  async run(ms) {
    if (!this.fakeClock) throw new Error("run() moves the page's stopped clock; this page runs on the real clock");
    await this.page.clock.runFor(ms);
  }

  // Runs the page's time on in steps of `stepMs` until `condition` holds in the page, for
  // what happens in the game's own time: it gives up after `seconds` of the page's time,
  // however long that takes the machine. Gives the page's time it took.
  async until(condition, what, { arg, stepMs = 20, seconds = 120 } = {}) {
    for (let ran = 0; ; ran += stepMs) {
      if (await this.page.evaluate(condition, arg)) return ran;
      if (ran >= seconds * 1000) throw this.failure(`gave up waiting for ${what} after ${ran / 1000} s of the page's time`);
      await this.run(stepMs);
    }
  }

  // Waits, for at most `seconds` of real time, until `condition` holds in the page, for
  // what the browser or the world outside does in its own time (a program compiled, full
  // screen, a file read, a worker, a server's answer). The page's stopped clock stays where
  // it is meanwhile, so the game is exactly as far on when it comes as it was before.
  waitFor(condition, what, { arg, seconds = 60 } = {}) {
    const held = this.fakeClock ? ", the page's clock held still" : '';
    return waitInPage(this.page, condition, what, { arg, seconds, failure: (reason) => this.failure(reason + held) });
  }

  // Lets the page's time run at the pace of the real clock until `condition` holds, for
  // at most `seconds`: for a page that waits on a server and asks it again on timers of
  // its own, which in a browser come due no faster than the server can answer.
  async live(condition, what, { arg, seconds = 60 } = {}) {
    const started = Date.now();
    let moved = started;
    for (;;) {
      if (await this.page.evaluate(condition, arg)) return;
      if (Date.now() - started >= seconds * 1000) {
        throw this.failure(`gave up waiting for ${what} after ${seconds} s, the page's time running with the real clock`);
      }
      await sleep(20);
      const now = Date.now();
      await this.run(now - moved);
      moved = now;
    }
  }

  // The program first compiled and started (in the browser's time, the clock held), then
  // its first frame painted (in the page's).
  async firstFrame() {
    await this.waitFor(() => window.zirks && window.zirks.ready, "the page's program", { seconds: 120 });
    if (this.fakeClock) await this.until(() => window.zirks.painted > 0, 'the first frame', { seconds: 5 });
    else await this.waitFor(() => window.zirks.painted > 0, 'the first frame');
  }

  // Presses a key, then lets a frame of the page's time pass so the canvas shows what it did.
  async press(key, ms = 20) {
    await this.page.keyboard.press(key);
    await this.run(ms);
  }

  state() {
    return this.page.evaluate(() => window.zirks.state());
  }

  // The canvas as attributes, and the state and check at the same moment.
  async snapshot() {
    const shot = await this.page.evaluate(() => {
      const screen = document.getElementById('screen');
      // A copy of the canvas to read from, so the page's own canvas stays as it is.
      const copy = document.createElement('canvas');
      copy.width = screen.width;
      copy.height = screen.height;
      const context = copy.getContext('2d', { willReadFrequently: true });
      context.drawImage(screen, 0, 0);
      const data = context.getImageData(0, 0, copy.width, copy.height).data;
      let binary = '';
      for (let i = 0; i < data.length; i += 0x8000) {
        binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      }
      return {
        width: screen.width,
        height: screen.height,
        pixels: btoa(binary),
        state: window.zirks.state(),
        check: window.zirks.check(),
        ended: window.zirks.ended,
      };
    });
    shot.attributes = toAttributes(Buffer.from(shot.pixels, 'base64'));
    delete shot.pixels;
    return shot;
  }

  // Throws, naming every fault, unless the canvas shows what the state says and the
  // game's own checks find nothing. The canvas is painted at the next animation frame after
  // the game draws, so a picture one frame behind gets 60 ms of the page's time to catch
  // up; where the game may be in the middle of an animation (the computer player's games)
  // `settleMs` of the page's time gives it longer.
  async expectConsistent(font, label, options = {}) {
    const settleMs = Math.max(60, options.settleMs || 0);
    let faults;
    let shot;
    for (let ran = 0; ; ran += 20) {
      if (ran > 0) await this.run(20);
      shot = await this.snapshot();
      faults = [];
      if (shot.width !== 320 || shot.height !== 200) faults.push(`canvas is ${shot.width} x ${shot.height}`);
      if (!shot.state) faults.push('window.zirks.state() gave nothing');
      else faults.push(...disagreements(shot.attributes, shot.state, font, options));
      if (shot.check !== '') faults.push(`window.zirks.check(): ${shot.check}`);
      if (!faults.length || ran >= settleMs) break;
    }
    if (faults.length) throw this.failure(`${label}:\n  ${faults.join('\n  ')}`);
    if (this.errors.length) throw this.failure(`${label}: the picture is right, but the page said the above`);
    return shot;
  }

  close() {
    return this.reused ? this.page.close() : this.context.close();
  }
}
