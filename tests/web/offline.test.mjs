// The page as an installed web app: its manifest and icons, and the site's worker, which
// lets the page start and play with no network once it has been loaded, and replaces the
// site it keeps with a new build's at the next visit. Each case serves its own copy of the
// built site, so a case can rebuild it or stop its server.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium } from './lib/browser.mjs';
import { checkNativeBuild, openGame, Root, SiteDir } from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';
import { startServer } from './lib/server.mjs';
import { chromium, skip } from './lib/suite.mjs';


// The version the build wrote into a site's worker.
function workerVersion(site) {
  const match = /const CacheName = 'zirks-([0-9a-f]{16})';/.exec(readFileSync(join(site, 'sw.js'), 'utf8'));
  assert.ok(match, `${site}/sw.js names no version`);
  return match[1];
}

// The files the site's worker keeps, as paths under `folder` of the origin.
function workerFiles(site, folder) {
  const match = /const SiteFiles = '([^']+)'/.exec(readFileSync(join(site, 'sw.js'), 'utf8'));
  assert.ok(match, `${site}/sw.js lists no files`);
  return match[1].split(' ').map((name) => `${folder}/${name}`).sort();
}

// Writes the site's worker again, as the build does after any file of the site changed.
function restampWorker(site) {
  const files = workerFiles(site, '.').map((path) => path.slice(2)).join(';');
  execFileSync('cmake', [`-DSITE=${site}`, `-DWORKER=${join(Root, 'web/sw.js')}`, `-DFILES=${files}`,
    '-P', join(Root, 'web/ServiceWorker.cmake')], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 60000 });
}

// The page's caches and what each holds, as paths under the site's folder.
function cachedFiles(game) {
  return game.page.evaluate(async () => {
    const held = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      held[name] = (await cache.keys()).map((request) => new URL(request.url).pathname).sort();
    }
    return held;
  });
}

// The worker is fetched, installed and takes over in the browser's time.
function untilControlled(game) {
  return game.waitFor(() => navigator.serviceWorker.controller !== null, 'the worker to control the page');
}

describe('the page offline and installed', { skip, timeout: 10 * 60 * 1000 }, () => {
  let browser;
  let font;
  const dirs = [];
  const servers = [];

  before(async () => {
    if (!chromium.path) throw new Error(chromium.why);
    font = checkNativeBuild();
    browser = await launchChromium();
  });

  after(async () => {
    if (browser) await browser.close();
    for (const server of servers) await server.stop();
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  // A copy of the built site at `folder` under a new server's root.
  async function serveCopy(folder) {
    const root = mkdtempSync(join(tmpdir(), 'zirks-offline-'));
    dirs.push(root);
    const site = join(root, folder);
    cpSync(SiteDir, site, { recursive: true });
    // Built a minute ago: the server tells the browser a file is unchanged when it was
    // modified within the same second, so a rebuild in this case must come later.
    const built = new Date(Date.now() - 60000);
    for (const name of readdirSync(site)) utimesSync(join(site, name), built, built);
    // The page of the site that holds the game's folder.
    if (folder) writeFileSync(join(root, 'index.html'), '<!DOCTYPE html><title>Games</title>\n');
    const server = await startServer(root);
    servers.push(server);
    return { site, server, url: new URL(folder ? `${folder}/` : '', server.url).href };
  }

  // Plays a few moves: the capsule goes where the keys send it and the picture follows.
  async function play(game, label) {
    const before = await game.expectConsistent(font, `${label} at start`);
    await game.press('ArrowLeft');
    await game.press('ArrowLeft');
    await game.press('ArrowUp');
    const after = await game.expectConsistent(font, `${label} after Left, Left, Up`);
    assert.equal(after.state.capsule.column, before.state.capsule.column - 2, `${label}: the capsule's column`);
    assert.notEqual(after.state.capsule.orientation, before.state.capsule.orientation, `${label}: the capsule's turn`);
    assert.notDeepEqual(after.attributes, before.attributes, `${label}: the picture did not move`);
  }

  it('has a manifest with relative addresses and the capsule icon at 192 and 512 pixels, opaque for home screens too', async () => {
    const manifest = JSON.parse(readFileSync(join(SiteDir, 'manifest.json'), 'utf8'));
    assert.equal(manifest.name, 'Zirks');
    assert.equal(manifest.short_name, 'Zirks');
    assert.equal(manifest.display, 'standalone');
    for (const field of ['start_url', 'scope']) {
      assert.equal(manifest[field], './', `${field} is the site's own folder, wherever it is served`);
    }
    for (const field of ['theme_color', 'background_color']) assert.match(manifest[field], /^#[0-9a-f]{6}$/, field);
    assert.deepEqual(manifest.icons.map((icon) => `${icon.sizes} ${icon.purpose || 'any'}`), ['192x192 any', '512x512 any', '512x512 maskable']);
    // A home screen cuts a maskable icon to a shape of its own, and fills what is
    // transparent in the one a phone's home screen takes from the page (180 x 180).
    const opaque = (picture) => picture.rgba.every((value, i) => i % 4 !== 3 || value === 255);
    for (const icon of manifest.icons) {
      assert.equal(icon.type, 'image/png');
      const picture = decodePng(readFileSync(join(SiteDir, icon.src)), icon.src);
      assert.equal(`${picture.width}x${picture.height}`, icon.sizes, `${icon.src}'s size`);
      if (icon.purpose === 'maskable') assert.ok(opaque(picture), `${icon.src} is opaque`);
    }
    const page = readFileSync(join(SiteDir, 'index.html'), 'utf8');
    const touchIcon = /<link rel="?apple-touch-icon"? href="?([^" >]+)"?>/.exec(page);
    assert.ok(touchIcon, 'the page names an icon for a phone\'s home screen');
    const touchPicture = decodePng(readFileSync(join(SiteDir, touchIcon[1])), touchIcon[1]);
    assert.equal(`${touchPicture.width}x${touchPicture.height}`, '180x180');
    assert.ok(opaque(touchPicture), `${touchIcon[1]} is opaque`);

    // Chromium reads it as the page's manifest and finds nothing wrong in it.
    const { server, url } = await serveCopy('');
    const game = await openGame(browser, url, '?clock=12:00:00.00');
    try {
      const cdp = await game.context.newCDPSession(game.page);
      const read = await cdp.send('Page.getAppManifest');
      assert.equal(read.url, new URL('manifest.json', url).href);
      assert.deepEqual(read.errors, []);
      assert.deepEqual(game.errors, []);
    } finally {
      await game.close();
      await server.stop();
    }
  });

  it('starts and plays with no network once loaded, from a folder of its own', async () => {
    const { site, server, url } = await serveCopy('games/zirks');
    const game = await openGame(browser, url, '?clock=12:00:00.00');
    try {
      await untilControlled(game);
      const version = workerVersion(site);
      const kept = workerFiles(site, '/games/zirks');
      for (const file of ['index.html', 'zirks.js', 'zirks.wasm', 'manifest.json', 'icon-512.png']) {
        assert.ok(kept.includes(`/games/zirks/${file}`), `the worker keeps ${file}`);
      }
      assert.deepEqual(await cachedFiles(game), { [`zirks-${version}`]: kept });

      // No network, and no server either: whatever the page gets now comes from the worker.
      await game.context.setOffline(true);
      await server.stop();
      const response = await game.page.reload();
      assert.ok(response.fromServiceWorker(), 'the page came from the worker');
      await game.firstFrame();
      await play(game, 'offline');
      assert.deepEqual(game.errors, []);
    } finally {
      await game.close();
    }
  });

  it('at the origin root, keeps only its own files and leaves the board and other sites to the network', async () => {
    const { site, server, url } = await serveCopy('');
    const elsewhere = await serveCopy('');
    const game = await openGame(browser, url, '?clock=12:00:00.00');
    try {
      await untilControlled(game);
      const asked = await game.page.evaluate(async (other) => {
        const answer = (address, options) => fetch(address, options).then((r) => r.status, () => 'no answer');
        return {
          board: await answer('/v1/boards/daily'),
          other: await answer(other, { mode: 'no-cors' }),
        };
      }, new URL('icon.png', elsewhere.url).href.replace('127.0.0.1', 'localhost'));
      // The board is not there (this server has no /v1/), and the other site answers opaquely.
      assert.deepEqual(asked, { board: 404, other: 0 });
      assert.deepEqual(await cachedFiles(game), { [`zirks-${workerVersion(site)}`]: workerFiles(site, '') },
        'the site is kept, and nothing else');

      await game.context.setOffline(true);
      const offline = await game.page.evaluate(() => fetch('/v1/boards/daily').then((r) => r.status, () => 'no answer'));
      assert.equal(offline, 'no answer', 'the board is never answered from the cache');
      // The requests this case made on purpose are the only ones that failed.
      const failed = game.errors.filter((error) => !/\/v1\/boards\/daily|localhost:|^console: Failed to load resource/.test(error));
      assert.deepEqual(failed, []);
    } finally {
      await game.close();
      await server.stop();
      await elsewhere.server.stop();
    }
  });

  it('replaces the kept site with a rebuilt one at the next visit and removes the old cache', async () => {
    const { site, server, url } = await serveCopy('');
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    try {
      const first = await openGame(browser, url, '?clock=12:00:00.00', { reuse: context });
      await untilControlled(first);
      assert.ok(await first.page.locator('#update').isHidden(), 'the first visit has no new version to tell of');
      const oldVersion = workerVersion(site);
      assert.deepEqual(Object.keys(await cachedFiles(first)), [`zirks-${oldVersion}`]);
      await first.close();

      // A new build: one file of the site changed, so the worker is written again.
      const page = join(site, 'index.html');
      writeFileSync(page, readFileSync(page, 'utf8').replace('<title>', '<meta name="zirks-build" content="second">\n<title>'));
      restampWorker(site);
      const newVersion = workerVersion(site);
      assert.notEqual(newVersion, oldVersion, 'a changed site has a new version');

      // The next visit starts from the kept site, and leaves the new one kept in its place.
      // The worker takes over on the browser's own time, so this visit is on the real clock.
      const second = await openGame(browser, url, '?clock=12:00:00.00', { reuse: context, fakeClock: false, firstFrame: false });
      await second.waitFor(async (name) => {
        const names = await caches.keys();
        return names.length === 1 && names[0] === name;
      }, 'the new version to replace the kept one', { arg: `zirks-${newVersion}` });
      // The visit says the new version is ready, and its Reload button loads it.
      await second.waitFor(() => !document.getElementById('update').hidden, 'the notice of a new version');
      assert.match(await second.page.locator('#update').innerText(), /new version/);
      await second.page.getByRole('button', { name: 'Reload' }).click();
      await second.waitFor(() => document.querySelector('meta[name="zirks-build"]')?.content === 'second', 'the new version loaded');
      await second.waitFor(() => window.zirks && window.zirks.ready, "the new version's program");
      await second.close();

      // With no network, the page is the new build's, and it plays.
      await context.setOffline(true);
      await server.stop();
      const third = await openGame(browser, url, '?clock=12:00:00.00', { reuse: context });
      assert.equal(await third.page.evaluate(() => document.querySelector('meta[name="zirks-build"]')?.content), 'second');
      await play(third, 'the new build offline');
      assert.deepEqual(third.errors, []);
      await third.close();
    } finally {
      await context.close();
    }
  });
});
