#!/usr/bin/env bash
# Sets up, builds and plays. With a display: the game in a window. Without one: a headless autoplay of
# the first level, with the result printed at the end. Extra arguments go to `cadencerun`.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release cadencerun
exec ./build/cadencerun "$@"
