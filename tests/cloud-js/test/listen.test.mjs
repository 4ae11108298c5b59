// onValue and onChildAdded: initial data, order, previous keys, and changes
// made at, below and above the listened location by any client.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { ref, set, update, onValue, onChildAdded, off } from 'firebase/database';
import { startServer, removeDataDir } from './server.mjs';
import { connect, waitFor } from './sdk.mjs';

let server;
let writer;
let reader;

before(async () => {
  server = await startServer();
  writer = connect(server);
  reader = connect(server);
});

after(async () => {
  await writer.close();
  await reader.close();
  await server.stop();
  removeDataDir(server.dataDir);
});

test('onValue reports the current value first, then every change', async () => {
  await set(ref(writer.db, 'g/settings'), { rounds: 3, timer: { seconds: 20 } });
  const seen = [];
  const unsubscribe = onValue(ref(reader.db, 'g/settings'), (snap) => seen.push(snap.val()));
  await waitFor((v) => v.length === 1, seen, 'initial value');
  await update(ref(writer.db, 'g'), { 'settings/rounds': 5, 'settings/timer': null });
  await waitFor((v) => v.length === 2, seen, 'the change');
  assert.deepEqual(seen, [{ rounds: 3, timer: { seconds: 20 } }, { rounds: 5 }]);
  unsubscribe();
});

test("the writer's own listener does not flicker", async () => {
  const seen = [];
  const unsubscribe = onValue(ref(writer.db, 'own/v'), (snap) => seen.push(snap.val()));
  await waitFor((v) => v.length === 1, seen, 'initial value');
  for (let i = 1; i <= 3; i++) await set(ref(writer.db, 'own/v'), i);
  await waitFor((v) => v.at(-1) === 3, seen, 'last write');
  assert.deepEqual(seen, [null, 1, 2, 3]);
  unsubscribe();
});

test('onChildAdded gives children in key order with previous keys', async () => {
  await set(ref(writer.db, 'kids'), { a: 1, 10: 1, 2: 1, 0: 1, 1: 1 });
  const seen = [];
  const list = ref(reader.db, 'kids');
  onChildAdded(list, (snap, prev) => seen.push([snap.key, prev ?? null]));
  await waitFor((v) => v.length === 5, seen, 'existing children');
  assert.deepEqual(seen, [['0', null], ['1', '0'], ['2', '1'], ['10', '2'], ['a', '10']]);
  await update(ref(writer.db, 'kids'), { 5: 1, b: 1 });
  await waitFor((v) => v.length === 7, seen, 'new children');
  assert.deepEqual(seen.slice(5).sort(), [['5', '2'], ['b', 'a']]);
  off(list);
});

test('listens on a parent and a child both see writes at, below and above them', async () => {
  await set(ref(writer.db, 'pc'), { child: { x: 1 }, other: 1 });
  const parent = [];
  const child = [];
  const offParent = onValue(ref(reader.db, 'pc'), (s) => parent.push(s.val()));
  const offChild = onValue(ref(reader.db, 'pc/child'), (s) => child.push(s.val()));
  await waitFor((v) => v.length === 1, parent, 'parent initial');
  await waitFor((v) => v.length === 1, child, 'child initial');
  await set(ref(writer.db, 'pc/child/x'), 2);                       // below both
  await waitFor((v) => v.at(-1)?.x === 2, child, 'child sees a write below it');
  await set(ref(writer.db, 'pc'), { child: { x: 3 }, other: 2 });    // at the parent, above the child
  await waitFor((v) => v.at(-1)?.x === 3, child, 'child sees a write above it');
  await waitFor((v) => v.at(-1)?.other === 2, parent, 'parent sees a write at it');
  await set(ref(writer.db, 'pc/other'), 4);                         // beside the child
  await waitFor((v) => v.at(-1)?.other === 4, parent, 'parent sees a write below it');
  assert.deepEqual(child.at(-1), { x: 3 });
  offParent();
  offChild();
});

test('a query listen is answered with the data the SDK filters itself', async () => {
  const { query, orderByChild, limitToLast } = await import('firebase/database');
  await set(ref(writer.db, 'scores'), { ann: { score: 9 }, bo: { score: 3 }, cy: { score: 1 }, di: { score: 7 } });
  const seen = [];
  const off1 = onValue(query(ref(reader.db, 'scores'), orderByChild('score'), limitToLast(2)), (s) => {
    const keys = [];
    s.forEach((c) => { keys.push(c.key); });
    seen.push(keys);
  });
  await waitFor((v) => v.length >= 1, seen, 'query result');
  assert.deepEqual(seen.at(-1), ['di', 'ann']);
  await set(ref(writer.db, 'scores/cy/score'), 10);
  await waitFor((v) => v.at(-1)?.join() === 'ann,cy', seen, 'query update');
  off1();
});

test('a listener above the stored units sees leaves and removals at every level', async () => {
  // match/<lang>/<uid> is stored one level deeper than the other keys.
  for (const top of ['match', 'levels']) {
    const seen = [];
    const unsubscribe = onValue(ref(reader.db, top), (snap) => seen.push(JSON.stringify(snap.val())));
    await waitFor((v) => v.length === 1, seen, `${top}: initial value`);
    const last = (want, what) => waitFor((v) => v.at(-1) === JSON.stringify(want), seen, `${top}: ${what}`);
    await set(ref(writer.db, `${top}/a/u1`), 7);
    await set(ref(writer.db, `${top}/b/u3`), 7);
    await last({ a: { u1: 7 }, b: { u3: 7 } }, 'two children');
    await set(ref(writer.db, `${top}/a`), 5);
    await last({ a: 5, b: { u3: 7 } }, 'a leaf above a child');
    await update(ref(writer.db, top), { 'a/u1': 8, b: null });
    await last({ a: { u1: 8 } }, 'the leaf replaced and a child removed');
    await set(ref(writer.db, `${top}/a/u1`), null);
    await last(null, 'empty');
    unsubscribe();
  }
});
