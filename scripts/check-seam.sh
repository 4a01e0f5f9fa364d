#!/usr/bin/env bash
# Game code reaches SDL, ENet and libcurl only through src/platform.
set -euo pipefail
cd "$(dirname "$0")/.."
hits=$(grep -rnE '#include\s*[<"](SDL|SDL2/|enet/|curl/)' src --include='*.h' --include='*.cpp' \
  | grep -v '^src/platform/' || true)
if [ -n "$hits" ]; then
  echo "platform seam broken: game code includes a platform library header:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "platform seam: clean"
