#!/usr/bin/env bash
# The real binary, headless, on its frame and capture options: for each case the exit code,
# the PNG it leaves and what it must print (the frames it ran, or a bot frame's result).
set -uo pipefail
bin=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"

# arguments | exit code | PNG left behind (- for none) | a line of the output
cases=(
  "--frames 1|0|-|stopped after 1 frames"
  "--frames 3|0|-|stopped after 3 frames"
  "--frames 1 --screenshot $dir/one.png|0|$dir/one.png|stopped after 1 frames"
  "--scene GameScene --screenshot $dir/table.png|0|$dir/table.png|stopped after 2 frames"
  "--screenshot $dir/no-such-folder/x.png|1|-|stopped after 2 frames"
  # The hard computer once put the cue ball in hand into a corner pocket's mouth, and the frame
  # stood still with it off the table.
  "--bot-frame --seed 90039 --levels easy,hard|0|-|result: player"
)

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r args want_rc want_png want_line <<<"$c"
  # shellcheck disable=SC2086  # the arguments split on purpose
  out=$(timeout 60 "$bin" --headless --data-dir "$dir/data" $args 2>&1)
  rc=$?
  problems=()
  [[ $rc == "$want_rc" ]] || problems+=("exit code $rc, wanted $want_rc")
  if [[ $want_png != - ]]; then
    [[ $(head -c 4 "$want_png" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 89504e47 ]] || problems+=("no PNG at $want_png")
  fi
  grep -q "$want_line" <<<"$out" || problems+=("did not print \"$want_line\"")
  if ((${#problems[@]})); then
    failed=1
    printf '%s:' "$args"
    printf ' %s;' "${problems[@]}"
    printf '\n%s\n' "$out"
  fi
done
# Watching a replay pauses the table mid-frame; the bots' shots and the result must not change.
# seed | levels | shot replayed
replays=(
  "7|medium,hard|2"
  "4242|hard,hard|3"
  "90039|easy,hard|1"
)
for r in "${replays[@]}"; do
  IFS='|' read -r seed levels shot <<<"$r"
  plain=$(timeout 60 "$bin" --headless --data-dir "$dir/data" --bot-frame --seed "$seed" --levels "$levels" 2>&1 |
    grep -E '^(shot|result)')
  watched=$(timeout 60 "$bin" --headless --data-dir "$dir/data" --bot-frame --seed "$seed" --levels "$levels" \
    --replay-shot "$shot" 2>&1 | grep -E '^(shot|result)')
  if [[ -z $plain || $plain != "$watched" ]]; then
    failed=1
    printf 'seed %s %s, replay of shot %s changed the frame:\n' "$seed" "$levels" "$shot"
    diff <(echo "$plain") <(echo "$watched")
  fi
done
exit $failed
