#!/bin/sh
# Starts N quizmap-cloud gateways on one Redis, for measurements and trials
# of the scale-out (docs/cloud-scale.md):
#
#   tools/cloud-gateways.sh N [--redis HOST:PORT] [--port FIRST] [--dir DIR]
#                             [--cores LIST:LIST:...] [--redis-cores LIST] [-- FLAGS...]
#
# Without --redis a local redis-server is started in DIR/redis on a free
# loopback port (append-only file, fsync every second). Gateway i listens
# on 127.0.0.1:FIRST+i (FIRST default 9100), keeps its own data folder
# DIR/gateway-i and shares the development token, the service credential
# and the signing key in DIR/shared with the others; each runs a
# matchmaking service (one is active per language). FLAGS go to every
# gateway. The addresses are printed as one comma-separated line (the
# targets of a load tool); Ctrl-C or SIGTERM stops everything. DIR default:
# a new folder under /tmp, removed at the end. QUIZMAP_CLOUD_BIN names the
# binary (default build/app/quizmap-cloud). For measurements, --cores pins
# gateway i to the i-th colon-separated core list (taskset, e.g.
# "3:4:5:6" or "3-4:5-6"; the last list is reused) and --redis-cores the
# local redis-server.
set -eu
if [ $# -lt 1 ]; then
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
count=$1; shift
redis=; first=9100; dir=; own_dir=; cores=; redis_cores=
while [ $# -gt 0 ]; do
  case $1 in
    --redis) redis=$2; shift 2 ;;
    --port) first=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --redis-cores) redis_cores=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
bin=${QUIZMAP_CLOUD_BIN:-$(dirname "$0")/../build/app/quizmap-cloud}
[ -x "$bin" ] || { echo "no quizmap-cloud at $bin (build first, or set QUIZMAP_CLOUD_BIN)" >&2; exit 1; }
if [ -z "$dir" ]; then dir=$(mktemp -d /tmp/quizmap-gateways-XXXXXX); own_dir=1; fi
mkdir -p "$dir/shared"
pids=
pin() {  # core list or "": the taskset prefix of a command
  if [ -n "$1" ]; then echo "taskset -c $1"; fi
}
gateway_cores() {  # index: its core list from --cores
  [ -n "$cores" ] || return 0
  echo "$cores" | awk -F: -v i="$1" '{ print (i < NF) ? $(i + 1) : $NF }'
}
stop() {
  trap - EXIT INT TERM
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  [ -n "$own_dir" ] && rm -rf "$dir"
  exit 0
}
trap stop EXIT INT TERM
if [ -z "$redis" ]; then
  command -v redis-server >/dev/null || { echo "redis-server is not installed" >&2; exit 1; }
  mkdir -p "$dir/redis"
  port=$(node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})")
  $(pin "$redis_cores") redis-server --port "$port" --bind 127.0.0.1 --dir "$dir/redis" --save "" --appendonly yes --appendfsync everysec \
    --logfile "$dir/redis/redis.log" --daemonize no &
  pids="$pids $!"
  until redis-cli -p "$port" ping >/dev/null 2>&1; do sleep 0.05; done
  redis=127.0.0.1:$port
fi
wait_listening() {  # log file
  n=0
  until grep -q " event=listening " "$1" 2>/dev/null; do
    n=$((n + 1)); [ $n -lt 200 ] || { echo "gateway did not start:" >&2; cat "$1" >&2; exit 1; }
    sleep 0.05
  done
}
targets=
i=0
while [ $i -lt "$count" ]; do
  gport=$((first + i))
  mkdir -p "$dir/gateway-$i"
  $(pin "$(gateway_cores $i)") "$bin" --listen "127.0.0.1:$gport" --data-dir "$dir/gateway-$i" --store redis --redis "$redis" \
    --dev-token-file "$dir/shared/dev-token" --admin-token-file "$dir/shared/admin-token" \
    --signing-key-file "$dir/shared/signing-key.pem" "$@" 2>"$dir/gateway-$i/gateway.log" &
  pids="$pids $!"
  wait_listening "$dir/gateway-$i/gateway.log"
  targets="${targets:+$targets,}127.0.0.1:$gport"
  i=$((i + 1))
done
echo "redis $redis; $count gateways (logs in $dir/gateway-*/gateway.log, secrets in $dir/shared):"
echo "$targets"
wait
