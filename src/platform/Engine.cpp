/*
 * Brings the engine up and down around one run. Installing opens the preferences, points the trace
 * at the engine clock, registers the input system and then lets each module add its own; shutting
 * down removes the systems, stops the modules and closes the stores. Both work on one
 * function-local state, whose module list outlives a shutdown, so a later install runs the same
 * modules again. Modules have to be added before the install that should run them.
 */
#include "platform/Engine.h"

#include "platform/Input.h"
#include "platform/PlayerPrefs.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"

#include <vector>

namespace engine {

namespace {
struct Module {
    std::string name;
    std::function<void()> install, shutdown;
};
struct System {
    int id = 0;
    FramePhase phase = FramePhase::Input;
    std::string name;
};
// What start-up registered, and what the running engine installed from it.
struct EngineState {
    std::vector<Module> modules;
    std::vector<System> systems;
    bool installed = false;
};
EngineState& State() {
    static EngineState s;
    return s;
}
}  // namespace

void AddEngineModule(std::string name, std::function<void()> install, std::function<void()> shutdown) {
    State().modules.push_back({std::move(name), std::move(install), std::move(shutdown)});
}

void ClearEngineModules() { State().modules.clear(); }

std::vector<std::string> EngineModuleNames() {
    std::vector<std::string> out;
    for (const auto& m : State().modules) out.push_back(m.name);
    return out;
}

void AddEngineSystem(FramePhase phase, std::string name, std::function<void()> fn) {
    State().systems.push_back({World::Get().AddSystem(phase, std::move(fn)), phase, std::move(name)});
}

std::vector<std::string> EngineSystemNames(FramePhase phase) {
    std::vector<std::string> out;
    for (const auto& s : State().systems)
        if (s.phase == phase) out.push_back(s.name);
    return out;
}

void InstallEngineSystems(const std::string& dataDir) {
    // Ends a run that is still up, so installing twice does not leave two input systems
    // registered.
    ShutdownEngineSystems();
    Application::SetDataPath(dataDir);
    PlayerPrefs::Open(dataDir);
    Application::SetPlaying(true);
    State().installed = true;
    Trace::SetFrameSource([] { return Time::frameCount; });
    Trace::SetTimeSource([] { return Time::unscaledTimeAsDouble; });
    AddEngineSystem(FramePhase::Input, "input", [] {
        Input::BeginFrame(Time::frameCount);
        // The focus going or coming back is the application going to the background or returning,
        // whichever source said it (the window, or a recorded input file replaying it).
        if (Input::current().focused != Input::previous().focused) World::Get().SendApplicationPause(!Input::current().focused);
    });
    for (auto& m : State().modules)
        if (m.install) m.install();
}

void ShutdownEngineSystems() {
    auto& s = State();
    // Done before the installed check, because AddEngineSystem also works outside an install and
    // those systems need removing too.
    for (const auto& sys : s.systems) World::Get().RemoveSystem(sys.id);
    s.systems.clear();
    if (!s.installed) return;
    // Cleared before the module shutdowns run, so one that calls back into ShutdownEngineSystems
    // returns at the check above.
    s.installed = false;
    for (auto it = s.modules.rbegin(); it != s.modules.rend(); ++it)
        if (it->shutdown) it->shutdown();
    PlayerPrefs::Close();
    Trace::Close();
    Input::Reset();
    Application::SetPlaying(false);
}

}  // namespace engine
