#!/usr/bin/env bash
# Folder = library = layer: includes and links only go down (docs/layers.md).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/check-layers.py
