#!/usr/bin/env bash
# Measures the desktop window under Xvfb (Mesa's software renderer):
#  1. frames per second of a game in progress with vsync off at 540 x 960;
#  2. the drift between the song's playback position and the game clock at the end of a level, with the
#     real clock and vsync on. Without a sound card SDL's "disk" driver (writing to /dev/null, paced by
#     the clock) stands in for the device.
# Usage: scripts/window-figures.sh [BUILD_DIR] [LEVEL]   (defaults: build, OdeToJoy)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${1:-build}/cadencerun"
LEVEL="${2:-OdeToJoy}"
DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
XVFB=(xvfb-run -a -s "-screen 0 1024x1280x24")

echo "== frame rate, vsync off, 540x960 (60 s of play)" >&2
"${XVFB[@]}" "$BIN" play --level "$LEVEL" --autoplay --no-vsync --frames 4000 --log-level error \
  --data-dir "$DATA/fps" 2>&1 | grep "cadencerun: window:" || true

echo "== song drift at the end of the level, real clock, vsync on" >&2
if [ -z "${SDL_AUDIODRIVER:-}" ]; then export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null; fi
"${XVFB[@]}" "$BIN" play --level "$LEVEL" --autoplay --log-level error --data-dir "$DATA/drift" 2>&1 \
  | grep "cadencerun: window:" || true
