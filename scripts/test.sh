#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build, then the same tests under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-seam.sh
jobs=${JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DRACKLINE_SANITIZE=ON -DRACKLINE_BENCH=OFF
cmake --build build-asan -j"$jobs"

# Both test runs share one private PostgreSQL, so the store tests cover it as well as SQLite.
bash scripts/with-postgres.sh bash -c "
  (cd build && ctest --output-on-failure -j$jobs) &&
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$jobs)"
