#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the level tools need.
# Idempotent: when every package is already there it returns at once without touching apt.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev libmpg123-dev mpg123 openssl
  libsdl2-dev libsdl2-ttf-dev libpulse-dev fonts-dejavu-core libimgui-dev libglm-dev libcli11-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  python3 python3-mido libsmf-dev
  fluidsynth fluid-soundfont-gm lame
  libepoxy-dev libpng-dev libgl1 libglx-mesa0 libgl1-mesa-dri xvfb xauth libxtst6 x11-utils
  pulseaudio pulseaudio-utils
  libsndfile1-dev libaubio-dev libmp3lame-dev sox libsox-fmt-mp3 aubio-tools
  libspdlog-dev
  strace
  dpkg-dev lintian desktop-file-utils man-db
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
