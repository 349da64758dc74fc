#pragma once
// The headless way to play levels: opens a level scene, runs fixed frames until each game's result is
// known and the end screen has been switched to, and reports the results.
#include "app/App.h"
#include "app/Frontend.h"

#include <string>

namespace cadence {

// Runs `cadencerun play --headless ...`. 0 when every asked game finished (or the asked frame count ran),
// non-zero with a message on stderr otherwise.
// `frontend` null: headless, fixed frames of 1/fps seconds.
int RunPlaySession(const PlayOptions& opts, Frontend* frontend = nullptr);

// The content address the game uses: --cdn, else the settings file's "cdn", else the shipped cdn/ folder.
std::string ResolveCdn(const CommonOptions& opts, const Environment& env, std::string* error = nullptr);

}  // namespace cadence
