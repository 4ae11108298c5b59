// SDK instances connected to a test server in emulator mode, authenticated
// with the server's development token; with several gateways (server.ports)
// each new instance goes to the next one.
import { initializeApp, deleteApp } from 'firebase/app';
import { getDatabase, connectDatabaseEmulator, goOffline } from 'firebase/database';

let counter = 0;

export function connect(server) {
  const app = initializeApp(
    { databaseURL: 'https://demo-default-rtdb.firebaseio.com', projectId: 'demo' },
    `app-${process.pid}-${++counter}`,
  );
  const db = getDatabase(app);
  const ports = server.ports ?? [server.port];
  connectDatabaseEmulator(db, '127.0.0.1', ports[counter % ports.length], { mockUserToken: server.devToken });
  return {
    app,
    db,
    async close() {
      goOffline(db);
      await deleteApp(app);
    },
  };
}

// Resolves when `predicate(values)` holds for the values seen so far.
export function waitFor(predicate, values, what, ms = 5000) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const tick = () => {
      if (predicate(values)) return resolve(values);
      if (Date.now() - started > ms) return reject(new Error(`timed out waiting for ${what}: ${JSON.stringify(values)}`));
      setTimeout(tick, 10);
    };
    tick();
  });
}
