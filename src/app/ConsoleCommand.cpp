#include "app/ConsoleCommand.h"

#include "console/ConsoleCommands.h"
#include "console/GMCommandMobileConsole.h"
#include "platform/FrameLoop.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <iostream>

namespace cadence {
namespace {

void StepSeconds(double seconds) { engine::FrameLoop(1.0 / 60.0).StepFor(seconds); }

}  // namespace

int RunConsoleCommand(const std::string& line) {
    auto& world = engine::World::Get();
    // Headless: real time follows frame time so a run repeats exactly.
    engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
    if (world.activeSceneName().empty() && !world.buildScenes().empty()) world.LoadScene(0);
    // The start-up waits a tenth of a second before it starts the services the commands reach.
    StepSeconds(0.25);
    // The start-up hides the console's object unless the build settings switch the tool on; the
    // command line works either way.
    GMCommandMobileConsole::EnsureCommandInstance();

    engine::Debug::Log("Execute:" + line);
    int rc = 0;
    try {
        std::cout << ConsoleCommands::Execute(line) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << std::endl;
        rc = 1;
    }
    // Let answers that arrive a few frames later (ad callbacks) reach the log.
    StepSeconds(1.0);
    engine::Time::SetRealtimeClock(nullptr);
    return rc;
}

}  // namespace cadence
