// The site as built stays within the size the page is held to (bench/web_size.sh says
// every file's size and the limits).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { it } from 'node:test';
import { SiteDir } from './lib/harness.mjs';

it('the whole site and the program stay within their sizes', () => {
  const script = join(import.meta.dirname, '..', '..', 'bench', 'web_size.sh');
  const run = spawnSync(script, [SiteDir], { encoding: 'utf8' });
  assert.equal(run.status, 0, `${run.stdout}${run.stderr}`);
});
