#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/fuzz_*.cpp) with clang and runs each for a short while, seeded
# from fuzz/corpus/<name>/ (fuzz_chart.cpp uses fuzz/corpus/chart/). Before fuzzing, each target replays
# every input kept under fuzz/regressions/<name>/ (inputs that once crashed it). CI runs it; a crash
# fails the run and leaves the input under the build dir's fuzz-artifacts/.
#   scripts/fuzz-short.sh [SECONDS_PER_TARGET]      (default 20; FUZZ_BUILD_DIR overrides build-fuzz)
#   FUZZ_TARGETS="fuzz_chart" scripts/fuzz-short.sh 20   only the named targets
# scripts/fuzz-long.sh runs the same targets for much longer.
set -euo pipefail
seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCADENCE_FUZZ=ON -DCADENCE_TESTS=OFF \
  -DCADENCE_BENCH=OFF >/dev/null
targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for src in "$root"/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-short: no fuzz targets" >&2
  exit 1
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Leaks inside outside libraries (fuzz/lsan.supp says which) are not the targets' faults.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/fuzz/lsan.supp"
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  bin="$build/fuzz/$t"
  if [ -d "$root/fuzz/regressions/$name" ]; then
    mapfile -t kept < <(find "$root/fuzz/regressions/$name" -type f | sort)
    if [ ${#kept[@]} -gt 0 ]; then
      echo "fuzz-short: $t replays ${#kept[@]} kept input(s)" >&2
      if ! "$bin" -timeout=10 -rss_limit_mb=2048 "${kept[@]}" >"$build/$t.regressions.log" 2>&1; then
        echo "fuzz-short: $t FAILED on a kept regression input; see $build/$t.regressions.log" >&2
        tail -40 "$build/$t.regressions.log" >&2
        status=1
        continue
      fi
    fi
  fi
  [ "$seconds" = "0" ] && continue
  work=$(mktemp -d)
  # Work on a copy: the committed seed corpus stays small and reviewed.
  if [ -d "$root/fuzz/corpus/$name" ]; then
    cp -r "$root/fuzz/corpus/$name/." "$work/"
  fi
  # The songs' seeds are the shipped songs themselves.
  if [ "$name" = song ]; then cp "$root"/cdn/*.mp3 "$work/"; fi
  echo "fuzz-short: $t for ${seconds}s" >&2
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$t-" "$work" 2>"$build/$t.log"; then
    echo "fuzz-short: $t FAILED; see $build/$t.log and $artifacts/" >&2
    tail -40 "$build/$t.log" >&2
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/$t.log" | sed "s/^/fuzz-short: $t /" >&2 || true
  fi
  rm -rf "$work"
done
exit $status
