#!/bin/bash
# Scale-out figures on this machine: quizmap-load against 1, 2 and 4
# quizmap-cloud gateways on one Redis (tools/cloud-gateways.sh), every
# process pinned to cores of its own. Prints one line per run; the reports
# (JSON and text) and the gateways' logs stay in $OUT.
#
#   tools/scale-out.sh                                   # 1 2 4 gateways, 2000 4000 players
#   GATEWAYS="1 2" PLAYERS="3000 6000" DURATION=15 tools/scale-out.sh
#
# Settings (environment): BUILD (the build folder, default <repo>/build),
# GATEWAYS, PLAYERS, DURATION (steady seconds, 15), QUESTION_MS (3000),
# THINK_MS (1500), THINK_JITTER_MS (1000), REDIS_CORES (2), GATEWAY_CORES (colon-separated, one
# list per gateway: "3:4:5:6"), CLIENT_CORES (7-14), IO_THREADS (each
# gateway's, 1), LANGUAGES (the eight online ones), OUT (a fresh folder
# under /tmp). Redis's append-only file and the gateways' folders are on
# /dev/shm, so the figures are the services' and not the shared disk's.
# The matchmaking services run inside the gateways (one holds each
# language's lease).
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
GATEWAYS="${GATEWAYS:-1 2 4}"
PLAYERS="${PLAYERS:-2000 4000}"
DURATION="${DURATION:-15}"
QUESTION_MS="${QUESTION_MS:-3000}"
THINK_MS="${THINK_MS:-1500}"
THINK_JITTER_MS="${THINK_JITTER_MS:-1000}"
REDIS_CORES="${REDIS_CORES:-2}"
GATEWAY_CORES="${GATEWAY_CORES:-3:4:5:6}"
CLIENT_CORES="${CLIENT_CORES:-7-14}"
IO_THREADS="${IO_THREADS:-1}"
LANGUAGES="${LANGUAGES:-en_US,ru_RU,de_DE,fr_Fr,pt_BR,ja_JP,pl_PL,tl_TL}"
OUT="${OUT:-$(mktemp -d /tmp/quizmap-scale.XXXXXX)}"
mkdir -p "$OUT"
[ -x "$BUILD/app/quizmap-cloud" ] && [ -x "$BUILD/tools/quizmap-load" ] || { echo "scale-out.sh: build quizmap-cloud and quizmap-load in $BUILD first" >&2; exit 1; }

run() {
  local g=$1 n=$2 dir script targets pids
  dir="$(mktemp -d /dev/shm/quizmap-scale.XXXXXX)"
  QUIZMAP_CLOUD_BIN="$BUILD/app/quizmap-cloud" "$HERE/cloud-gateways.sh" "$g" --dir "$dir" --port "${FIRST_PORT:-$((10000 + RANDOM % 4000 * 4))}" \
    --cores "$GATEWAY_CORES" --redis-cores "$REDIS_CORES" -- --io-threads "$IO_THREADS" \
    --max-connections $((n + 1000)) --max-connections-per-address $((n + 1000)) --signups-per-minute 0 \
    > "$OUT/gateways-$g-$n.txt" 2>&1 &
  script=$!
  for _ in $(seq 400); do
    targets=$(grep -E '^127\.0\.0\.1:[0-9]+' "$OUT/gateways-$g-$n.txt" 2>/dev/null || true)
    [ -n "$targets" ] && break
    sleep 0.05
  done
  [ -n "$targets" ] || { echo "scale-out.sh: the gateways did not start:" >&2; cat "$OUT/gateways-$g-$n.txt" >&2; kill "$script"; return 1; }
  # The gateways' and Redis's processes, for CPU and memory from /proc.
  pids=$(for i in $(seq 0 $((g - 1))); do pgrep -f -- "--data-dir $dir/gateway-$i " ; done | paste -sd,)
  redis=$(sed -n 's/^redis 127\.0\.0\.1:\([0-9]*\);.*/\1/p' "$OUT/gateways-$g-$n.txt")
  pids="$pids,$(redis-cli -p "$redis" info server | sed -n 's/^process_id:\([0-9]*\).*/\1/p')"
  taskset -c "$CLIENT_CORES" "$BUILD/tools/quizmap-load" --targets "$targets" --players "$n" \
    --threads "$(taskset -c "$CLIENT_CORES" nproc)" \
    --languages "$LANGUAGES" --duration "$DURATION" --question-ms "$QUESTION_MS" --think-ms "$THINK_MS" \
    --think-jitter-ms "$THINK_JITTER_MS" --ramp-timeout $((30 + n / 40)) --service-pid "$pids" --quiet --report "$OUT/report-$g-$n.json" \
    > "$OUT/report-$g-$n.txt" || true
  for i in $(seq 0 $((g - 1))); do cp "$dir/gateway-$i/gateway.log" "$OUT/gateway-$g-$n-$i.log" 2>/dev/null || true; done
  kill "$script" 2>/dev/null || true
  wait "$script" 2>/dev/null || true
  rm -rf "$dir"
  python3 - "$OUT/report-$g-$n.json" "$g" "$n" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))
f = r.get("fanout_send_to_event", {})
a = r.get("fanout_ack_to_event", {})
cpu = " ".join("%.2f" % s.get("cpu_cores", 0) for s in r.get("services", []))
print("gateways %s players %s: seated %s, writes/s %.0f, send->event p50/p99/p99.9 %.1f/%.1f/%.1f ms, "
      "ack->event p99 %.1f ms, failed %s refused %s, rooms/s %.1f, cpu (gateways..., redis) %s" % (
      sys.argv[2], sys.argv[3], r.get("seated"), r.get("steady_writes_per_s", 0), f.get("p50_ms", -1),
      f.get("p99_ms", -1), f.get("p999_ms", -1), a.get("p99_ms", -1), r.get("failed"), r.get("refused"),
      r.get("rooms_per_s", 0), cpu))
EOF
}

for g in $GATEWAYS; do
  for n in $PLAYERS; do run "$g" "$n"; done
done
