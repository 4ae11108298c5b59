// Prints the side-by-side table and ratios of bench/peer/run.sh from its
// reports (ours-N.json from quizmap-load, peer-N.json from driver.js).
// usage: node summary.js OUT N...
const fs = require("fs");
const [out, ...counts] = process.argv.slice(2);
const read = (f) => { try { return JSON.parse(fs.readFileSync(`${out}/${f}`, "utf8")); } catch { return null; } };
const cores = (list) => list.split(",").reduce((sum, part) => {
  const [a, b] = part.split("-").map(Number);
  return sum + (b === undefined ? 1 : b - a + 1);
}, 0);
const serverCores = cores(process.env.SERVER_CORES || "0-1");
const fmt = (v, d = 1) => (v === null || v === undefined || Number.isNaN(v) ? "-" : Number(v).toFixed(d));
const rows = [];
for (const n of counts.map(Number)) {
  const o = read(`ours-${n}.json`);
  const p = read(`peer-${n}.json`);
  rows.push({
    n,
    ours: o && { seated: o.seated, p99: o.fanout_send_to_event.p99_ms, p50: o.fanout_send_to_event.p50_ms,
                 failed: o.failed + o.refused, cpu: o.services[0] && o.services[0].cpu_cores },
    peer: p && { seated: p.seated, p99: p.fanout_send_to_event.p99_ms, p50: p.fanout_send_to_event.p50_ms,
                 failed: p.failed, cpu: p.relay && p.relay.cpu_cores },
  });
}
console.log("players | quizmap-cloud seated, send->event p50/p99 ms, cpu cores | relay seated, p50/p99 ms, cpu cores");
for (const r of rows) {
  const o = r.ours || {}, p = r.peer || {};
  console.log(`${r.n} | ${o.seated ?? "-"}, ${fmt(o.p50)}/${fmt(o.p99)}, ${fmt(o.cpu, 2)} | ` +
              `${p.seated ?? "-"}, ${fmt(p.p50)}/${fmt(p.p99)}, ${fmt(p.cpu, 2)}`);
}
const held = (side) => Math.max(0, ...rows.filter((r) => r[side] && r[side].seated === r.n && r[side].failed === 0 &&
                                                   r[side].p99 !== null && r[side].p99 <= 50).map((r) => r.n));
const oursHeld = held("ours"), peerHeld = held("peer");
console.log(`players held at p99 <= 50 ms on ${serverCores} cores: quizmap-cloud ${oursHeld}, relay ${peerHeld}` +
            (peerHeld ? ` (ratio ${fmt(oursHeld / peerHeld, 2)})` : ""));
console.log(`players per core at p99 <= 50 ms: quizmap-cloud ${fmt(oursHeld / serverCores, 0)}, relay ${fmt(peerHeld / serverCores, 0)}`);
const at2000 = rows.find((r) => r.n === 2000);
if (at2000 && at2000.ours && at2000.peer) {
  console.log(`fan-out p99 at 2000 players: quizmap-cloud ${fmt(at2000.ours.p99)} ms, relay ${fmt(at2000.peer.p99)} ms` +
              ` (relay/ours ${fmt(at2000.peer.p99 / at2000.ours.p99, 2)})`);
}
for (const r of rows) {
  if (!r.ours || !r.peer || !r.ours.cpu || !r.peer.cpu) continue;
  const o = r.ours.cpu * 1000 / r.ours.seated, p = r.peer.cpu * 1000 / r.peer.seated;
  console.log(`cpu per 1000 players at ${r.n}: quizmap-cloud ${fmt(o, 3)} cores, relay ${fmt(p, 3)} cores (relay/ours ${fmt(p / o, 2)})`);
}
