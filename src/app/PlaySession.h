#pragma once
// The way to play levels from the command line: starts at the start-up scene as the built game does,
// goes through the main screen to the level (buying or unlocking it first), plays it, reads the end
// screen and follows --then, pressing every button as a player would; then reports what the end
// screens showed.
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
