#!/usr/bin/env bash
# The game's icon at each size the menus ask for, drawn by the game's interface renderer from the
# sprite "app_icon" of assets/Resources/GUI/Sprites.json, into packaging/icons/SIZExSIZE/cadencerun.png
# (installed into share/icons/hicolor). Change the sprite, then run this and commit the pictures.
#   scripts/make-icon.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target cadencerun-render-icon >/dev/null
xvfb-run -a -s "-screen 0 640x480x24" "$build/cadencerun-render-icon" assets app_icon packaging/icons \
  16 22 24 32 48 64 128 256 512
ls packaging/icons
