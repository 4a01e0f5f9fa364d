#!/usr/bin/env bash
# Sync fidelity over real online frames: pairs of headless bots play through a private daemon;
# after each shot the watcher compares its resting balls with the shooter's final snapshot.
# Usage: bench/online_sync.sh [frames=50] [build=build]. Prints the largest position difference
# and the number of shots whose potted sets differ.
set -euo pipefail
frames=${1:-50}
build=${2:-build}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
port=$((20000 + RANDOM % 20000))
cat > "$work/daemon.json" <<JSON
{"bind": "127.0.0.1", "http_port": $port, "room_port": $((port + 1)), "chat_port": $((port + 2)),
 "data_dir": "$work/daemon", "password_ops_limit": 1, "password_mem_limit": 8192}
JSON
echo "{\"ServiceHost\": \"127.0.0.1\", \"HttpPort\": $port, \"RoomPort\": $((port + 1)), \"ChatPort\": $((port + 2))}" > "$work/dep.json"
"$build/server/rackline-server" --settings "$work/daemon.json" > "$work/daemon.log" 2>&1 &
daemon=$!
for _ in $(seq 50); do grep -q listening "$work/daemon.log" && break; sleep 0.1; done
export RACKLINE_DEPLOYMENT="$work/dep.json"
for n in $(seq "$frames"); do
  "$build/src/app/rackline" --headless --online-bot --table 1 --data-dir "$work/a$n" > "$work/a$n.out" 2>&1 &
  first=$!
  until grep -q OnCreatedRoom "$work/a$n.out"; do sleep 0.05; done
  "$build/src/app/rackline" --headless --online-bot --table 1 --data-dir "$work/b$n" > "$work/b$n.out" 2>&1 || echo "frame $n: the second bot failed" >&2
  wait "$first" || echo "frame $n: the first bot failed" >&2
done
kill "$daemon"
cat "$work"/*.out | grep '^sync shot' | awk '{ if ($5 > m) m = $5; d += $7; n++ } END {
  printf "shots %d, largest position difference %.9g, shots with different potted sets %d\n", n, m, d }'
cat "$work"/*.out | grep '^sync applied' | awk '{ if ($4 > m) m = $4; d += $6 } END {
  printf "after the final snapshot: largest position difference %.9g, shots with different potted sets %d\n", m, d }'
grep -hE '^result (won|lost)' "$work"/*.out | awk '{ w += ($2 == "won") } END { printf "results %d, winners %d\n", NR, w }'
