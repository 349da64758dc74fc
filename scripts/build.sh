#!/usr/bin/env bash
# Configures and builds one flavour of the game into its own folder.
#   scripts/build.sh [release|asan|tsan|fuzz] [TARGET...]   (default: release, everything, into build/)
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-release}"
shift || true
targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
case "$flavour" in
  release) dir=build;      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
           # CADENCE_DEBUG_INFO=lines keeps file and line in stack traces and drops the rest of the debug
           # information: a third of the disk, for machines that hold several checkouts.
           if [ "${CADENCE_DEBUG_INFO:-full}" = lines ]; then
             args+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
           fi ;;
  # Line tables only (-g1): sanitizer reports keep file and line, and the thirty statically linked test
  # programs take a third of the disk that full debug information needs.
  asan)    dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DCADENCE_SANITIZE=ON -DCADENCE_BENCH=ON -DCMAKE_CXX_FLAGS=-O1
                                 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1) ;;
  tsan)    dir=build-tsan; args=(-DCMAKE_BUILD_TYPE=Debug -DCADENCE_TSAN=ON -DCADENCE_BENCH=OFF -DCMAKE_CXX_FLAGS=-O1
                                 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1) ;;
  fuzz)    dir=build-fuzz; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADENCE_FUZZ=ON -DCADENCE_TESTS=OFF -DCADENCE_BENCH=OFF
                                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [release|asan|tsan|fuzz]" >&2; exit 2 ;;
esac
if [ -n "${CADENCE_WERROR:-}" ]; then args+=(-DCADENCE_WERROR=ON); fi
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "${targets[@]}"
