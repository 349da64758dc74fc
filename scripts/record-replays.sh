#!/usr/bin/env bash
# Re-records the golden replays (tests/e2e_replay/recordings/) with the release build of this checkout.
#   scripts/record-replays.sh                  every recording in recordings/replays.json
#   scripts/record-replays.sh OdeToJoy-revive  only the named ones (after a change that alters them on purpose)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release cadencerun test_e2e_replay
filter="ShippedLevels/ReplayE2E.*"
if [ $# -gt 0 ]; then
  filter=""
  for name in "$@"; do filter="${filter:+$filter:}ShippedLevels/ReplayE2E.*/${name//[^A-Za-z0-9]/_}"; done
fi
CADENCE_REPLAY_RECORD=1 ./build/tests/test_e2e_replay --gtest_filter="$filter"
git status --short tests/e2e_replay/recordings/
