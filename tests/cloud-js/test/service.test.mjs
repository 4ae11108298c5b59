// Access without the token, the test clock and the admin command.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { initializeApp, deleteApp } from 'firebase/app';
import { getDatabase, connectDatabaseEmulator, ref, set, get, serverTimestamp, goOffline } from 'firebase/database';
import { startServer, removeDataDir, serverBinary } from './server.mjs';
import { connect } from './sdk.mjs';

const run = promisify(execFile);
let server;

before(async () => { server = await startServer({ args: ['--test-clock'] }); });
after(async () => { await server.stop(); removeDataDir(server.dataDir); });

// Each gateway keeps a test clock of its own: they are moved together.
const clock = async (body, token = server.adminToken) => {
  const answers = await Promise.all(server.ports.map((port) => fetch(`http://127.0.0.1:${port}/.admin/clock`, {
    method: body ? 'POST' : 'GET',
    headers: { authorization: `Bearer ${token}` },
    body: body ? JSON.stringify(body) : undefined,
  })));
  return answers[0];
};

test('a client without the token is denied', async () => {
  const app = initializeApp({ databaseURL: 'https://demo-default-rtdb.firebaseio.com' }, 'anonymous');
  const db = getDatabase(app);
  connectDatabaseEmulator(db, '127.0.0.1', server.port);
  try {
    await assert.rejects(set(ref(db, 'x'), 1), /PERMISSION_DENIED/);
  } finally {
    goOffline(db);
    await deleteApp(app);
  }
});

test('the test clock moves only when the admin says so', async () => {
  assert.equal((await clock({ set: 1798000000000 }, 'wrong-token')).status, 401);
  const set1 = await (await clock({ set: 1798000000000 })).json();
  assert.equal(set1.now, 1798000000000);
  const c = connect(server);
  try {
    await set(ref(c.db, 'clock/a'), serverTimestamp());
    assert.equal((await clock({ advance: 15000 })).status, 200);
    await set(ref(c.db, 'clock/b'), serverTimestamp());
    const other = connect(server);
    const value = (await get(ref(other.db, 'clock'))).val();
    await other.close();
    assert.deepEqual(value, { a: 1798000000000, b: 1798000015000 });
    assert.equal((await (await clock()).json()).now, 1798000015000);
  } finally {
    await c.close();
  }
});

test('the admin command sets, updates, reads and removes', async () => {
  const admin = (...args) => run(serverBinary(), ['admin', '--server', `127.0.0.1:${server.port}`,
    '--data-dir', server.dataDir, ...args]);
  assert.equal((await admin('set', '/GameConfig', '{"GooglePlayBundle": 41}')).stdout.trim(), 'ok');
  await admin('update', '/GameConfig', '{"GooglePlayBundle": 42, "other/deep": "x"}');
  assert.deepEqual(JSON.parse((await admin('get', '/GameConfig')).stdout), { GooglePlayBundle: 42, other: { deep: 'x' } });
  await admin('remove', '/GameConfig/other');
  assert.deepEqual(JSON.parse((await admin('get', '/GameConfig')).stdout), { GooglePlayBundle: 42 });
  await assert.rejects(admin('get', '/bad.key'), /bad path/);
});
