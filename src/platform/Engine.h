#pragma once
// Start and stop of the engine's own systems (preferences, input, web requests, physics, animators) for
// one run of the game. Everything here is independent of the game code.
#include "platform/World.h"

#include <functional>
#include <string>

namespace engine {

void InstallEngineSystems(const std::string& dataDir);
void ShutdownEngineSystems();

// Engine modules (physics, animators, web requests, audio) register what they run each frame and at
// shutdown; install runs inside InstallEngineSystems and usually calls AddEngineSystem.
void AddEngineModule(std::function<void()> install, std::function<void()> shutdown);
void AddEngineSystem(FramePhase phase, std::function<void()> fn);

}  // namespace engine
