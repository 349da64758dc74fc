#!/usr/bin/env bash
# Measures the desktop window under Xvfb (Mesa's software renderer):
#  1. frames per second of a game in progress with vsync off, in the phone's shape (540 x 960) and the
#     desktop's (1280 x 720, the window's default);
#  2. how far the game clock stands from the song the listener hears, sampled once a second of song
#     through a whole level with the real clock and vsync on, on two devices: SDL's "disk" driver
#     (writing to /dev/null, paced by the clock: no sound card needed) and a PulseAudio null sink (a
#     private sound server started here, when pulseaudio is installed);
#  3. the same on the disk driver with a half-second stall of one frame in mid-song;
#  4. a revive on both devices: the position the song starts again from, and the frames until the
#     listener hears it move and until the gap is within one frame (16.7 ms).
# Every run prints its "song sync" lines (one a second) and the gap at the level's end.
# Usage: scripts/window-figures.sh [BUILD_DIR] [LEVEL] [STALL_AT]   (defaults: build, OdeToJoy, 30)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="$(realpath "${1:-build}")/cadencerun"
LEVEL="${2:-OdeToJoy}"
STALL_AT="${3:-30}"
DATA="$(mktemp -d)"
PULSE_PID=""
cleanup() {
  if [ -n "$PULSE_PID" ]; then kill "$PULSE_PID" 2>/dev/null || true; fi
  rm -rf "$DATA"
}
trap cleanup EXIT
XVFB=(xvfb-run -a -s "-screen 0 1920x1280x24")

# The lines worth keeping from a run, and the worst once-a-second gap.
summarise() {
  grep "cadencerun: window:" "$1" || true
  grep "song sync:" "$1" | sed -E 's/.*heard ([-+0-9.]+) ms.*/\1/' | sort -g |
    awk 'NR==1{lo=$1} {hi=$1} END{if (NR) printf "cadencerun: window: song sync: %d samples from %+.1f to %+.1f ms\n", NR, lo, hi}'
}

for size in 540x960 1280x720; do
  echo "== frame rate, vsync off, $size (60 s of play)" >&2
  "${XVFB[@]}" "$BIN" play --level "$LEVEL" --autoplay --no-vsync --frames 4000 --window-size "$size" --log-level error \
    --data-dir "$DATA/fps-$size" 2>&1 | grep "cadencerun: window:" | grep -v "song sync" || true
done

echo "== heard song minus game clock, SDL disk driver, real clock, vsync on" >&2
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "${XVFB[@]}" "$BIN" play --level "$LEVEL" --autoplay \
  --log-level error --data-dir "$DATA/disk" >"$DATA/disk.txt" 2>&1 || true
summarise "$DATA/disk.txt"

# The song's starts in a trace (the first, then each revive): the position it starts from, the frames
# until the heard position moves, and the first frame whose gap is within one frame.
restarts() {
  python3 - "$1" <<'EOF'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
events = [e for e in events if e["event"] in ("song_start", "song_sync", "revive")]
checkpoint = None
for i, e in enumerate(events):
    if e["event"] == "revive":
        checkpoint = e["checkPoint"]
    if e["event"] != "song_start":
        continue
    after = [s for s in events[i + 1:i + 400] if s["event"] == "song_sync"]
    moving = next((s for s in after if s["heard"] > after[0]["heard"] + 1e-9), None)
    near = next((s for s in after if abs(s["gap"]) < 1 / 60), None)
    what = "the start" if checkpoint is None else f"a revive to the checkpoint at {checkpoint:.3f} s"
    line = f"cadencerun: restart: {what}: the song starts from {e['position']:.3f} s at frame {e['frame']}"
    if moving: line += f"; heard moving at frame {moving['frame']} (+{moving['frame'] - e['frame']})"
    if near: line += f"; gap {near['gap'] * 1000:+.1f} ms at frame {near['frame']} (+{near['frame'] - e['frame']})"
    print(line)
    checkpoint = None
EOF
}

echo "== the same with a 500 ms stall at $STALL_AT s of game (disk driver); the frames around it" >&2
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "${XVFB[@]}" "$BIN" play --level "$LEVEL" --autoplay \
  --log-level error --data-dir "$DATA/stall" --test-stall-at "$STALL_AT" --trace "$DATA/stall.jsonl" >"$DATA/stall.txt" 2>&1 || true
summarise "$DATA/stall.txt"
grep '"song_sync"' "$DATA/stall.jsonl" | grep -v '"sample":true' |
  sed -E 's/.*"timer":([0-9.]+).*"heard":([-0-9.e]+).*"gap":([-0-9.e]+).*/\1 \2 \3/' |
  awk '{printf "cadencerun: stall: game clock %.3f s, heard %.3f s, gap %+.1f ms\n", $1, $2, $3 * 1000}'

echo "== a revive, SDL disk driver (the autoplayer lets a third of the rewards pass)" >&2
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "${XVFB[@]}" "$BIN" play --level "$LEVEL" --autoplay-miss 0.35 --games 2 \
  --then revive --log-level error --data-dir "$DATA/disk-revive" --trace "$DATA/disk-revive.jsonl" >/dev/null 2>&1 || true
restarts "$DATA/disk-revive.jsonl"

if command -v pulseaudio >/dev/null 2>&1; then
  echo "== heard song minus game clock, PulseAudio null sink, real clock, vsync on" >&2
  export XDG_RUNTIME_DIR="$DATA/pulse-run"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$DATA/pulse.log" \
    --load="module-native-protocol-unix" --load="module-null-sink sink_name=cadence_null" \
    --load="module-always-sink" >/dev/null 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
  SDL_AUDIODRIVER=pulseaudio "${XVFB[@]}" "$BIN" play --level "$LEVEL" --autoplay --log-level error \
    --data-dir "$DATA/pulse" >"$DATA/pulse.txt" 2>&1 || true
  summarise "$DATA/pulse.txt"
  echo "== a revive, PulseAudio null sink" >&2
  SDL_AUDIODRIVER=pulseaudio "${XVFB[@]}" "$BIN" play --level "$LEVEL" --autoplay-miss 0.35 --games 2 --then revive \
    --log-level error --data-dir "$DATA/pulse-revive" --trace "$DATA/pulse-revive.jsonl" >/dev/null 2>&1 || true
  restarts "$DATA/pulse-revive.jsonl"
else
  echo "== (no pulseaudio: the null-sink figure is skipped; scripts/setup.sh installs it)" >&2
fi
