// set / get / update / remove with nested data, normalisation and server values.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { ref, set, get, update, remove, serverTimestamp, increment, push } from 'firebase/database';
import { startServer, removeDataDir } from './server.mjs';
import { connect } from './sdk.mjs';

let server;
let client;

before(async () => {
  server = await startServer();
  client = connect(server);
});

after(async () => {
  await client.close();
  await server.stop();
  removeDataDir(server.dataDir);
});

test('set and get nested data with a server timestamp', async () => {
  const before = Date.now();
  await set(ref(client.db, 'games/g1'), {
    title: 'Quiz', pi: 3.5, flag: true, arr: ['x', 'y'], empty: {}, nothing: null,
    settings: { rounds: 3, timer: { seconds: 20 } }, createdAt: serverTimestamp(),
  });
  const value = (await get(ref(client.db, 'games/g1'))).val();
  assert.ok(value.createdAt >= before - 1000 && value.createdAt <= Date.now() + 1000, `createdAt ${value.createdAt}`);
  delete value.createdAt;
  assert.deepEqual(value, { title: 'Quiz', pi: 3.5, flag: true, arr: ['x', 'y'], settings: { rounds: 3, timer: { seconds: 20 } } });
});

test('update applies multi-path changes and normalises raw values', async () => {
  await set(ref(client.db, 'u'), { keep: 1, gone: 'x', sub: { a: 1 }, n: 5 });
  await update(ref(client.db, 'u'), {
    gone: {}, sub: null, 'deep/er/leaf': 'v', arr: [1, null, 3], n: increment(2), 'm/inner': {},
  });
  const value = (await get(ref(client.db, 'u'))).val();
  // The SDK shows {"0":1,"2":3} as the sparse array [1, <empty>, 3].
  assert.equal(JSON.stringify(value), JSON.stringify({ arr: [1, null, 3], deep: { er: { leaf: 'v' } }, keep: 1, n: 7 }));
});

test('increment starts from zero on a missing or non-number value', async () => {
  await set(ref(client.db, 'inc/text'), 'words');
  await update(ref(client.db, 'inc'), { text: increment(4), missing: increment(-2.5) });
  assert.deepEqual((await get(ref(client.db, 'inc'))).val(), { text: 4, missing: -2.5 });
});

test('remove deletes and empty parents vanish', async () => {
  await set(ref(client.db, 'r/a/b'), 1);
  await remove(ref(client.db, 'r/a/b'));
  assert.equal((await get(ref(client.db, 'r'))).exists(), false);
});

test('a value larger than one frame arrives whole', async () => {
  // No characters above U+FFFF: the SDK cuts pieces by UTF-16 units and can
  // split a surrogate pair itself, which no server can repair.
  const big = 'é中x'.repeat(20000);
  await set(ref(client.db, 'big'), big);
  const other = connect(server);
  try {
    const got = (await get(ref(other.db, 'big'))).val();
    let first = -1;
    for (let i = 0; i < Math.max(got.length, big.length) && first < 0; i++) if (got[i] !== big[i]) first = i;
    assert.deepEqual({ length: got.length, firstDifference: first }, { length: big.length, firstDifference: -1 });
  } finally {
    await other.close();
  }
});

test('numbers keep their double value', async () => {
  const values = { a: 0.1 + 0.2, b: 1e21, c: -1e-7, d: 9007199254740991, e: 5e-324, f: 3.9999999999999996 };
  await set(ref(client.db, 'nums'), values);
  const other = connect(server);
  try {
    assert.deepEqual((await get(ref(other.db, 'nums'))).val(), values);
  } finally {
    await other.close();
  }
});

test('push ids sort after integer keys', async () => {
  const list = ref(client.db, 'list');
  await set(list, { 2: 'two', 10: 'ten' });
  const key = push(list, 'pushed').key;
  await get(list);
  const other = connect(server);
  try {
    const keys = [];
    (await get(ref(other.db, 'list'))).forEach((child) => { keys.push(child.key); });
    assert.deepEqual(keys, ['2', '10', key]);
  } finally {
    await other.close();
  }
});

test('a write with a lone surrogate is refused and the connection goes on', async () => {
  // Half of a surrogate pair: JSON.stringify sends it as "\ud83d" on its own.
  await assert.rejects(set(ref(client.db, 'lone'), 'a\ud83db'), /INVALID_REQUEST/i);
  await set(ref(client.db, 'lone'), 'whole \ud83d\ude00');
  assert.equal((await get(ref(client.db, 'lone'))).val(), 'whole \ud83d\ude00');
});
