// Watching recordings on the page: a recording zirks-sim made, opened by the file picker,
// plays at the recorded pace and the speed chosen to the picture and score zirks-sim's
// replay ends with; one the game departs from, or one cut short, says so as zirks-sim
// says it. The page's clock is Playwright's, stopped: the recorded pace is checked
// against the page's own time.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium } from './lib/browser.mjs';
import { checkNativeBuild, openGame, SimPath, SiteDir } from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';
import { pictureDifferences, toAttributes } from './lib/screen.mjs';
import { startServer } from './lib/server.mjs';
import { chromium, skip } from './lib/suite.mjs';


// zirks-sim --replay of `path`: its final picture and state, and what it says of the file.
function simReplay(path, dir) {
  const shot = join(dir, 'replay.png');
  const dump = join(dir, 'replay.json');
  const run = spawnSync(SimPath, ['--replay', path, '--screenshot', shot, '--dump', dump], { encoding: 'utf8', timeout: 120000 });
  const said = run.stderr.split('\n').find((line) => line.startsWith(`zirks-sim: ${path}: `));
  let picture = null;
  let state = null;
  try {
    picture = toAttributes(decodePng(readFileSync(shot), 'zirks-sim --screenshot').rgba);
    state = JSON.parse(readFileSync(dump, 'utf8'));
  } catch {
    // A refused recording has neither.
  }
  return { picture, state, said: said ? said.slice(`zirks-sim: ${path}: `.length) : '' };
}

describe('watching a recording on the page', { skip, timeout: 10 * 60 * 1000 }, () => {
  let server;
  let browser;
  let dir;
  let recording;
  let bytes;
  const pages = [];

  before(async () => {
    if (!chromium.path) throw new Error(chromium.why);
    checkNativeBuild();
    dir = mkdtempSync(join(tmpdir(), 'zirks-watch-'));
    recording = join(dir, 'bot.zrec');
    execFileSync(SimPath, ['--bot', '--level', '2', '--clock', '09:30:00.00', '--max-seconds', '40', '--record', recording],
      { stdio: ['ignore', 'ignore', 'pipe'], timeout: 120000 });
    bytes = readFileSync(recording);
    server = await startServer(SiteDir);
    browser = await launchChromium();
  });

  after(async () => {
    for (const page of pages) await page.close().catch(() => {});
    if (browser) await browser.close();
    if (server) await server.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  // A page on its start panel, with `path` opened by the file picker and playing.
  async function watchFile(path) {
    const game = await openGame(browser, server.url, '', { firstFrame: false });
    pages.push(game);
    await game.until(() => !document.getElementById('start').hidden, 'the start panel');
    // The page reads the file in the browser's time; the replay's own starts with it.
    await game.page.setInputFiles('#watch-file', path);
    await game.waitFor(() => window.zirks.watching || window.zirks.watched, 'the replay to start');
    return game;
  }
  const watchedMs = (game) => game.page.evaluate(() => window.zirks.watchedMs);
  const speed = (game) => game.page.textContent('#watch-speed');

  it("plays a simulator's recording at its pace and speeds to zirks-sim's final picture and score", async () => {
    const reference = simReplay(recording, dir);
    assert.equal(reference.state.end, 'time-limit');
    const game = await watchFile(recording);
    // At the recorded pace: two seconds of the page's time show two seconds of the game,
    // to within the clock's step of 55 ms; twice as fast, twice as much; paused, nothing.
    const near = (shown, expected, what) => assert.ok(Math.abs(shown - expected) <= 60, `${what}: ${shown} ms of the recording, not ${expected}`);
    let at = await watchedMs(game);
    await game.run(2000);
    near(await watchedMs(game) - at, 2000, 'at 1x in two seconds');
    // Paused (Space), nothing moves; on again (P), it goes on from there.
    await game.press('Space', 0);
    at = await watchedMs(game);
    await game.run(1000);
    assert.equal(await watchedMs(game), at);
    assert.equal(await game.page.textContent('#watch-pause'), 'Go on');
    await game.press('p', 0);
    // The speeds step between 0.25x and 16x.
    await game.press('+', 0);
    assert.equal(await speed(game), '2×');
    await game.run(1000);
    const twice = await watchedMs(game);
    near(twice - at, 2000, 'at 2x in a second');
    for (let i = 0; i < 4; ++i) await game.press('-', 0);
    assert.equal(await speed(game), '0.25×');
    await game.run(4000);
    near(await watchedMs(game) - twice, 1000, 'at 0.25x in four seconds');
    for (let i = 0; i < 8; ++i) await game.press('+', 0);
    assert.equal(await speed(game), '16×');
    await game.until(() => window.zirks.watched, 'the end of the recording', { stepMs: 100 });
    const watched = await game.page.evaluate(() => window.zirks.watched);
    assert.deepEqual(watched, { end: 'time-limit', said: '', score: reference.state.score, level: reference.state.level });
    const shot = await game.snapshot();
    const { count, lines } = pictureDifferences(reference.picture, shot.attributes);
    assert.equal(count, 0, `the watched picture differs from zirks-sim --replay's:\n${lines.join('\n')}`);
    assert.equal(await game.page.textContent('#end-title'), 'End of the recording');
    assert.deepEqual(game.errors, []);
  });

  it('stops at Esc, and Enter then goes back to the start panel', async () => {
    const game = await watchFile(recording);
    await game.run(500);
    await game.press('Escape');
    await game.until(() => window.zirks.watched, 'the replay to stop');
    assert.equal((await game.page.evaluate(() => window.zirks.watched)).end, 'stopped');
    // A recording stopped part way says its score so far, and no end of a game it did not see.
    assert.match(await game.page.textContent('#end-result'), /^Score [\d,]+ · Level \d+$/);
    await game.run(500);
    await game.press('Enter');
    await game.until(() => !document.getElementById('start').hidden, 'the start panel again');
    assert.deepEqual(game.errors, []);
  });

  it('says a file that is not a whole recording is damaged, and where', async () => {
    const path = join(dir, 'junk.zrec');
    const junk = Buffer.from(bytes);
    junk.fill(0xee, 40);
    writeFileSync(path, junk);
    const reference = simReplay(path, dir);
    const game = await watchFile(path);
    await game.until(() => window.zirks.watched, 'the end of the replay', { stepMs: 100 });
    assert.equal(await game.page.textContent('#end-title'), 'This recording cannot be watched');
    assert.equal(await game.page.textContent('#end-result'), `The file is damaged or not a recording of this game (${reference.said}).`);
  });

  // A byte changed in the recording's second half (the first place where zirks-sim's
  // replay says the game departs), and the recording's first half alone.
  const damaged = [
    ['departs', () => {
      for (let at = Math.floor(bytes.length / 2); at < bytes.length - 16; at += 7) {
        const changed = Buffer.from(bytes);
        changed[at] ^= 0x01;
        const path = join(dir, 'changed.zrec');
        writeFileSync(path, changed);
        const reference = simReplay(path, dir);
        if (reference.said.startsWith('the game departs from the recording at landing ')) return [path, reference];
      }
      throw new Error('no changed byte makes the game depart');
    }],
    ['is cut short', () => {
      const path = join(dir, 'cut.zrec');
      writeFileSync(path, bytes.subarray(0, Math.floor(bytes.length / 2)));
      return [path, simReplay(path, dir)];
    }],
  ];
  for (const [what, make] of damaged) {
    it(`says, as zirks-sim does, where a recording ${what}`, async () => {
      const [path, reference] = make();
      assert.notEqual(reference.said, '');
      const game = await watchFile(path);
      await game.press('+', 0);
      await game.press('+', 0);
      await game.press('+', 0);
      await game.press('+', 0);
      await game.until(() => window.zirks.watched, 'the end of the replay', { stepMs: 100 });
      const watched = await game.page.evaluate(() => window.zirks.watched);
      assert.equal(watched.said, reference.said);
      assert.equal(watched.end, reference.state.end);
      const said = reference.said.charAt(0).toUpperCase() + reference.said.slice(1) + '.';
      assert.equal(await game.page.textContent('#end-result'), said);
      const { count, lines } = pictureDifferences(reference.picture, (await game.snapshot()).attributes);
      assert.equal(count, 0, `the picture differs from zirks-sim --replay's:\n${lines.join('\n')}`);
      assert.deepEqual(game.errors, []);
    });
  }
});
