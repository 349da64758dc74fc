#!/usr/bin/env bash
# The song list of a big library scrolled end to end in the window under Xvfb (Mesa's software
# renderer), vsync off: 20 wheel notches a frame over the list for 1,000 frames (enough to pass the
# last of 10,000 entries), then the game's own "window:" line for the frames outside a game, beside the
# same run over the shipped four levels. A screenshot of the last frame shows where the list stopped.
# Usage: bench/bench_catalogue_scroll.sh [BUILD_DIR] [LEVELS] [WINDOW_SIZE]   (defaults: build, 10000, 540x960)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="$(realpath "${1:-build}")/cadencerun"
LEVELS="${2:-10000}"
SIZE="${3:-540x960}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
W="${SIZE%x*}"
H="${SIZE#*x}"
python3 bench/make-catalogue.py "$LEVELS" "$WORK/cat" >/dev/null
python3 bench/make-catalogue.py 4 "$WORK/cat4" >/dev/null
printf '{"frame":60,"pointer":[%d,%d],"wheel":-20}\n{"frame":1060,"wheel":0}\n' $((W / 2)) $((H / 2)) > "$WORK/scroll.jsonl"
for run in "$LEVELS:cat" "4:cat4"; do
  n="${run%%:*}"
  dir="$WORK/${run##*:}"
  mkdir -p "$WORK/data-$n"
  echo "== $n levels, $SIZE" >&2
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 $((W + 100))x$((H + 100))x24" "$BIN" play --input "$WORK/scroll.jsonl" \
    --assets "$dir" --no-vsync --fixed-step --window-size "$SIZE" --frames 1100 --log-level error --data-dir "$WORK/data-$n" \
    --screenshot "${SCROLL_SHOT_DIR:-$WORK}/scrolled-$n.png" --screenshot-at 18 2>&1 | grep "outside a game" || true
done
