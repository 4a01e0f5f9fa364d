#!/usr/bin/env bash
# The real binary, headless, on its frame and capture options: for each case the exit code,
# the PNG it leaves and the number of frames it says it ran.
set -uo pipefail
bin=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"

# arguments | exit code | PNG left behind (- for none) | frames run
cases=(
  "--frames 1|0|-|1"
  "--frames 3|0|-|3"
  "--frames 1 --screenshot $dir/one.png|0|$dir/one.png|1"
  "--scene GameScene --screenshot $dir/table.png|0|$dir/table.png|2"
  "--screenshot $dir/no-such-folder/x.png|1|-|2"
)

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r args want_rc want_png want_frames <<<"$c"
  # shellcheck disable=SC2086  # the arguments split on purpose
  out=$(timeout 60 "$bin" --headless --data-dir "$dir/data" $args 2>&1)
  rc=$?
  problems=()
  [[ $rc == "$want_rc" ]] || problems+=("exit code $rc, wanted $want_rc")
  if [[ $want_png != - ]]; then
    [[ $(head -c 4 "$want_png" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 89504e47 ]] || problems+=("no PNG at $want_png")
  fi
  grep -q "stopped after $want_frames frames" <<<"$out" || problems+=("did not run $want_frames frames")
  if ((${#problems[@]})); then
    failed=1
    printf '%s:' "$args"
    printf ' %s;' "${problems[@]}"
    printf '\n%s\n' "$out"
  fi
done
exit $failed
