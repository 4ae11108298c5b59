// Starts and stops a real quizmap-cloud process for the conformance tests.
//
// The binary comes from QUIZMAP_CLOUD_BIN (set by ctest). Each server gets a
// fresh data folder unless one is passed, listens on a free loopback port and
// reports it in its "event=listening" log line.
//
// With QUIZMAP_TEST_REDIS=HOST:PORT (run-tests.sh --redis) every "server" is
// two gateways on that Redis (--store redis, a key prefix of their own per
// data folder, the secrets and signing key of the first shared with the
// second); connect() alternates between them, so a test's writer and its
// listener go through different gateways. A restart keeps both ports.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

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

const redis = process.env.QUIZMAP_TEST_REDIS;
const gatewayPorts = new Map();  // data folder -> ports of its two gateways

// Starts the server; resolves with { port, ports, dataDir, devToken, adminToken, proc, log, stop, kill }.
export async function startServer({ dataDir = makeDataDir(), port = 0, args = [] } = {}) {
  if (!redis) return startOne({ dataDir, port, args });
  const [portA, portB] = gatewayPorts.get(dataDir) ?? [port, 0];
  const shared = ['--store', 'redis', '--redis', redis, '--redis-prefix', `${basename(dataDir)}:`];
  const a = await startOne({ dataDir, port: portA, args: [...shared, ...args] });
  const dirB = join(dataDir, 'gateway-b');
  mkdirSync(dirB, { recursive: true });
  let b;
  try {
    b = await startOne({
      dataDir: dirB, tokenDir: dataDir, port: portB,
      args: [...shared, '--dev-token-file', join(dataDir, 'dev-token'), '--admin-token-file', join(dataDir, 'admin-token'),
        '--signing-key-file', join(dataDir, 'signing-key.pem'),
        ...(args.includes('--no-matchmaker') ? [] : ['--no-matchmaker']), ...args],
    });
  } catch (e) {
    await a.kill();
    throw e;
  }
  gatewayPorts.set(dataDir, [a.port, b.port]);
  return {
    ...a,
    ports: [a.port, b.port],
    gateways: [a, b],
    exited: Promise.all([a.exited, b.exited]),
    stop: async () => Promise.all([a.stop(), b.stop()]),
    kill: async () => Promise.all([a.kill(), b.kill()]),
  };
}

function startOne({ dataDir, tokenDir = dataDir, port = 0, args = [] }) {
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
            ports: [Number(m[1])],
            dataDir,
            proc,
            log,
            devToken: readFileSync(join(tokenDir, 'dev-token'), 'utf8').trim(),
            adminToken: readFileSync(join(tokenDir, 'admin-token'), 'utf8').trim(),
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
