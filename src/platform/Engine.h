#pragma once
// Start and stop of the engine's own systems for one run of the game. Everything here is independent of
// the game code and of the engine's other libraries: the modules (web requests, audio, physics,
// animators, the SDK stand-ins) are added by whoever starts the engine, in one ordered list, and that
// order is the order their frame systems run in within a phase and their shutdowns run in.
#include "platform/World.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

void InstallEngineSystems(const std::string& dataDir);
void ShutdownEngineSystems();

// A module's install runs inside InstallEngineSystems (usually calling AddEngineSystem), in the order the
// modules were added; the shutdowns run inside ShutdownEngineSystems in the reverse order, before the
// preferences store and the trace close.
void AddEngineModule(std::string name, std::function<void()> install, std::function<void()> shutdown);
// Forgets every module (a start-up that registers them again begins here).
void ClearEngineModules();
std::vector<std::string> EngineModuleNames();

// A frame system of the engine: `name` says who runs, for EngineSystemNames.
void AddEngineSystem(FramePhase phase, std::string name, std::function<void()> fn);
// The installed systems of one phase, in the order they run.
std::vector<std::string> EngineSystemNames(FramePhase phase);

}  // namespace engine
