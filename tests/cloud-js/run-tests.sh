#!/bin/sh
# Runs the conformance suite: installs the pinned SDK when node_modules is
# missing (npm ci, from the lock file), then node's test runner.
# QUIZMAP_CLOUD_BIN must name the quizmap-cloud binary.
set -eu
cd "$(dirname "$0")"
if [ ! -d node_modules/firebase ]; then
  npm ci --no-audit --no-fund --loglevel=error </dev/null
fi
exec node --test --test-concurrency=1 --test-timeout=120000
