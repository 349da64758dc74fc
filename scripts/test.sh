#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
# (end-to-end tests included, and each benchmark program once, briefly), the content check, and short fuzz
# runs. Warnings are errors here.
#   scripts/test.sh            everything
#   FUZZ_SECONDS=0 scripts/test.sh   skip the fuzz runs
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
export CADENCE_WERROR=1
jobs="$(nproc 2>/dev/null || echo 2)"

echo "== library graph (every include goes down it, no circles)"
python3 scripts/check-layers.py

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
./scripts/build.sh asan
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== content check"
./build-asan/cadencerun check --data-dir "$(mktemp -d)"

echo "== tests"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900

# The window's song-sync tests hold a real-time process to millisecond bounds, so they skip themselves
# under the sanitizers: here they run on an optimised build of just the binary, its modules and their
# test program, and a skip is a failure.
echo "== window song-sync tests (optimised build)"
./scripts/build.sh release cadencerun cadencerun-desktop cadencerun-import test_e2e_window
sync_tests="WindowE2E.GameClockFollowsTheHeardSongAndRecoversFromAStall"
sync_tests+=":WindowE2E.ACalibratedFortyMillisecondOffsetMeetsEveryObstacleFortyMillisecondsLater"
sync_tests+=":WindowE2E.TheHeardClickTrackMeetsTheGameClockMeasuredFromOutside"
sync_tests+=":WindowE2E.OnPulseAudioTheLatencyComesFromTheServer"
sync_tests+=":WindowE2E.OnAPulseAudioSinkTheHeardClickTrackMeetsTheGameClockMeasuredFromItsMonitor"
sync_tests+=":WindowE2E.APauseOnPulseAudioRepeatsNothingOfTheSong"
sync_count=$(( $(tr -cd ':' <<<"$sync_tests" | wc -c) + 1 ))
sync_log="$(mktemp)"
(unset ASAN_OPTIONS UBSAN_OPTIONS; build/tests/test_e2e_window --gtest_filter="$sync_tests") 2>&1 | tee "$sync_log"
if grep -q '^\[  SKIPPED \]' "$sync_log" || [ "$(grep -c '^\[       OK \]' "$sync_log")" -ne "$sync_count" ]; then
  echo "test.sh: the window song-sync tests did not all run and pass" >&2
  exit 1
fi

if [ "${FUZZ_SECONDS:-20}" != "0" ] && [ -x scripts/fuzz-short.sh ]; then
  # The chart reader (outside input from the content server) and the console's command line are
  # fuzzed on every run, each built from just what it needs; FUZZ_TARGETS=all fuzzes every target.
  echo "== fuzz (short runs)"
  if [ "${FUZZ_TARGETS:-}" = "all" ]; then
    FUZZ_TARGETS="" ./scripts/fuzz-short.sh "${FUZZ_SECONDS:-20}"
  else
    FUZZ_TARGETS="${FUZZ_TARGETS:-fuzz_chart fuzz_console fuzz_catalogue fuzz_progress fuzz_settings fuzz_content fuzz_animator fuzz_input fuzz_song fuzz_library fuzz_decoder}" ./scripts/fuzz-short.sh "${FUZZ_SECONDS:-12}"
  fi
fi
echo "== all tests passed"
