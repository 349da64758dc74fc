#!/usr/bin/env bash
# Builds the test programs whose code starts threads (downloads on worker threads, the SDK stand-ins
# answering on theirs, the preferences and trace writers, the audio clock, the console's log sink, the
# import's decoding, analysis and encoding threads, and the
# real binary against a misbehaving content server and in a short soak) with ThreadSanitizer and runs
# them; any data race or lock-order problem fails the run.
#   scripts/tsan.sh                 (build dir: build-tsan; TSAN_BUILD_DIR overrides)
#   TSAN_TESTS="net services" scripts/tsan.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${TSAN_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
tests=${TSAN_TESTS:-"net services platform_prefs platform_audio gameplay ads console import e2e_import e2e_faults soak"}

cmake -S "$root" -B "$build" -G Ninja -DCADENCE_TSAN=ON -DCADENCE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in $tests; do targets+=("test_$t"); done
cmake --build "$build" -j "$jobs" --target cadencerun "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
status=0
for t in "${targets[@]}"; do
  echo "== tsan: $t" >&2
  if ! "$build/tests/$t" --gtest_brief=1 >"$build/$t.tsan.log" 2>&1; then
    echo "tsan: $t FAILED; see $build/$t.tsan.log" >&2
    grep -m1 -A30 "WARNING: ThreadSanitizer" "$build/$t.tsan.log" >&2 || tail -30 "$build/$t.tsan.log" >&2
    status=1
  else
    tail -1 "$build/$t.tsan.log" | sed "s/^/tsan: $t /" >&2
  fi
done
exit $status
