// Start-up registers the engine modules in one ordered list; within a frame phase their systems run in
// that order, and the order is part of what a run does (a song that finishes downloading starts on the
// frame it arrived, the ad network answers after the sources have advanced).
#include "app/Startup.h"
#include "platform/Engine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(StartupOrder, EveryPhaseRunsItsSystemsInTheStatedOrder) {
    const testsupport::TempDir tmp("cadence-startup-order");
    const auto& dir = tmp.path();
    cadence::RegisterEngineModules();
    cadence::RegisterEngineModules();  // a second start-up begins the list afresh
    EXPECT_EQ(engine::EngineModuleNames(),
              (Names{"web requests", "audio", "animators", "physics", "android bridge", "ad network", "firebase", "services"}));
    engine::InstallEngineSystems(dir.string());
    EXPECT_EQ(engine::EngineSystemNames(engine::FramePhase::Input),
              (Names{"input", "finished downloads", "audio sources", "android bridge messages", "ad network events", "firebase answers"}));
    EXPECT_EQ(engine::EngineSystemNames(engine::FramePhase::Physics), (Names{"trigger detection"}));
    EXPECT_EQ(engine::EngineSystemNames(engine::FramePhase::Animators), (Names{"animators"}));
    EXPECT_TRUE(engine::EngineSystemNames(engine::FramePhase::EndOfFrame).empty());
    engine::ShutdownEngineSystems();
    EXPECT_TRUE(engine::EngineSystemNames(engine::FramePhase::Input).empty());
}

}  // namespace
