#!/usr/bin/env bash
# Makes the Debian package of the game, cadencerun_VERSION_ARCH.deb: it installs under /usr, with the
# binary as /usr/games/cadencerun, and depends on the libraries its programs link (dpkg-shlibdeps).
#   scripts/package.sh                       build a release into build/, package into build/package/
#   scripts/package.sh BUILD_DIR [OUT_DIR]   package a build folder that is already built, as it is
# Then: sudo apt install ./build/package/cadencerun_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
build="${1:-}"
if [ -z "$build" ]; then
  build=build
  ./scripts/build.sh release cadencerun cadence_man_page
fi
out="${2:-$build/package}"
[ -f "$build/CPackConfig.cmake" ] || { echo "package.sh: $build is not a configured build folder" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
# cpack installs the build folder as it is (the install step builds nothing: CMAKE_SKIP_INSTALL_ALL_DEPENDENCY).
cmake --build "$build" --target cadencerun cadence_man_page >/dev/null
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
deb="$(ls -t "$out"/cadencerun_*.deb | head -n 1)"
echo "$deb"
