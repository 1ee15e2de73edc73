// A real zirks-board for the browser tests: serving the site on 127.0.0.1, its clock moved
// by an offset file in its folder, stopped by stop().
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { NativeDir, SiteDir } from './harness.mjs';

export const BoardPath = process.env.ZIRKS_BOARD || join(NativeDir, 'src/app/zirks-board');
// The page's clock starts on this day (lib/harness.mjs); the board's is moved to it.
export const PageDay = new Date(2030, 0, 1, 8, 0, 0).getTime();

// How long zirks-board may take to say it serves, and to end once asked.
const BoardSeconds = 60;

// zirks-board serving the site with its database `db` in `folder`, stopped by stop();
// `port` 0 takes a free one, `options` are more of serve's options. Unless `options` give
// their own, no game is held for a person's look (--hold-top 0) and one worker verifies.
export function startBoard(folder, port, db = 'board.sqlite', options = []) {
  const defaults = [['--hold-top', '0'], ['--workers', '1']].filter(([name]) => !options.includes(name)).flat();
  return new Promise((resolve, reject) => {
    const child = spawn(BoardPath, ['serve', '--create', ...defaults, '--site', SiteDir, '--listen', `127.0.0.1:${port}`,
      '--db', join(folder, db),
      '--clock-offset-file', join(folder, 'offset'), ...options], { stdio: ['ignore', 'pipe', 'inherit'] });
    const exited = new Promise((done) => child.once('exit', (code, signal) => done(signal || `status ${code}`)));
    // Ends the board, or kills it and says so when it does not end in time.
    const stop = async () => {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      let timer;
      const late = new Promise((done) => { timer = setTimeout(() => done(true), BoardSeconds * 1000); });
      const killed = await Promise.race([exited.then(() => false), late]);
      clearTimeout(timer);
      if (killed) {
        child.kill('SIGKILL');
        await exited;
        throw new Error(`zirks-board did not end within ${BoardSeconds} s of SIGTERM`);
      }
    };
    let line = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`zirks-board did not say it serves within ${BoardSeconds} s: ${line}`));
    }, BoardSeconds * 1000);
    child.stdout.on('data', (data) => {
      line += data;
      const found = /serving (http:\/\/[^/]+)\//.exec(line);
      if (found) {
        clearTimeout(timer);
        resolve({ url: found[1], stop });
      }
    });
    exited.then((how) => {
      clearTimeout(timer);
      reject(new Error(`zirks-board ended (${how}) before serving: ${line}`));
    });
  });
}
