#!/usr/bin/env bash
# Two windowed game processes, each with its own data folder, play an online frame against each
# other through a private daemon, side by side on one display; each saves its match-up, its
# table after the break and its result screen, and the whole display is captured twice.
# Usage (on a display, or under one): xvfb-run -a -s "-screen 0 3840x1080x24" \
#   scripts/online-windows.sh [build=build] [out=online-windows]
set -u
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-online-windows}")
rm -rf "$out" && mkdir -p "$out/a-pictures" "$out/b-pictures"
cat > "$out/daemon.json" <<JSON
{"bind": "127.0.0.1", "http_port": 0, "room_port": 0, "chat_port": 0,
 "data_dir": "$out/daemon", "password_ops_limit": 1, "password_mem_limit": 8192, "room_hosts": 1, "room_more_ports": 0, "chat_hosts": 1, "chat_more_ports": 0}
JSON
"$build/server/rackline-server" --settings "$out/daemon.json" > "$out/daemon.log" 2>&1 &
daemon=$!
trap 'kill $daemon 2>/dev/null' EXIT
for _ in $(seq 50); do grep -q listening "$out/daemon.log" && break; sleep 0.1; done
# The daemon took free ports; the game finds them in the deployment file.
read -r http room chat < <(sed -n 's/.*listening: http \([0-9]*\) room \([0-9]*\) chat \([0-9]*\).*/\1 \2 \3/p' "$out/daemon.log")
echo "{\"ServiceHost\": \"127.0.0.1\", \"HttpPort\": $http, \"RoomPort\": $room, \"ChatPort\": $chat}" > "$out/dep.json"
export RACKLINE_DEPLOYMENT="$out/dep.json" SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
bot() {  # name, window corner
  "$build/src/app/rackline" --online-bot --table 1 --size 1920x1080 --window-at "$2" --data-dir "$out/$1-data" \
    --pictures "$out/$1-pictures" > "$out/$1.out" 2>&1
}
bot a 0,0 &
a=$!
until grep -qs OnCreatedRoom "$out/a.out"; do kill -0 $a 2>/dev/null || exit 1; sleep 0.1; done
bot b 1920,0 &
b=$!
shoot() { command -v import > /dev/null && import -window root "$out/display-$1.png"; }
until grep -qs ' against ' "$out/b.out"; do kill -0 $b 2>/dev/null || break; sleep 0.2; done
sleep 0.5 && shoot break
until grep -qs '^sync' "$out/b.out"; do kill -0 $b 2>/dev/null || break; sleep 0.2; done
sleep 0.3 && shoot after-break
wait $a; ra=$?
wait $b; rb=$?
grep -h '^result \(won\|lost\)' "$out/a.out" "$out/b.out"
[ $ra -eq 0 ] && [ $rb -eq 0 ]
