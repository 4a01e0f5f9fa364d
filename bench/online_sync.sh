#!/usr/bin/env bash
# Sync fidelity over real online frames: pairs of headless bots play through a private daemon;
# after each shot the watcher compares its resting balls with the shooter's final snapshot, each
# device its table with the shot judge, and the daemon's referee the final snapshot with its own.
# Usage: bench/online_sync.sh [frames=50] [build=build]. Prints the largest position difference
# and the number of shots whose potted sets differ.
set -euo pipefail
frames=${1:-50}
build=${2:-build}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cat > "$work/daemon.json" <<JSON
{"bind": "127.0.0.1", "http_port": 0, "room_port": 0, "chat_port": 0,
 "data_dir": "$work/daemon", "password_ops_limit": 1, "password_mem_limit": 8192, "room_hosts": 1, "room_more_ports": 0, "chat_hosts": 1, "chat_more_ports": 0,
 "accounts_per_source_per_hour": 100000}
JSON
"$build/server/rackline-server" --settings "$work/daemon.json" > "$work/daemon.log" 2>&1 &
daemon=$!
for _ in $(seq 50); do grep -q listening "$work/daemon.log" && break; sleep 0.1; done
# The daemon took free ports; the game finds them in the deployment file.
read -r http room chat < <(sed -n 's/.*listening: http \([0-9]*\) room \([0-9]*\) chat \([0-9]*\).*/\1 \2 \3/p' "$work/daemon.log")
echo "{\"ServiceHost\": \"127.0.0.1\", \"HttpPort\": $http, \"RoomPort\": $room, \"ChatPort\": $chat}" > "$work/dep.json"
export RACKLINE_DEPLOYMENT="$work/dep.json"
for n in $(seq "$frames"); do
  "$build/src/app/rackline" --headless --online-bot --table 1 --data-dir "$work/a$n" > "$work/a$n.out" 2>&1 &
  first=$!
  until grep -qs OnCreatedRoom "$work/a$n.out"; do
    kill -0 "$first" 2>/dev/null || { echo "frame $n: the first bot ended before it had a room" >&2; break; }
    sleep 0.05
  done
  "$build/src/app/rackline" --headless --online-bot --table 1 --data-dir "$work/b$n" > "$work/b$n.out" 2>&1 || echo "frame $n: the second bot failed" >&2
  wait "$first" || echo "frame $n: the first bot failed" >&2
done
kill "$daemon"
# Each shot's final snapshot, numbered alike on both sides: the shooter's potted set as it sent
# it, against the watcher's once applied (both from the balls' own in-play flags, so a ball
# part-way down a pocket counts as potted on either side).
for n in $(seq "$frames"); do
  for pair in "a$n b$n" "b$n a$n"; do
    set -- $pair
    awk -v frame="$n" 'FNR == NR { if (/^sync sent/) sent[$3] = $5; next }
      /^sync applied/ { print frame, $3, $5, $7, ($3 in sent) ? sent[$3] : "missing" }' "$work/$1.out" "$work/$2.out"
  done
done > "$work/shots.txt"
awk '{ n++; if ($3 > m) m = $3; d += ($4 != $5) } END {
  printf "shots %d, largest position difference after the final snapshot %.9g, shots with different potted sets %d\n", n, m, d }' "$work/shots.txt"
awk '$4 != $5 { printf "  frame %s shot %s: watcher potted %s, shooter %s\n", $1, $2, $4, $5 }' "$work/shots.txt" | head -20
cat "$work"/*.out | grep '^sync shot' | awk '{ if ($5 > m) m = $5; n++ } END {
  printf "before the final snapshot (drift of the two simulations): %d shots, largest %.9g\n", n, m }'
grep -hE '^result (won|lost)' "$work"/*.out | awk '{ w += ($2 == "won") } END { printf "results %d, winners %d\n", NR, w }'
grep -h '^judge shot' "$work"/*.out | awk '{ n++; d += ($4 == "differs") } END {
  printf "each device against the shot judge: %d shots, %d differ\n", n, d }'
printf "the daemon's referee: %d frames decided, %d final snapshots put right\n" \
  "$(grep -c 'the referee gives a frame' "$work/daemon.log" || true)" \
  "$(grep -c "the referee puts a shot's end right" "$work/daemon.log" || true)"
