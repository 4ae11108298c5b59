// Anonymous sign-in through the auth SDK's emulator interface, and the
// shipped access rules as an SDK client meets them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import faye from 'faye-websocket';
import { initializeApp, deleteApp } from 'firebase/app';
import { getAuth, connectAuthEmulator, signInAnonymously, signOut } from 'firebase/auth';
import {
  getDatabase, connectDatabaseEmulator, ref, set, get, onValue, runTransaction, serverTimestamp, goOffline,
} from 'firebase/database';
import { startServer, removeDataDir } from './server.mjs';

let server;
let service;
let counter = 0;

before(async () => {
  server = await startServer({ args: ['--test-clock'] });
  service = sdkApp({ mockUserToken: server.adminToken });
  await set(ref(service.db, 'GameConfig'), { GooglePlayBundle: 41 });
});

after(async () => {
  await service.close();
  await server.stop();
  removeDataDir(server.dataDir);
});

function sdkApp(emulatorOptions) {
  const app = initializeApp(
    { apiKey: 'test-api-key', projectId: 'quizmap', databaseURL: 'https://demo-default-rtdb.firebaseio.com' },
    `auth-${process.pid}-${++counter}`,
  );
  const db = getDatabase(app);
  connectDatabaseEmulator(db, '127.0.0.1', server.port, emulatorOptions);
  return { app, db, async close() { goOffline(db); await deleteApp(app); } };
}

// Moves the test clock of every gateway; the first one's answer.
async function moveClock(body) {
  const answers = await Promise.all(server.ports.map((port) => fetch(`http://127.0.0.1:${port}/.admin/clock`, {
    method: 'POST', headers: { authorization: `Bearer ${server.adminToken}` }, body: JSON.stringify(body),
  })));
  return answers[0];
}

// A player signed in anonymously; the database uses its id token. With
// several gateways it signs in through the first and uses the database
// through the last, as a player whose connection moved would.
async function player() {
  const app = initializeApp(
    { apiKey: 'test-api-key', projectId: 'quizmap', databaseURL: 'https://demo-default-rtdb.firebaseio.com' },
    `player-${process.pid}-${++counter}`,
  );
  const auth = getAuth(app);
  connectAuthEmulator(auth, `http://127.0.0.1:${server.port}`, { disableWarnings: true });
  const { user } = await signInAnonymously(auth);
  const db = getDatabase(app);
  connectDatabaseEmulator(db, '127.0.0.1', server.ports.at(-1));
  return {
    app, auth, db, user, uid: user.uid,
    // Signing out stops the auth SDK's proactive refresh timer, which
    // deleteApp alone leaves running.
    async close() { goOffline(db); await signOut(auth); await deleteApp(app); },
  };
}

// Resolves with the error of a listener that the server cancels.
function listenError(db, path) {
  return new Promise((resolve, reject) => {
    const stop = onValue(ref(db, path), (snap) => { stop(); reject(new Error(`got data ${JSON.stringify(snap.val())}`)); },
      (error) => resolve(error));
  });
}

// One raw protocol exchange: hello, then the requests; resolves with the
// replies by request number.
function rawExchange(requests) {
  return new Promise((resolve, reject) => {
    const ws = new faye.Client(`ws://127.0.0.1:${server.port}/.ws?v=5&ns=raw`);
    const replies = {};
    const timer = setTimeout(() => { ws.close(); reject(new Error(`no replies: ${JSON.stringify(replies)}`)); }, 5000);
    ws.on('message', (event) => {
      const message = JSON.parse(event.data);
      if (message.t === 'c') {
        for (const [r, a, b] of requests) ws.send(JSON.stringify({ t: 'd', d: { r, a, b } }));
        return;
      }
      if (message.d.r === undefined) return;
      replies[message.d.r] = message.d.b;
      if (Object.keys(replies).length === requests.length) { clearTimeout(timer); ws.close(); resolve(replies); }
    });
  });
}

test('an anonymous player gets an id token the database accepts', async () => {
  const a = await player();
  try {
    assert.match(a.uid, /^[A-Za-z0-9]{28}$/);
    assert.equal(a.user.isAnonymous, true);
    const claims = JSON.parse(Buffer.from((await a.user.getIdToken()).split('.')[1], 'base64url').toString());
    assert.equal(claims.sub, a.uid);
    assert.equal(claims.exp - claims.iat, 3600);
    await set(ref(a.db, `Users/${a.uid}/public_info`), { fb_id: '', extra_try: false, avatar_index: 2 });
    await set(ref(a.db, `Users/${a.uid}/Timestamp`), { date: 1798000000, created: serverTimestamp() });
    const node = (await get(ref(a.db, `Users/${a.uid}`))).val();
    assert.equal(node.public_info.avatar_index, 2);
    assert.equal(typeof node.Timestamp.created, 'number');
    // The matchmaking entry the way the game writes it: 1 when empty, then 2.
    const entry = ref(a.db, `match/en_US/${a.uid}`);
    const first = await runTransaction(entry, (v) => (v === null ? 1 : v === 2 ? undefined : 2));
    assert.equal(first.snapshot.val(), 1);
    const second = await runTransaction(entry, (v) => (v === null ? 1 : v === 2 ? undefined : 2));
    assert.equal(second.snapshot.val(), 2);
    await assert.rejects(set(entry, 7), /PERMISSION_DENIED/);
    assert.equal((await get(ref(a.db, 'GameConfig/GooglePlayBundle'))).val(), 41);
    await assert.rejects(set(ref(a.db, 'GameConfig/GooglePlayBundle'), 1), /PERMISSION_DENIED/);
  } finally {
    await a.close();
  }
});

test("another player's node is closed", async () => {
  const a = await player();
  const b = await player();
  try {
    await set(ref(a.db, `Users/${a.uid}/gameId`), '');
    await assert.rejects(set(ref(b.db, `Users/${a.uid}/gameId`), 'stolen'), /PERMISSION_DENIED/);
    await assert.rejects(get(ref(b.db, `Users/${a.uid}`)), /ermission/);
    const error = await listenError(b.db, `Users/${a.uid}/public_info`);
    assert.match(error.message, /permission_denied/);
    await assert.rejects(set(ref(b.db, `match/en_US/${a.uid}`), 1), /PERMISSION_DENIED/);
    await assert.rejects(set(ref(a.db, `Users/${a.uid}/AdminRewards/3`), 1000), /PERMISSION_DENIED/);
  } finally {
    await a.close();
    await b.close();
  }
});

test('a room is open to its seated players only', async () => {
  const a = await player();
  const b = await player();
  try {
    await set(ref(service.db, 'games/room1'), {
      start: 1798000000000, load_next_questions: false, questions: { 0: { title: 'q', hard_level: 1 } },
      players: { [a.uid]: { status: 'in', public_info: { avatar_index: 1 } } },
    });
    assert.equal((await get(ref(a.db, 'games/room1/questions/0/title'))).val(), 'q');
    await set(ref(a.db, `games/room1/players/${a.uid}/Answers`),
      { 1000: { question: true, created: serverTimestamp(), current_question: 0 } });
    const asked = await runTransaction(ref(a.db, 'games/room1/load_next_questions'),
      (v) => (v === null ? false : v === true ? undefined : true));
    assert.equal(asked.committed, true);
    assert.equal((await get(ref(service.db, 'games/room1/load_next_questions'))).val(), true);
    await assert.rejects(set(ref(a.db, 'games/room1/start'), 0), /PERMISSION_DENIED/);

    const error = await listenError(b.db, 'games/room1');
    assert.match(error.message, /permission_denied/);
    await assert.rejects(set(ref(b.db, `games/room1/players/${b.uid}/Answers`), { 1000: { emoji: 1 } }),
      /PERMISSION_DENIED/);
    await assert.rejects(set(ref(b.db, `games/room1/players/${a.uid}/status`), 'lost'), /PERMISSION_DENIED/);
  } finally {
    await a.close();
    await b.close();
  }
});

test('a player removed from a room has its listener cancelled', async () => {
  const a = await player();
  try {
    await set(ref(service.db, 'games/room2'), { state: 1, players: { [a.uid]: { status: 'in' }, other: { status: 'in' } } });
    const values = [];
    const cancelled = new Promise((resolve) => {
      onValue(ref(a.db, 'games/room2'), (snap) => values.push(snap.val()), (error) => resolve(error));
    });
    while (values.length === 0) await new Promise((r) => setTimeout(r, 10));
    await set(ref(service.db, `games/room2/players/${a.uid}`), null);
    const error = await cancelled;
    assert.match(error.message, /permission_denied/);
    const seen = values.length;
    await set(ref(service.db, 'games/room2/state'), 2);
    assert.equal((await get(ref(service.db, 'games/room2/state'))).val(), 2);
    assert.equal(values.length, seen);
  } finally {
    await a.close();
  }
});

test('forged and expired tokens are refused and leave the connection signed out', async () => {
  const a = await player();
  const token = await a.user.getIdToken();
  const uid = a.uid;
  await a.close();
  const [head, body, signature] = token.split('.');
  const forgedClaims = Buffer.from(JSON.stringify({
    ...JSON.parse(Buffer.from(body, 'base64url').toString()), sub: 'intruder', user_id: 'intruder',
  })).toString('base64url');
  const write = { p: `/Users/${uid}/gameId`, d: '' };

  const forged = await rawExchange([[1, 'auth', { cred: `${head}.${forgedClaims}.${signature}` }], [2, 'p', write]]);
  assert.equal(forged[1].s, 'invalid_token');
  assert.equal(forged[2].s, 'permission_denied');
  const unsigned = await rawExchange([[1, 'auth', { cred: `${head}.${body}.` }], [2, 'p', write]]);
  assert.equal(unsigned[1].s, 'invalid_token');
  assert.equal(unsigned[2].s, 'permission_denied');
  const valid = await rawExchange([[1, 'auth', { cred: token }], [2, 'p', write]]);
  assert.deepEqual([valid[1].s, valid[2].s], ['ok', 'ok']);

  assert.equal((await moveClock({ advance: 2 * 3600 * 1000 })).status, 200);
  const expired = await rawExchange([[1, 'auth', { cred: token }], [2, 'p', write]]);
  assert.equal(expired[1].s, 'expired_token');
  assert.equal(expired[2].s, 'permission_denied');
});

test('a signed-in client whose token expires gets a fresh one and goes on', async () => {
  const a = await player();
  try {
    await set(ref(a.db, `Users/${a.uid}/gameId`), 'before');
    const clock = await moveClock({ advance: 2 * 3600 * 1000 });
    const now = (await clock.json()).now;
    // The server revokes the old token before this write; the SDK refreshes
    // it through the token endpoint, reconnects and sends the write again.
    await set(ref(a.db, `Users/${a.uid}/gameId`), 'after');
    assert.equal((await get(ref(service.db, `Users/${a.uid}/gameId`))).val(), 'after');
    const claims = JSON.parse(Buffer.from((await a.user.getIdToken()).split('.')[1], 'base64url').toString());
    assert.ok(claims.iat * 1000 >= now - 1000, `iat ${claims.iat} is before the server's ${now}`);
  } finally {
    await a.close();
  }
});
