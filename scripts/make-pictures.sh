#!/usr/bin/env bash
# The pictures of docs/images/, made by the game itself in a window under Xvfb with fixed steps. Each
# moment is found first in a headless run's trace of the same level and the same saved state: with
# fixed steps the window plays the same timeline, so the picture shows that moment.
#   scripts/make-pictures.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/cadencerun"
out=docs/images
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export SDL_AUDIODRIVER=dummy
xvfb=(xvfb-run -a -s "-screen 0 1920x1280x24")  # room for both shapes: the phone's and the desktop's
quiet=(--log-level error)

# When (seconds of the run) the Nth trace line of EVENT (with NAME, if given) happened, plus OFFSET.
moment() {  # TRACE EVENT NAME N OFFSET
  python3 - "$@" <<'PY'
import json, sys
trace, event, name, n, offset = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
hits = [j for j in map(json.loads, open(trace)) if j.get("event") == event and (not name or j.get("name") == name)]
print("%.4f" % (hits[n]["t"] + offset))
PY
}

window() {  # DATA_DIR ARGS...
  local data="$1"; shift
  "${xvfb[@]}" "$bin" play --fixed-step --no-vsync --window-size 540x960 --data-dir "$data" "${quiet[@]}" "$@" >/dev/null
}

# A data directory whose player has had the first game's guide (a short headless start of a game), so
# the pictures of play show the game alone.
taught() {  # DATA_DIR
  "$bin" play --headless --level OdeToJoy --autoplay --frames 120 --data-dir "$1" "${quiet[@]}" >/dev/null
}
# A tap of the input file: FRAME X Y (window pixels, origin bottom-left).
tap() { printf '{"frame":%d,"pointer":[%d,%d]}\n{"frame":%d,"held":true}\n{"frame":%d,"held":false}\n' "$1" "$2" "$3" $(($1 + 1)) $(($1 + 2)); }

# The song list, as a new player first sees it, over the park's world: the phone's shape and the
# desktop's.
window "$work/list" --frames 90 --screenshot "$out/song-list.png" --screenshot-at 1.2
"${xvfb[@]}" "$bin" play --fixed-step --no-vsync --window-size 1280x720 --data-dir "$work/list-wide" "${quiet[@]}" --frames 150 \
  --screenshot "$out/wide-song-list.png" --screenshot-at 2.0 >/dev/null

# The settings popup, opened from the top bar's gear (a tap at its place in the 540x960 picture).
tap 30 45 915 >"$work/gear.jsonl"
window "$work/gear" --input "$work/gear.jsonl" --frames 80 --screenshot "$out/settings-popup.png" --screenshot-at 1.0

# A card picked: Hard chosen on its difficulty picker (two presses), its song's preview playing.
{ tap 30 420 735; tap 45 420 735; } > "$work/pick.jsonl"
window "$work/pick" --input "$work/pick.jsonl" --frames 200 --screenshot "$out/song-card-picked.png" --screenshot-at 2.5

# The first game's guide over its start.
window "$work/first" --level OdeToJoy --autoplay --frames 200 --screenshot "$out/first-run.png" --screenshot-at 2.5

# "Add song…": the browser in a home folder's music folder (songs made here with sox).
mkdir -p "$work/home/Music/Live recordings" "$work/home/Music/Podcasts"
sox -n -r 22050 -c 1 "$work/home/Music/Drum loop.wav" synth 3 sine 440 2>/dev/null
sox -n -r 22050 -c 1 "$work/home/Music/Evening walk.flac" synth 3 sine 330 2>/dev/null
sox -n -r 22050 -c 1 "$work/home/Music/Morning run.ogg" synth 3 sine 550 2>/dev/null
{ tap 30 397 75; tap 60 427 765; } > "$work/browse.jsonl"
HOME="$work/home" window "$work/browse" --input "$work/browse.jsonl" --frames 240 --screenshot "$out/file-browser.png" --screenshot-at 3.0

# A game in progress, and a reward being taken (its sparks a tenth of a second after).
"$bin" play --headless --level OdeToJoy --autoplay --data-dir "$work/ode-h" --frames 900 --trace "$work/ode.jsonl" "${quiet[@]}" >/dev/null
reward="$(moment "$work/ode.jsonl" reward_eaten "" 4 0.1)"
taught "$work/ode-w"
window "$work/ode-w" --level OdeToJoy --autoplay --frames 900 \
  --screenshot "$out/game.png" --screenshot-at 11.3 --screenshot "$out/reward.png" --screenshot-at "$reward"

# A fall and the end screen: the autoplayer misses everything, runs out of stamina and falls at the wall.
"$bin" play --headless --level OdeToJoy --autoplay-miss 1 --data-dir "$work/miss-h" --frames 1500 --trace "$work/miss.jsonl" "${quiet[@]}" >/dev/null
fall="$(moment "$work/miss.jsonl" runner_dead "" 0 0.32)"
end="$(moment "$work/miss.jsonl" result_shown "" 0 1.5)"
taught "$work/miss-w"
window "$work/miss-w" --level OdeToJoy --autoplay-miss 1 --linger 4 --frames 1500 \
  --screenshot "$out/fall.png" --screenshot-at "$fall" --screenshot "$out/end-screen.png" --screenshot-at "$end"

# Each obstacle kind in the middle of its action, on a level that has them all. A first headless run
# unlocks it (the autoplayer watches its advertisement); the second learns the moments.
"$bin" play --headless --level CanonInD --autoplay --data-dir "$work/canon" --frames 600 "${quiet[@]}" >/dev/null
"$bin" play --headless --level CanonInD --autoplay --data-dir "$work/canon" --frames 2420 --trace "$work/canon.jsonl" "${quiet[@]}" >/dev/null
shots=()
for kind in Slide:0.6 Jump:0.4 Rope:0.4 Climb:0.6 Swing:0.5; do
  name="${kind%%:*}"
  shots+=(--screenshot "$work/$name.png" --screenshot-at "$(moment "$work/canon.jsonl" zone_enter "$name" 0 "${kind#*:}")")
done
window "$work/canon" --level CanonInD --autoplay --frames 2420 "${shots[@]}"
python3 scripts/contact-sheet.py "$out/obstacles.png" 100 200 340 600 \
  "$work/Jump.png" "$work/Climb.png" "$work/Slide.png" "$work/Swing.png" "$work/Rope.png"

# The world on the beat: the park a moment before a beat of its beat list and on it (the ground, the
# lane paint and the lamps light up). And a taken reward's burst close up, three moments after the take.
beat="$(python3 - "$work/ode.jsonl" <<'PY'
import json, sys
start = next(j for j in map(json.loads, open(sys.argv[1])) if j.get("event") == "song_start")
print("%.4f" % (start["t"] + 5.0 - start["timer"]))  # Ode to Joy's beats fall on whole seconds of song
PY
)"
burst=()
for after in 0.04 0.14 0.3; do
  burst+=(--screenshot "$work/burst-$after.png" --screenshot-at "$(moment "$work/ode.jsonl" reward_eaten "" 2 "$after")")
done
taught "$work/ode-b"
window "$work/ode-b" --level OdeToJoy --autoplay --frames 900 "${burst[@]}" \
  --screenshot "$out/beat-off.png" --screenshot-at "$(python3 -c "print($beat - 2.5 / 60)")" \
  --screenshot "$out/beat-on.png" --screenshot-at "$(python3 -c "print($beat + 0.5 / 60)")"
python3 scripts/contact-sheet.py "$out/reward-burst.png" 60 330 420 420 \
  "$work/burst-0.04.png" "$work/burst-0.14.png" "$work/burst-0.3.png"

# Feedback in a 1280x720 window: a reward taken, its points rising from it with the word for how it
# was taken; a won game's end screen mid-count, its stars popping in over the dimmed course.
wide=(--window-size 1280x720)
popup="$(moment "$work/ode.jsonl" reward_eaten "" 4 0.22)"
"$bin" play --headless --level OdeToJoy --autoplay --data-dir "$work/win-h" --frames 6300 --trace "$work/win.jsonl" "${quiet[@]}" >/dev/null
reveal="$(moment "$work/win.jsonl" result_shown "" 0 1.5)"
xvfb-run -a -s "-screen 0 1400x800x24" "$bin" play --fixed-step --no-vsync "${wide[@]}" --data-dir "$work/win-w" "${quiet[@]}" --level OdeToJoy --autoplay \
  --frames 6300 --screenshot "$out/reward-popup.png" --screenshot-at "$popup" \
  --screenshot "$out/end-screen-reveal.png" --screenshot-at "$reveal" >/dev/null

# The desktop's shape, 1280 x 720: a game, and each obstacle kind at its moment as the action camera
# frames it (a headless run of its own learns the moments, as above).
landscape() {  # DATA_DIR ARGS...
  local data="$1"; shift
  "${xvfb[@]}" "$bin" play --fixed-step --no-vsync --window-size 1280x720 --data-dir "$data" "${quiet[@]}" "$@" >/dev/null
}
landscape "$work/ode-wide" --level OdeToJoy --autoplay --frames 720 --screenshot "$out/wide-game.png" --screenshot-at 8
"$bin" play --headless --level CanonInD --autoplay --data-dir "$work/canon-wide" --frames 600 "${quiet[@]}" >/dev/null
"$bin" play --headless --level CanonInD --autoplay --data-dir "$work/canon-wide" --frames 2420 --trace "$work/canon-wide.jsonl" "${quiet[@]}" >/dev/null
shots=()
for kind in Jump:0.25 Climb:0.7 Slide:0.3 Swing:0.3 Rope:0.3; do
  name="${kind%%:*}"
  shots+=(--screenshot "$out/wide-${name,,}.png" --screenshot-at "$(moment "$work/canon-wide.jsonl" zone_enter "$name" 0 "${kind#*:}")")
done
landscape "$work/canon-wide" --level CanonInD --autoplay --frames 2420 "${shots[@]}"

ls -l "$out"
