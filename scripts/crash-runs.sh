#!/usr/bin/env bash
# Kills the game with SIGKILL at random moments, CRASH_RUNS times (default 100, seeded by CRASH_SEED),
# and checks after each kill that the saved progress loads the normal way and keeps every save that had
# finished (tests/e2e_crash). Uses the sanitizer build (CRASH_BUILD_DIR, default build-asan).
#   scripts/crash-runs.sh            CRASH_RUNS=300 CRASH_SEED=5 scripts/crash-runs.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CRASH_BUILD_DIR:-$root/build-asan}
jobs=${CRASH_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S "$root" -B "$build" -G Ninja -DCADENCE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  >/dev/null
cmake --build "$build" -j "$jobs" --target cadencerun test_e2e_crash
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
CADENCE_CRASH_RUNS=${CRASH_RUNS:-100} CADENCE_CRASH_SEED=${CRASH_SEED:-20261223} "$build/tests/test_e2e_crash"
