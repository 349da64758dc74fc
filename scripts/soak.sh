#!/usr/bin/env bash
# The full soak: 200 headless games (SOAK_GAMES) across every level with seeded random miss rates and
# end-screen choices, once as many processes playing at the same time on one data directory (up to
# SOAK_PROCESSES at once, default 4) and once in a single process,
# all under AddressSanitizer + UndefinedBehaviorSanitizer. It fails on a crash, a sanitizer report, or
# progress that does not add up (balance = rewards granted - prices paid; records = best games).
#   scripts/soak.sh                    (SOAK_BUILD_DIR defaults to build-asan; SOAK_SEED=N for another run)
#   SOAK_GAMES=50 SOAK_SANITIZE=OFF SOAK_BUILD_DIR=build scripts/soak.sh     a quicker release soak
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SOAK_BUILD_DIR:-$root/build-asan}
jobs=${SOAK_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "${SOAK_SANITIZE:-ON}" = "ON" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCADENCE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    >/dev/null
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
else
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j "$jobs" --target cadencerun test_soak
export CADENCE_SOAK_GAMES=${SOAK_GAMES:-200}
export CADENCE_SOAK_SEED=${SOAK_SEED:-11}
export CADENCE_SOAK_PROCESSES=${SOAK_PROCESSES:-4}
echo "soak: $CADENCE_SOAK_GAMES games, seed $CADENCE_SOAK_SEED, binary $build/cadencerun" >&2
"$build/tests/test_soak" --gtest_brief=0
