#!/usr/bin/env bash
# Sets up, builds and runs the game on its embedded defaults, with a local services daemon
# when one is built. Without a display the game runs headless and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"

server_pid=""
if [[ -x build/server/rackline-server ]]; then
  build/server/rackline-server &
  server_pid=$!
  trap '[[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null; wait' EXIT
  # A stored sign-in starts on the game's first frame: give the daemon a moment to listen.
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/7350) 2>/dev/null && break
    sleep 0.1
  done
fi
build/src/app/rackline "$@"
