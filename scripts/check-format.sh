#!/usr/bin/env bash
# The C++ sources follow .clang-format; `git ls-files '*.h' '*.cpp' | xargs clang-format -i` mends them.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! out=$(git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror 2>&1); then
  echo "formatting differs from .clang-format:" >&2
  grep -E '^[^ ].*: (error|warning):' <<<"$out" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
  echo "mend with: git ls-files '*.h' '*.cpp' | xargs clang-format -i" >&2
  exit 1
fi
echo "formatting: clean"
