// Transactions: contention between SDK instances, abort, and hashes of
// values the SDK hashes in its own way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { ref, set, get, runTransaction } from 'firebase/database';
import { startServer, removeDataDir } from './server.mjs';
import { connect } from './sdk.mjs';

let server;

before(async () => { server = await startServer(); });
after(async () => { await server.stop(); removeDataDir(server.dataDir); });

test('8 instances x 10 increments end at exactly the committed count', async () => {
  const clients = Array.from({ length: 8 }, () => connect(server));
  try {
    let committed = 0;
    await Promise.all(clients.map(async (c) => {
      for (let i = 0; i < 10; i++) {
        try {
          const result = await runTransaction(ref(c.db, 'counters/c1'), (v) => (v ?? 0) + 1);
          if (result.committed) committed++;
        } catch (e) {
          if (!String(e).includes('maxretry')) throw e;
        }
      }
    }));
    const reader = connect(server);
    const final = (await get(ref(reader.db, 'counters/c1'))).val();
    await reader.close();
    assert.ok(committed >= 70, `committed ${committed}`);
    assert.equal(final, committed);
  } finally {
    await Promise.all(clients.map((c) => c.close()));
  }
});

test('returning undefined aborts without writing', async () => {
  const c = connect(server);
  try {
    await set(ref(c.db, 'abort/v'), 2);
    const result = await runTransaction(ref(c.db, 'abort/v'), () => undefined);
    assert.equal(result.committed, false);
    assert.equal((await get(ref(c.db, 'abort/v'))).val(), 2);
  } finally {
    await c.close();
  }
});

test('transactions commit on values whose hash needs the SDK number form', async () => {
  const writer = connect(server);
  const values = {
    quirk: 3.9999999999999996, tiny: 5e-324, small: 2.2250738585072014e-308, big: 1.7976931348623157e308,
    nested: { 2: 'x', 10: 'y', deep: { '007': 1, 7: 2, b: [1, 2] } }, text: '😀\uE000', ts: 1798033091766,
  };
  try {
    for (const [key, value] of Object.entries(values)) await set(ref(writer.db, `h/${key}`), value);
    for (const key of Object.keys(values)) {
      const fresh = connect(server);
      try {
        let runs = 0;
        const result = await runTransaction(ref(fresh.db, `h/${key}`), (v) => {
          runs++;
          return v === null ? null : { was: v };
        });
        assert.equal(result.committed, true, key);
        assert.ok(runs <= 2, `${key} ran ${runs} times (hash mismatch)`);
      } finally {
        await fresh.close();
      }
    }
  } finally {
    await writer.close();
  }
});
