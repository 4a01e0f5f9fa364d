#!/usr/bin/env bash
# Pictures of the friends features from real processes: a private services daemon with a social
# seed, one player signed in through the social stand-in with social friends (their pictures
# served by the daemon) and two back-end friends, one of them online. Writes into OUT (default
# shots/friends): the friends screen at four window shapes, the invitation dialog over the menu,
# and the table's small menu and friend request.
#   scripts/friends-pictures.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-shots/friends}")
game=$PWD/build/src/app/rackline
server=$PWD/build/server/rackline-server
[[ -x $game && -x $server ]] || { echo "build first (cmake --build build)" >&2; exit 1; }
mkdir -p "$out"
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}" $(jobs -p); do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
# Waits (up to $2 seconds) for a file to be written in full: there, and no longer growing.
waitFor() {
  local last=-1 now
  for _ in $(seq $(($2 * 10))); do
    now=$(stat -c %s "$1" 2>/dev/null || echo -1)
    [[ $now -gt 0 && $now == "$last" ]] && return 0
    last=$now
    sleep 0.3
  done
  echo "no $1" >&2
  return 1
}

read -r http room chat < <(python3 -c '
import socket
ss=[socket.socket() for _ in range(3)]
for s in ss: s.bind(("127.0.0.1",0))
print(*[s.getsockname()[1] for s in ss])')

# Round-faced portraits for the social users, painted here so nothing is downloaded.
mkdir -p "$tmp/static/pictures"
python3 - "$tmp/static/pictures" <<'PY'
import sys, zlib, struct, math
def png(path, bg, skin, shirt):
    w = h = 128
    rows = []
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            t = y / h
            c = [int(bg[i] * (1 - 0.35 * t)) for i in range(3)]
            if math.hypot(x - 64, y - 50) < 24: c = list(skin)
            elif y > 84 and math.hypot((x - 64) / 1.25, y - 128) < 44: c = list(shirt)
            row += bytes(c)
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)
    def chunk(k, d): return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", raw) + chunk(b"IEND", b""))
d = sys.argv[1]
png(d + "/marlowe.png", (70, 120, 200), (240, 200, 170), (30, 60, 120))
png(d + "/ada.png", (210, 110, 140), (250, 215, 185), (120, 40, 80))
png(d + "/theo.png", (90, 170, 110), (200, 150, 110), (40, 90, 50))
png(d + "/june.png", (230, 170, 70), (245, 205, 175), (150, 80, 20))
PY

cat > "$tmp/settings.json" <<JSON
{"bind": "127.0.0.1", "advertise_address": "127.0.0.1", "http_port": $http, "room_port": $room,
 "chat_port": $chat, "room_more_ports": 0, "store": "sqlite:$tmp/store.db", "data_dir": "$tmp/data",
 "social_seed": "$tmp/social.json", "static_dir": "$tmp/static"}
JSON
seed() { "$server" -c "$tmp/settings.json" add-social-user "$@" >/dev/null; }
seed --id 2002 --name "Ada Brook" --picture pictures/ada.png
seed --id 2003 --name "Theo Lind" --picture pictures/theo.png
seed --id 2004 --name "June Park" --picture pictures/june.png
seed --id 2001 --name "Marlowe Quinn" --picture pictures/marlowe.png --password pool --friend 2002 2003 2004

"$server" -c "$tmp/settings.json" --log-level warn > "$tmp/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$http) 2>/dev/null && break; sleep 0.1; done
export RACKLINE_DEPLOYMENT=$tmp/deployment.json
echo "{\"ServiceHost\": \"127.0.0.1\", \"HttpPort\": $http, \"RoomPort\": $room, \"ChatPort\": $chat}" > "$RACKLINE_DEPLOYMENT"

# A headless bot over its own data folder (it replaces the shell: run it in a subshell or in the
# background); its output goes to $tmp/NAME.txt.
bot() {
  local name=$1; shift
  exec "$game" --headless --online-bot --data-dir "$tmp/$name" "$@" > "$tmp/$name.txt" 2>"$tmp/$name.err"
}
idOf() { sed -n 's/^signed in as \([0-9A-F]\{16\}\).*/\1/p' "$tmp/$1.txt" | head -1; }
# The game in a window on a private virtual display, for the pictures.
exec 3> "$tmp/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp > "$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
waitFor "$tmp/display" 10
export DISPLAY=:$(head -1 "$tmp/display")
shown() {
  local name=$1 size=$2; shift 2
  exec "$game" --online-bot --size "$size" --data-dir "$tmp/$name" "$@" > "$tmp/$name-$size.txt" 2>&1
}

(bot me --social-login 2001:pool --friends)
me=$(idOf me)
(bot away --friends --add-friend "$me")
away=$(idOf away)
bot online --friends --add-friend "$me" --watch-friends &
pids+=($!)
for _ in $(seq 100); do [[ -n $(idOf online) ]] && break; sleep 0.1; done
online=$(idOf online)
(bot me --friends --add-friend "$online" --add-friend "$away")

for size in 1024x768 1280x720 1560x720 1680x720; do
  mkdir -p "$tmp/p-$size"
  shown me "$size" --friends --watch-friends --pictures "$tmp/p-$size" &
  p=$!
  waitFor "$tmp/p-$size/friends.png" 60 && cp "$tmp/p-$size/friends.png" "$out/friends-$size.png"
  kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true
done

# The invitation over the menu: the social player challenges the other friend, who answers.
for size in 1024x768 1280x720 1560x720 1680x720; do
  mkdir -p "$tmp/i-$size"
  shown away "$size" --friends --answer reject --pictures "$tmp/i-$size" &
  p=$!
  # Challenged once in the menu: an invitation that comes during the sign-in is not shown.
  for _ in $(seq 600); do grep -q "^signed in as" "$tmp/away-$size.txt" 2>/dev/null && break; sleep 0.1; done
  bot me --friends --challenge "$away" --table 2 &
  c=$!
  waitFor "$tmp/i-$size/invitation.png" 60 && cp "$tmp/i-$size/invitation.png" "$out/invitation-$size.png"
  kill "$p" "$c" 2>/dev/null || true; wait "$p" "$c" 2>/dev/null || true
done

# At the table: one asks the other to be friends with the small menu's control.
for size in 1280x720 1024x768 1560x720 1680x720; do
  mkdir -p "$tmp/t-$size/b"
  shown "asker-$size" "$size" --table 1 --befriend-opponent --pictures "$tmp/t-$size" &
  a=$!
  # The second player joins the room the first has made, rather than both making one.
  for _ in $(seq 600); do grep -q OnCreatedRoom "$tmp/asker-$size-$size.txt" 2>/dev/null && break; sleep 0.1; done
  shown "asked-$size" "$size" --table 1 --answer accept --pictures "$tmp/t-$size/b" &
  b=$!
  waitFor "$tmp/t-$size/smallmenu.png" 120 && cp "$tmp/t-$size/smallmenu.png" "$out/smallmenu-$size.png"
  waitFor "$tmp/t-$size/b/friendrequest.png" 60 && cp "$tmp/t-$size/b/friendrequest.png" "$out/friendrequest-$size.png"
  waitFor "$tmp/t-$size/table.png" 60 && cp "$tmp/t-$size/table.png" "$out/table-$size.png"
  kill "$a" "$b" 2>/dev/null || true; wait "$a" "$b" 2>/dev/null || true
done
ls "$out"
