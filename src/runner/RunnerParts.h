#pragma once
// The runner library's parts of a level, as the controller gathers them once when it prepares the level:
// the runner and the camera. The course sees them only through their interfaces in the level's context.
#include "platform/Object.h"

class CamBattle;
class Player;

struct RunnerParts {
    engine::Ref<Player> runner;
    engine::Ref<CamBattle> camera;

    // The level scene's runner and camera; either is empty when the level file has none.
    static RunnerParts Find();
};
