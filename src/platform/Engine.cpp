#include "platform/Engine.h"

#include "platform/Input.h"
#include "platform/net/WebRequest.h"
#include "platform/PlayerPrefs.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"

#include <vector>

namespace engine {

namespace {
std::vector<int> g_systems;
bool g_installed = false;
std::vector<std::function<void()>>& Installers() {
    static std::vector<std::function<void()>> v;
    return v;
}
std::vector<std::function<void()>>& Shutdowns() {
    static std::vector<std::function<void()>> v;
    return v;
}
}  // namespace

void AddEngineModule(std::function<void()> install, std::function<void()> shutdown) {
    if (install) Installers().push_back(std::move(install));
    if (shutdown) Shutdowns().push_back(std::move(shutdown));
}

void AddEngineSystem(FramePhase phase, std::function<void()> fn) {
    g_systems.push_back(World::Get().AddSystem(phase, std::move(fn)));
}

void InstallEngineSystems(const std::string& dataDir) {
    ShutdownEngineSystems();
    Application::SetDataPath(dataDir);
    PlayerPrefs::Open(dataDir);
    Application::SetPlaying(true);
    g_installed = true;
    Trace::SetFrameSource([] { return Time::frameCount; });
    Trace::SetTimeSource([] { return Time::unscaledTimeAsDouble; });
    AddEngineSystem(FramePhase::Input, [] { Input::BeginFrame(Time::frameCount); });
    // Finished downloads become visible to the game here, between frames, on the main thread.
    AddEngineSystem(FramePhase::Input, [] { WebRequest::PumpCompletions(); });
    for (auto& f : Installers()) f();
}

void ShutdownEngineSystems() {
    for (int id : g_systems) World::Get().RemoveSystem(id);
    g_systems.clear();
    if (!g_installed) return;
    g_installed = false;
    for (auto& f : Shutdowns()) f();
    WebRequest::ShutdownAll();
    PlayerPrefs::Close();
    Trace::Close();
    Input::Reset();
    Application::SetPlaying(false);
}

}  // namespace engine
