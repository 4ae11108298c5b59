// Drives the relay (relay.js) with the room workload of quizmap-load and
// takes the same measurements: rooms of five, each player sends one short
// answer per question (think time plus jitter after the question starts),
// fan-out latency from the sender's ack (and from the send) to the event at
// each of the other four, acknowledged messages per second, failures, and
// the relay's CPU and memory from /proc over the steady window.
// The players are spread over worker processes (one room never spans two),
// which report their samples to the parent at the end.
// usage: node driver.js --port P --players N [--duration S] [--question-ms MS]
//        [--think-ms MS] [--think-jitter-ms MS] [--workers W] [--relay-pid PID]
//        [--ramp-timeout S] [--report FILE]
// Bounded: every worker ends after ramp-timeout + duration + 5 s.
const { fork } = require("child_process");
const fs = require("fs");
const os = require("os");

function settings(argv) {
  const s = { port: 2567, players: 100, duration: 10, questionMs: 3000, thinkMs: 1500, thinkJitterMs: 1000,
              workers: Math.max(1, Math.min(8, os.cpus().length - 2)), relayPid: 0, rampTimeout: 60, report: "" };
  const names = { "--port": "port", "--players": "players", "--duration": "duration", "--question-ms": "questionMs",
                  "--think-ms": "thinkMs", "--think-jitter-ms": "thinkJitterMs", "--workers": "workers",
                  "--relay-pid": "relayPid", "--ramp-timeout": "rampTimeout", "--report": "report" };
  for (let i = 0; i < argv.length; i += 2) {
    const key = names[argv[i]];
    if (!key) throw new Error(`unknown setting ${argv[i]}`);
    s[key] = key === "report" ? argv[i + 1] : Number(argv[i + 1]);
  }
  if (!(s.players > 0 && s.players <= 200000) || !(s.duration > 0 && s.duration <= 3600)) throw new Error("bad players or duration");
  return s;
}

function cpuAndRss(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    const rss = Number((status.match(/VmRSS:\s+(\d+)/) || [0, 0])[1]);
    return { cpu: (Number(f[11]) + Number(f[12])) / 100, rssKb: rss };  // USER_HZ 100
  } catch { return null; }
}

function percentiles(samples) {
  samples.sort((a, b) => a - b);
  const at = (q) => samples.length ? samples[Math.min(samples.length - 1, Math.round(q * (samples.length - 1)))] : null;
  return { samples: samples.length, p50_ms: at(0.5), p99_ms: at(0.99), p999_ms: at(0.999), max_ms: at(1) };
}

async function worker(s, index, players, steadyFrom, steadyTo) {
  const { Client } = require("colyseus.js");
  const client = new Client(`ws://127.0.0.1:${s.port}`);
  const stats = { joined: 0, failed: 0, acked: 0, steadyAcked: 0, ackToEvent: [], sendToEvent: [] };
  const tracks = new Map();  // id -> {send, ack, remaining, early[]}
  const now = () => performance.timeOrigin + performance.now();
  const inWindow = (t) => t >= steadyFrom && t < steadyTo;
  const record = (tr, t) => { stats.ackToEvent.push(Math.max(0, t - tr.ack)); stats.sendToEvent.push(t - tr.send); };
  const rooms = [];
  const timers = [];
  const groups = Math.ceil(players / 5);
  let next = 0;
  async function joinGroup(g) {
    const group = `w${index}-g${g}`;
    const seats = [];
    for (let k = 0; k < 5 && g * 5 + k < players; ++k) {
      try {
        seats.push(await client.joinOrCreate("quiz", { group }));
        ++stats.joined;
      } catch (e) { ++stats.failed; }
    }
    const start = now();
    seats.forEach((room, k) => {
      room.onMessage("answer", (m) => {
        const t = now();
        const tr = tracks.get(m.id);
        if (!tr) return;
        --tr.remaining;
        if (tr.ack === 0) tr.early.push(t); else record(tr, t);
        if (tr.remaining <= 0 && tr.ack !== 0) tracks.delete(m.id);
      });
      room.onMessage("ack", (id) => {
        const t = now();
        ++stats.acked;
        if (inWindow(t)) ++stats.steadyAcked;
        const tr = tracks.get(id);
        if (!tr) return;
        tr.ack = t;
        tr.early.forEach((e) => record(tr, e));
        tr.early = [];
        if (tr.remaining <= 0) tracks.delete(id);
      });
      room.onLeave(() => { if (now() < steadyTo) ++stats.failed; });
      let question = 0;
      const schedule = () => {
        const due = start + question * s.questionMs + s.thinkMs + Math.random() * s.thinkJitterMs;
        timers.push(setTimeout(() => {
          const id = `${group}/${k}/${question}`;
          const t = now();
          if (inWindow(t) && seats.length > 1) tracks.set(id, { send: t, ack: 0, remaining: seats.length - 1, early: [] });
          room.send("answer", { id, question: Math.random() < 0.5, current_question: question % 8 });
          ++question;
          if (now() < steadyTo) schedule();
        }, Math.max(0, due - now())));
      };
      schedule();
      rooms.push(room);
    });
  }
  const concurrency = 32;
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (next < groups) await joinGroup(next++);
  }));
  process.send({ type: "joined", joined: stats.joined });
  await new Promise((r) => setTimeout(r, Math.max(0, steadyTo - now() + 1000)));
  timers.forEach(clearTimeout);
  rooms.forEach((room) => { try { room.leave(); } catch {} });
  process.send({ type: "done", stats });
  setTimeout(() => process.exit(0), 200);
}

async function main() {
  if (process.env.PEER_WORKER) {
    const w = JSON.parse(process.env.PEER_WORKER);
    process.on("message", (m) => worker(w.s, w.index, w.players, m.steadyFrom, m.steadyTo));
    return;
  }
  const s = settings(process.argv.slice(2));
  const workers = Math.min(s.workers, Math.ceil(s.players / 5));
  const perWorker = [];
  for (let i = 0; i < workers; ++i) perWorker.push(Math.floor(s.players / 5 / workers) * 5);
  for (let left = s.players - perWorker.reduce((a, b) => a + b, 0), i = 0; left > 0; i = (i + 1) % workers) {
    const add = Math.min(5, left); perWorker[i] += add; left -= add;
  }
  // The steady window starts when every worker has joined its players, or
  // at the ramp timeout; each worker is told the window's end up front.
  const t0 = performance.timeOrigin + performance.now();
  const children = perWorker.map((players, index) =>
    fork(__filename, [], { env: { ...process.env, PEER_WORKER: JSON.stringify({ s, index, players }) } }));
  let joined = 0, joinedWorkers = 0;
  const results = [];
  const allJoined = new Promise((resolve) => children.forEach((c) => c.on("message", (m) => {
    if (m.type === "joined") { joined += m.joined; if (++joinedWorkers === children.length) resolve(); }
    if (m.type === "done") results.push(m.stats);
  })));
  // The window is fixed before the ramp so the workers can stop by themselves.
  const steadyFrom = t0 + s.rampTimeout * 1000;
  const steadyTo = steadyFrom + s.duration * 1000;
  children.forEach((c) => c.send({ steadyFrom, steadyTo }));
  await Promise.race([allJoined, new Promise((r) => setTimeout(r, s.rampTimeout * 1000))]);
  const rampS = (performance.timeOrigin + performance.now() - t0) / 1000;
  await new Promise((r) => setTimeout(r, Math.max(0, steadyFrom - (performance.timeOrigin + performance.now()))));
  const before = s.relayPid ? cpuAndRss(s.relayPid) : null;
  await new Promise((r) => setTimeout(r, s.duration * 1000));
  const after = s.relayPid ? cpuAndRss(s.relayPid) : null;
  await Promise.race([Promise.all(children.map((c) => new Promise((r) => c.on("exit", r)))),
                      new Promise((r) => setTimeout(r, 5000))]);
  children.forEach((c) => { try { c.kill(); } catch {} });
  const all = { ackToEvent: [], sendToEvent: [], acked: 0, steadyAcked: 0, failed: 0, joined: 0 };
  for (const r of results) {
    for (const v of r.ackToEvent) all.ackToEvent.push(v);
    for (const v of r.sendToEvent) all.sendToEvent.push(v);
    all.acked += r.acked; all.steadyAcked += r.steadyAcked; all.failed += r.failed; all.joined += r.joined;
  }
  const cpu = before && after ? (after.cpu - before.cpu) / s.duration : null;
  const report = {
    settings: { players: s.players, workers, question_ms: s.questionMs, think_ms: s.thinkMs, duration_s: s.duration },
    ramp_s: rampS, seated: all.joined, failed: all.failed + (s.players - joined),
    steady_acks_per_s: all.steadyAcked / s.duration,
    fanout_ack_to_event: percentiles(all.ackToEvent), fanout_send_to_event: percentiles(all.sendToEvent),
    relay: after ? { cpu_cores: cpu, cpu_per_1000_players: all.joined ? cpu * 1000 / all.joined : null,
                     rss_mb: after.rssKb / 1024 } : null,
  };
  if (s.report) fs.writeFileSync(s.report, JSON.stringify(report, null, 2) + "\n");
  console.log(JSON.stringify(report));
  process.exit(0);
}

main().catch((e) => { console.error(`driver: ${e.message}`); process.exit(2); });
