#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build; the same tests under ASan and UBSan, with
# the end-to-end ones (real daemon and game processes) run there only; the server tests under
# ThreadSanitizer.
#   --quick   the edit loop: the normal build and its tests without the end-to-end ones
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
bash scripts/setup.sh
bash scripts/check-seam.sh
bash scripts/check-layers.sh
bash scripts/check-format.sh
jobs=${JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
if ((quick)); then
  cmake --build build -j"$jobs"
  bash scripts/with-postgres.sh bash -c "cd build && ctest --output-on-failure -j$jobs -LE e2e"
  exit
fi

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DRACKLINE_SANITIZE=ON -DRACKLINE_BENCH=OFF
# Only the daemon and its tests: that is where threads share state.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRACKLINE_TSAN=ON -DRACKLINE_BENCH=OFF
cmake --build build-asan -j"$jobs"

# The runs share one private PostgreSQL, so the store tests cover it as well as SQLite.
# The sanitizer run spends most of its time waiting on the end-to-end games, so the other two
# builds go on beside it below its priority (its log follows once it ends); their tests after.
# Every run goes ahead whatever an earlier one found.
export jobs tsan_supp=$PWD/tests/server/tsan.supp
bash scripts/with-postgres.sh bash -c '
  set -uo pipefail
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j"$jobs" >ctest.log 2>&1) &
  asan=$!
  nice -n 10 cmake --build build -j"$jobs" &&
    nice -n 10 cmake --build build-tsan -j"$jobs" --target server_tests rackline-server
  built=$?
  wait $asan
  ran=$?
  echo "== sanitizer run (build-asan/ctest.log)"
  cat build-asan/ctest.log
  ((built == 0)) || exit $built
  (cd build && ctest --output-on-failure -j"$jobs" -LE e2e) || ran=1
  (cd build-tsan && TSAN_OPTIONS="suppressions=$tsan_supp halt_on_error=1 second_deadlock_stack=1" \
     ctest --output-on-failure -j"$jobs" -L server) || ran=1
  exit $ran'
