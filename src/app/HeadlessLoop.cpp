#include "app/HeadlessLoop.h"

#include "app/ChartCommand.h"

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <iostream>

namespace cadence {

static int NotYet(const char* what) {
    std::cerr << "cadencerun: " << what << " is not built yet\n";
    return 2;
}

int RunPlaySubcommand(const PlayOptions& opts, bool /*explicitPlay*/) {
    auto& world = engine::World::Get();
    engine::Time::Reset();
    // Headless runs use a fixed clock, so real time follows frame time and a run repeats exactly.
    engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
    world.LoadScene(0);
    long long frames = opts.frames >= 0 ? opts.frames : static_cast<long long>(opts.fps);
    double dt = 1.0 / opts.fps;
    for (long long i = 0; i < frames; ++i) world.Step(dt);
    std::cerr << "cadencerun: ran " << frames << " frames of scene '" << world.activeSceneName() << "'\n";
    engine::Time::SetRealtimeClock(nullptr);
    return 0;
}

int RunChartSubcommand(const std::string& file, const std::string& tab, bool json) { return RunChartCommand(file, tab, json); }
int RunCourseSubcommand(const std::string&, const std::string&, bool) { return NotYet("the course command"); }
int RunConsoleSubcommand(const std::string&) { return NotYet("the developer console"); }

int RunCheckSubcommand() {
    auto problems = engine::ContentBuilder::CheckAll();
    for (const auto& p : problems) std::cout << p << "\n";
    std::cout << (problems.empty() ? "no problems\n" : std::to_string(problems.size()) + " problem(s)\n");
    return problems.empty() ? 0 : 1;
}

}  // namespace cadence
