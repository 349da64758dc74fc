#!/usr/bin/env bash
# The installed game on its own: packages a built folder (scripts/package.sh), checks the package with
# lintian (no errors), unpacks it into a fresh folder and plays from there with no checkout or build
# folder in reach: a headless level to a win, the window module under Xvfb, the import module; checks
# the menu entry (desktop-file-validate), the icons and the manual page (man -l, and every option of
# --help in it).
#   scripts/package-test.sh BUILD_DIR        (ctest runs it as package_install)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: package-test.sh BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package-test: $*" >&2; exit 1; }

deb="$("$here/scripts/package.sh" "$build" "$work/out" | tail -n 1)"
[ -f "$deb" ] || fail "no package made"
echo "== package $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors"

root="$work/root"
dpkg-deb -x "$deb" "$root"
game="$root/usr/games/cadencerun"
[ -x "$game" ] || fail "no usr/games/cadencerun in the package"
for f in usr/lib/cadencerun/cadencerun-desktop.so usr/lib/cadencerun/cadencerun-import.so \
         usr/share/cadencerun/assets/BuildScenes.json usr/share/cadencerun/cdn/OdeToJoy.bin \
         usr/share/doc/cadencerun/copyright usr/share/doc/cadencerun/README.md usr/share/man/man6/cadencerun.6.gz; do
  [ -f "$root/$f" ] || fail "$f is not in the package"
done

echo "== menu entry and icons"
desktop-file-validate "$root/usr/share/applications/cadencerun.desktop" || fail "desktop-file-validate failed"
icons=0
for png in "$root"/usr/share/icons/hicolor/*/apps/cadencerun.png; do
  size="$(basename "$(dirname "$(dirname "$png")")")"
  python3 - "$png" "$size" <<'PY' || fail "$png is not a ${size} PNG with alpha"
import struct, sys
data = open(sys.argv[1], "rb").read(33)
w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
assert data[:8] == b"\x89PNG\r\n\x1a\n" and "%dx%d" % (w, h) == sys.argv[2] and colour == 6, (w, h, colour)
PY
  icons=$((icons + 1))
done
[ "$icons" -ge 4 ] || fail "only $icons icon sizes"

echo "== manual page"
page="$root/usr/share/man/man6/cadencerun.6.gz"
MANWIDTH=100 LC_ALL=C.UTF-8 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" || fail "man -l failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
for sub in "" play course chart console calibrate check import; do
  for opt in $("$game" $sub --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$opt" "$work/man.txt" || fail "--help of '${sub:-cadencerun}' has $opt; the manual page does not"
  done
done
grep -q "EXIT STATUS" "$work/man.txt" || fail "the manual page has no EXIT STATUS"

echo "== the unpacked game, away from the checkout"
mkdir -p "$work/elsewhere"
# The window's outside libraries (the sound server's and the bus's clients) keep allocations to the end of
# the process that a sanitizer build reports as leaks; the window tests name them in their suppression
# list, taken along here because the checkout is out of reach while the game runs.
cp "$here/tests/e2e_window/lsan.supp" "$work/lsan.supp"
cat >"$work/run.sh" <<SH
set -eu
cd "$work/elsewhere"
export XDG_DATA_HOME="$work/xdg" SDL_AUDIODRIVER=dummy
unset CADENCE_ROOT CADENCERUN_DESKTOP_MODULE CADENCERUN_IMPORT_MODULE
"$game" --version >"$work/version.txt"
# A copy of the binary alone has no content to play (and says so) once no checkout is in reach.
mkdir -p "$work/lonely" && cp "$game" "$work/lonely/"
rc=0
"$work/lonely/cadencerun" check 2>"$work/lonely.err" >/dev/null || rc=\$?
echo "lonely: \$rc" >"$work/lonely.rc"
"$game" play --headless --level OdeToJoy --autoplay --json --log-level error >"$work/summary.json" 2>"$work/play.err"
rc=0
LSAN_OPTIONS="\${LSAN_OPTIONS:+\$LSAN_OPTIONS:}suppressions=$work/lsan.supp" LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true \\
  xvfb-run -a -s "-screen 0 1024x1280x24" "$game" play --level OdeToJoy --autoplay --frames 60 --log-level error \
  2>"$work/window.err" || rc=\$?
echo "window: \$rc" >"$work/window.rc"
python3 -c 'import wave; w = wave.open("$work/short.wav", "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050); w.writeframes(bytes(44100))'
rc=0
"$game" import "$work/short.wav" --log-level error 2>"$work/import.err" || rc=\$?
echo "import: \$rc" >"$work/import.rc"
SH
hidden="no"
if unshare -m true 2>/dev/null; then
  # The checkout (and the build folder in it) hidden under an empty folder for this run.
  hide="mount -t tmpfs none '$here'"
  case "$build" in "$here"/*) ;; *) hide="$hide && mount -t tmpfs none '$build'" ;; esac
  unshare -m sh -c "$hide && sh '$work/run.sh'" || fail "the unpacked game failed"
  hidden="yes"
else
  sh "$work/run.sh" || fail "the unpacked game failed"
fi
echo "(checkout hidden: $hidden)"
grep -Eqx 'cadencerun [0-9]+\.[0-9]+\.[0-9]+( \(commit [0-9a-f]{12}(-dirty)?\))?' "$work/version.txt" ||
  fail "--version says: $(cat "$work/version.txt")"
if [ "$hidden" = yes ]; then
  grep -qx "lonely: 1" "$work/lonely.rc" && grep -q "content is not installed" "$work/lonely.err" ||
    fail "a lone binary with no content: $(cat "$work/lonely.rc") $(cat "$work/lonely.err")"
fi
python3 - "$work/summary.json" <<'PY' || fail "the headless game from the package was not won: $(cat "$work/summary.json") $(tail -n 3 "$work/play.err")"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["win"] and s["finished"], s
assert s["version"].split()[0].count(".") == 2, s["version"]
PY
grep -q "shipped assets: $root/usr/share/cadencerun/assets" "$work/xdg/cadencerun/cadencerun.log" ||
  fail "the game did not read the installed content: $(grep 'shipped assets' "$work/xdg/cadencerun/cadencerun.log")"
grep -qx "window: [03]" "$work/window.rc" || fail "the window from the package failed ($(cat "$work/window.rc")): $(cat "$work/window.err")"
# A one-second song makes no level (code 6), which only the loaded import module can say.
grep -qx "import: 6" "$work/import.rc" || fail "the import module from the package failed ($(cat "$work/import.rc")): $(cat "$work/import.err")"
echo "== the installed game works"
