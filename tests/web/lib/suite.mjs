// What the browser suites set up alike: Chromium (or why a suite is skipped without it),
// and for a suite of the site, the site served on 127.0.0.1 and one browser, both
// stopped after its cases with every page it opened.
import { after, before } from 'node:test';
import { findChromium, launchChromium } from './browser.mjs';
import { checkNativeBuild, SiteDir } from './harness.mjs';
import { startServer } from './server.mjs';

export const chromium = findChromium();
export const skip = chromium.path || chromium.named ? false : `Chromium cannot be found (${chromium.why}): the browser tests are skipped`;

// Inside a describe(): starts the server and the browser before the suite's cases and
// stops them after. `ready` is given { server, browser, font } once they are up; the
// pages the cases push onto `pages` are closed at the end.
export function siteSuite({ pages = [], ready }) {
  let server = null;
  let browser = null;
  before(async () => {
    if (!chromium.path) throw new Error(chromium.why);
    const font = checkNativeBuild();
    server = await startServer(SiteDir);
    browser = await launchChromium();
    ready({ server, browser, font });
  });
  after(async () => {
    for (const page of pages) await page.close().catch(() => {});
    if (browser) await browser.close();
    if (server) await server.stop();
  });
}
