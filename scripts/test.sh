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
