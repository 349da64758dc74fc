#pragma once
// The window's view of the game (PlayClock), answered from the level that is loaded, if any.
#include "app/Frontend.h"

namespace cadence {

// One for the process: it holds no state of its own beyond the copy of the beat list it hands out.
const PlayClock& LevelPlayClock();

}  // namespace cadence
