// A static file server for the built site: Python's http.server on 127.0.0.1 at a port the
// system picks. It is stopped by stop(), and also when this process exits however it exits:
// the server watches its standard input, which closes when this process is gone, even if it
// was killed outright.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

const live = new Set();
function killAll() {
  for (const child of live) child.kill('SIGKILL');
}
process.on('exit', killAll);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    killAll();
    process.kill(process.pid, signal);
  });
}

// http.server as `python3 -m http.server` runs it, ended when its standard input closes.
const ServeUntilOrphaned = `
import os, runpy, sys, threading
def watch():
    sys.stdin.buffer.read()
    os._exit(0)
threading.Thread(target=watch, daemon=True).start()
sys.argv[0] = 'http.server'
runpy.run_module('http.server', run_name='__main__', alter_sys=True)
`;

function python() {
  return process.env.ZIRKS_PYTHON || (existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3');
}

// Resolves to { url, stop } once the server listens; rejects if it dies first or stays silent.
export function startServer(directory, { seconds = 60 } = {}) {
  if (!existsSync(join(directory, 'index.html'))) {
    return Promise.reject(new Error(`${directory} holds no index.html: build the site first`));
  }
  const child = spawn(
    python(),
    ['-u', '-c', ServeUntilOrphaned, '--bind', '127.0.0.1', '--directory', directory, '0'],
    { stdio: ['pipe', 'pipe', 'pipe'] },
  );
  live.add(child);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  exited.then(() => live.delete(child));
  let errors = '';
  child.stderr.on('data', (chunk) => {
    // Keep only what is not the one-line log of a request.
    for (const line of chunk.toString().split('\n')) {
      if (line && !/" \d{3} /.test(line)) errors += line + '\n';
    }
  });

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
  };

  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => {
      stop();
      reject(new Error(`http.server did not say it listens within ${seconds} s${errors ? ': ' + errors : ''}`));
    }, seconds * 1000);
    child.once('error', (error) => {
      clearTimeout(timer);
      reject(new Error(`cannot start ${python()}: ${error.message}`));
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`http.server ended (${signal || 'status ' + code}) before it listened: ${errors}`));
    });
    child.stdout.on('data', (chunk) => {
      out += chunk.toString();
      const match = /port (\d+)/.exec(out);
      if (match) {
        clearTimeout(timer);
        child.stdout.removeAllListeners('data');
        child.stdout.resume();
        resolve({ url: `http://127.0.0.1:${match[1]}/`, stop, process: child });
      }
    });
  });
}
