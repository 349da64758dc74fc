#!/usr/bin/env bash
# Long fuzz runs of every libFuzzer target (or FUZZ_TARGETS), one after another, each keeping its grown
# corpus between runs under the build dir (fuzz-long-corpus/<name>/, seeded from fuzz/corpus/<name>/).
# A crash leaves its input under fuzz-artifacts/: fix the fault, then copy the input to
# fuzz/regressions/<name>/ so every short run replays it.
#   scripts/fuzz-long.sh [SECONDS_PER_TARGET]   (default 900)
#   FUZZ_JOBS=4 scripts/fuzz-long.sh 1800       run each target as 4 parallel fuzzing jobs
#   FUZZ_TARGETS="fuzz_content fuzz_animator" scripts/fuzz-long.sh 3600
set -euo pipefail
seconds=${1:-900}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
fuzz_jobs=${FUZZ_JOBS:-1}

# Builds the targets and replays the kept regression inputs first.
FUZZ_BUILD_DIR="$build" "$root/scripts/fuzz-short.sh" 0
targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for src in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
# Leaks inside outside libraries (fuzz/lsan.supp says which) are not the targets' faults.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/fuzz/lsan.supp"
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  corpus="$build/fuzz-long-corpus/$name"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/corpus/$name" ] && cp -rn "$root/fuzz/corpus/$name/." "$corpus/"
  # The songs' seeds are the shipped songs themselves.
  if [ "$name" = song ]; then cp -n "$root"/cdn/*.mp3 "$corpus/"; fi
  echo "fuzz-long: $t for ${seconds}s (${fuzz_jobs} job(s)); corpus $corpus" >&2
  extra=()
  [ "$fuzz_jobs" -gt 1 ] && extra=(-jobs="$fuzz_jobs" -workers="$fuzz_jobs")
  if ! (cd "$build" && "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "${extra[@]}" "$corpus" 2>"$build/$t.long.log"); then
    echo "fuzz-long: $t FAILED; see $build/$t.long.log and $artifacts/" >&2
    tail -40 "$build/$t.long.log" >&2
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^Done" "$build/$t.long.log" | sed "s/^/fuzz-long: $t /" >&2 || true
  fi
done
exit $status
