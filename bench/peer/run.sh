#!/bin/bash
# Side by side on this machine: quizmap-cloud and a plain room relay built
# with Colyseus (relay.js), under the same room workload (rooms of five, one
# short answer per player every question, delivered to the other four), each
# server pinned to the same cores. quizmap-cloud is driven by quizmap-load
# (its matchmaker runs as its own process on other cores, so the pinned
# cores serve the database alone); the relay by driver.js. Prints one line
# per run and the ratios; the reports stay in $OUT.
#
#   bench/peer/run.sh                       # 1000 2000 5000 10000 players
#   PLAYERS="1000 2000" DURATION=10 bench/peer/run.sh
#
# Settings (environment): BUILD (the build folder, default <repo>/build),
# PLAYERS, DURATION (steady seconds, 15), QUESTION_MS (3000), THINK_MS
# (1500), SERVER_CORES (0-1), MATCHMAKER_CORES (2-3), CLIENT_CORES (4-14),
# IO_THREADS (quizmap-cloud's, default 2), LANGUAGES (the eight online
# ones), SIDES ("ours peer"; "ours" runs quizmap-cloud alone, e.g. for
# its io-threads figures), OUT (a fresh folder under /tmp). Data folders are on /dev/shm, so
# the figures are the services' and not the shared disk's.
# Installs the relay's packages (npm ci) here when they are missing.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
PLAYERS="${PLAYERS:-1000 2000 5000 10000}"
DURATION="${DURATION:-15}"
QUESTION_MS="${QUESTION_MS:-3000}"
THINK_MS="${THINK_MS:-1500}"
SERVER_CORES="${SERVER_CORES:-0-1}"
MATCHMAKER_CORES="${MATCHMAKER_CORES:-2-3}"
CLIENT_CORES="${CLIENT_CORES:-4-14}"
IO_THREADS="${IO_THREADS:-2}"
LANGUAGES="${LANGUAGES:-en_US,ru_RU,de_DE,fr_Fr,pt_BR,ja_JP,pl_PL,tl_TL}"
SIDES="${SIDES:-ours peer}"
OUT="${OUT:-$(mktemp -d /tmp/quizmap-peer.XXXXXX)}"
mkdir -p "$OUT"
[ -x "$BUILD/app/quizmap-cloud" ] && [ -x "$BUILD/tools/quizmap-load" ] || { echo "run.sh: build quizmap-cloud and quizmap-load in $BUILD first" >&2; exit 1; }
case "$SIDES" in *peer*) [ -d "$HERE/node_modules" ] || (cd "$HERE" && npm ci --no-audit --no-fund) ;; esac

freePort() { python3 -c "import socket;s=socket.socket();s.bind(('127.0.0.1',0));print(s.getsockname()[1])"; }
waitFor() { for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done; echo "run.sh: no '$2' in $1" >&2; return 1; }

runOurs() {
  local n=$1 data port pid mm
  data="$(mktemp -d /dev/shm/quizmap-peer-cloud.XXXXXX)"
  taskset -c "$SERVER_CORES" "$BUILD/app/quizmap-cloud" --listen 127.0.0.1:0 --data-dir "$data" --no-matchmaker \
    --io-threads "$IO_THREADS" --max-connections $((n + 1000)) --max-connections-per-address $((n + 1000)) \
    --signups-per-minute 0 2> "$data/server.log" &
  pid=$!
  waitFor "$data/server.log" "event=listening"
  port=$(grep -o "event=listening.* port=[0-9]*" "$data/server.log" | grep -o "port=[0-9]*$" | cut -d= -f2)
  taskset -c "$MATCHMAKER_CORES" "$BUILD/app/quizmap-cloud" matchmaker --db "ws://127.0.0.1:$port/.ws?v=5&ns=quizmap" \
    --data-dir "$data" 2> "$data/matchmaker.log" &
  mm=$!
  taskset -c "$CLIENT_CORES" "$BUILD/tools/quizmap-load" --targets "127.0.0.1:$port" --players "$n" \
    --languages "$LANGUAGES" --duration "$DURATION" --question-ms "$QUESTION_MS" --think-ms "$THINK_MS" \
    --ramp-timeout $((30 + n / 40)) --service-pid "$pid" --quiet --report "$OUT/ours-$n.json" > "$OUT/ours-$n.txt" || true
  kill "$mm" "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$data"
}

runPeer() {
  local n=$1 port pid
  port=$(freePort)
  taskset -c "$SERVER_CORES" node "$HERE/relay.js" "$port" > "$OUT/relay-$n.log" 2>&1 &
  pid=$!
  waitFor "$OUT/relay-$n.log" "listening"
  taskset -c "$CLIENT_CORES" node "$HERE/driver.js" --port "$port" --players "$n" --duration "$DURATION" \
    --question-ms "$QUESTION_MS" --think-ms "$THINK_MS" --ramp-timeout $((10 + n / 200)) --relay-pid "$pid" \
    --report "$OUT/peer-$n.json" > /dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for n in $PLAYERS; do
  case "$SIDES" in *ours*) runOurs "$n" ;; esac
  case "$SIDES" in *peer*) runPeer "$n" ;; esac
done
node "$HERE/summary.js" "$OUT" $PLAYERS
