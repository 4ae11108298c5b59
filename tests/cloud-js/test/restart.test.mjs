// The journal: a restarted server has every acknowledged write, after a
// clean stop and after SIGKILL in the middle of a stream of writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ref, set, get, onValue } from 'firebase/database';
import { startServer, removeDataDir } from './server.mjs';
import { connect, waitFor } from './sdk.mjs';

test('the SDK reconnects after a restart and finds its data', async () => {
  let server = await startServer();
  const { dataDir, port } = server;
  const c = connect(server);
  try {
    await set(ref(c.db, 'keep'), { a: { b: [1, 2, 3] }, s: 'text' });
    const seen = [];
    const unsubscribe = onValue(ref(c.db, 'keep/s'), (s) => seen.push(s.val()));
    await waitFor((v) => v.length === 1, seen, 'initial value');
    await server.stop();
    server = await startServer({ dataDir, port });
    const other = connect(server);
    await set(ref(other.db, 'keep/s'), 'after restart');
    await waitFor((v) => v.at(-1) === 'after restart', seen, 'push after reconnect', 15000);
    assert.deepEqual((await get(ref(other.db, 'keep/a'))).val(), { b: [1, 2, 3] });
    unsubscribe();
    await other.close();
  } finally {
    await c.close();
    await server.stop();
    removeDataDir(dataDir);
  }
});

test('every acknowledged write survives SIGKILL', async () => {
  let server = await startServer({ args: ['--snapshot-every', '50'] });
  const { dataDir } = server;
  const acked = [];
  const c = connect(server);
  try {
    let stop = false;
    const writers = [0, 1, 2, 3].map(async (w) => {
      for (let i = 0; !stop; i++) {
        const key = `w${w}_${i}`;
        await set(ref(c.db, `stream/${key}`), { i, w });
        acked.push(key);
      }
    });
    await waitFor((v) => v.length >= 200, acked, 'acknowledged writes', 20000);
    await server.kill();
    stop = true;
    const count = acked.length;
    await c.close();
    await Promise.race([Promise.all(writers), new Promise((r) => setTimeout(r, 200))]);
    server = await startServer({ dataDir });
    const reader = connect(server);
    const stored = (await get(ref(reader.db, 'stream'))).val() ?? {};
    await reader.close();
    const missing = acked.slice(0, count).filter((k) => !(k in stored));
    assert.deepEqual(missing, []);
  } finally {
    await server.stop();
    removeDataDir(dataDir);
  }
});
