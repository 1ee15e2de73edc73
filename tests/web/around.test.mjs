// The page around the game in headless Chromium: full screen, the end panel's keys, pausing
// when the page loses the focus, the demo's end, and the address parameters. The page's clock
// is Playwright's, stopped, so every step happens at a known moment.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { findChromium, launchChromium } from './lib/browser.mjs';
import { checkNativeBuild, openGame, SiteDir } from './lib/harness.mjs';
import { readText } from './lib/screen.mjs';
import { startServer } from './lib/server.mjs';

const chromium = findChromium();
const skip = chromium.path || chromium.named ? false : `Chromium cannot be found (${chromium.why}): the browser tests are skipped`;
if (skip) console.log(`# SKIP ${skip}`);

describe('the page around the game', { skip, timeout: 30 * 60 * 1000 }, () => {
  let server;
  let browser;
  let font;
  const pages = [];

  before(async () => {
    if (!chromium.path) throw new Error(chromium.why);
    font = checkNativeBuild();
    server = await startServer(SiteDir);
    browser = await launchChromium();
  });

  after(async () => {
    for (const page of pages) await page.close().catch(() => {});
    if (browser) await browser.close();
    if (server) await server.stop();
  });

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
    await game.until(() => document.fullscreenElement !== null, 'full screen');
    assert.deepEqual(await fullScreen(game), { id: 'game', screen: true, touch: true });
    const column = (await game.state()).capsule.column;
    await game.page.getByRole('button', { name: 'Left', exact: true }).tap();
    await game.run(20);
    const shot = await game.expectConsistent(font, 'after Left in full screen');
    assert.equal(shot.state.capsule.column, column - 1);
    assert.deepEqual(game.errors, []);
    await game.close();
  });

  it('presses the Full screen button from the keyboard, and the game does not take the key', async () => {
    const game = await open('?clock=12:00:00.00');
    const start = await game.state();
    const button = game.page.getByRole('button', { name: 'Full screen' });
    for (const [key, wanted] of [['Enter', true], ['Space', false]]) {
      await button.focus();
      await game.press(key);
      await game.until((on) => (document.fullscreenElement !== null) === on, `full screen ${wanted ? 'on' : 'off'} at ${key}`, { arg: wanted });
    }
    // Well within the first fall step: Space did not let the capsule fall.
    const shot = await game.expectConsistent(font, 'after Enter and Space on the Full screen button');
    assert.deepEqual(shot.state.capsule, start.capsule);
    assert.equal(await game.page.evaluate(() => document.activeElement.id), 'screen', 'the game has the focus again');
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
      if (focus) await game.page.locator(`#${focus}`).focus();
      else await game.page.evaluate(() => document.activeElement.blur());
      const downloads = [];
      game.page.on('download', (download) => downloads.push(download.suggestedFilename()));
      if (outcome === 'saved') {
        const [download] = await Promise.all([game.page.waitForEvent('download', { timeout: 60000 }), game.press(key)]);
        assert.match(download.suggestedFilename(), /\.zrec$/);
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

  // A wrong address is named on the page, and no game starts.
  const badAddresses = [
    ['?level=7%00xyz', /level="7\\x00xyz" is not a level \(a whole number from 1 to 32\)/],
    ['?clock=12:00:00.00%00junk', /clock="12:00:00.00\\x00junk" is not a time of day/],
    ['?levle=7', /unknown parameter "levle"/],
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
});
