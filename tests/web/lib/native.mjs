// Where the native build is whose zirks-sim, font table and screen facts the browser
// tests compare the page with.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const Root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const NativeDir = process.env.ZIRKS_NATIVE_BUILD || join(Root, 'build/ci');
// Written by the native build from the game's own definitions (tests/web/ScreenFacts.cpp).
export const ScreenFactsPath = join(NativeDir, 'tests/web/screen-facts.json');
