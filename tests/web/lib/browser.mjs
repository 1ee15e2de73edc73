// Starts Debian's chromium (or the one ZIRKS_CHROMIUM names) headless through playwright-core,
// which downloads no browser of its own.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

const Names = ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'];

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// The browser's path, or null with the reason in `why` (and `named` when ZIRKS_CHROMIUM
// names a browser that is not there: a mistake to report, not a reason to skip).
export function findChromium() {
  const named = process.env.ZIRKS_CHROMIUM;
  if (named) {
    if (executable(named)) return { path: named };
    return { path: null, named: true, why: `ZIRKS_CHROMIUM=${named} is not an executable file` };
  }
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of Names) {
      const path = join(dir || '.', name);
      if (executable(path)) return { path };
    }
  }
  return { path: null, why: `no ${Names.join(', ')} on PATH and ZIRKS_CHROMIUM is not set` };
}

// The flags keep a headless browser from reaching out to the network on its own.
export const ChromiumArgs = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-extensions',
];

export async function launchChromium(extraArgs = []) {
  const found = findChromium();
  if (!found.path) throw new Error(found.why);
  return chromium.launch({
    executablePath: found.path,
    headless: true,
    args: [...ChromiumArgs, ...extraArgs],
    timeout: 120000,
  });
}
