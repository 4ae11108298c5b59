// Starts and stops a real quizmap-cloud process for the conformance tests.
//
// The binary comes from QUIZMAP_CLOUD_BIN (set by ctest). Each server gets a
// fresh data folder unless one is passed, listens on a free loopback port and
// reports it in its "event=listening" log line.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const serverBinary = () => {
  const bin = process.env.QUIZMAP_CLOUD_BIN;
  if (!bin) throw new Error('QUIZMAP_CLOUD_BIN is not set (path of the quizmap-cloud binary)');
  return bin;
};

export function makeDataDir() {
  return mkdtempSync(join(tmpdir(), 'quizmap-cloud-js-'));
}

export function removeDataDir(dir) {
  rmSync(dir, { recursive: true, force: true });
}

// Starts the server; resolves with { port, dataDir, devToken, adminToken, proc, log, stop, kill }.
export function startServer({ dataDir = makeDataDir(), port = 0, args = [] } = {}) {
  return new Promise((resolve, reject) => {
    const proc = spawn(serverBinary(), ['--listen', `127.0.0.1:${port}`, '--data-dir', dataDir, ...args], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const log = [];
    let settled = false;
    const timer = setTimeout(() => {
      if (!settled) { settled = true; proc.kill('SIGKILL'); reject(new Error('server did not start: ' + log.join('\n'))); }
    }, 10000);
    let pending = '';
    proc.stderr.on('data', (chunk) => {
      pending += chunk.toString();
      let nl;
      while ((nl = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, nl);
        pending = pending.slice(nl + 1);
        log.push(line);
        const m = / event=listening .*port=(\d+)/.exec(line);
        if (m && !settled) {
          settled = true;
          clearTimeout(timer);
          const server = {
            port: Number(m[1]),
            dataDir,
            proc,
            log,
            devToken: readFileSync(join(dataDir, 'dev-token'), 'utf8').trim(),
            adminToken: readFileSync(join(dataDir, 'admin-token'), 'utf8').trim(),
            exited: new Promise((res) => proc.once('exit', (code, signal) => res({ code, signal }))),
          };
          server.stop = async () => { proc.kill('SIGTERM'); return server.exited; };
          server.kill = async () => { proc.kill('SIGKILL'); return server.exited; };
          resolve(server);
        }
      }
    });
    proc.once('exit', (code) => {
      if (!settled) { settled = true; clearTimeout(timer); reject(new Error(`server exited ${code}: ${log.join('\n')}`)); }
    });
  });
}
