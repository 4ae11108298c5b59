#!/bin/sh
# Runs a command with a private redis-server: a free loopback port, a
# folder of its own, no persistence; QUIZMAP_TEST_REDIS=127.0.0.1:<port> is
# set for the command and the server is stopped when it ends. Exits 77 (a
# skipped test) when redis-server is not installed.
set -eu
if ! command -v redis-server >/dev/null 2>&1; then
  echo "skipped: redis-server is not installed (apt-get install redis-server)"
  exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/quizmap-redis-XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
for attempt in 1 2 3 4 5; do
  port=$(node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})")
  redis-server --port "$port" --bind 127.0.0.1 --save "" --appendonly no --dir "$dir" \
    --logfile "$dir/redis.log" --daemonize no &
  pid=$!
  tries=0
  while [ $tries -lt 500 ] && kill -0 "$pid" 2>/dev/null; do
    if redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1; then break; fi
    tries=$((tries + 1))
    sleep 0.02
  done
  if redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1; then break; fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
if [ -z "$pid" ]; then
  echo "redis-server did not start:"; cat "$dir/redis.log" 2>/dev/null || true
  exit 1
fi
export QUIZMAP_TEST_REDIS="127.0.0.1:$port"
status=0
"$@" || status=$?
exit $status
