// The game's promise played in-process on every shipped level, with the level's chart read from the
// shipped content files and no song download: the autoplayer steers, the course keeps the beat.
#include "app/Autoplayer.h"
#include "app/ClassWideState.h"
#include "app/CourseCommand.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "app/Startup.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "runner/Player.h"
#include "screens/MainScreen.h"
#include "screens/ScreensGameView.h"
#include "song/PlaybackManager.h"
#include "track/Spawner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using Json = nlohmann::json;

// The defaults describe a game that never ended, so a run that uses up its frames comes back as
// not ended, not won and without stars.
struct Outcome {
    bool ended = false;
    bool win = false;
    int stars = 0;
    std::vector<Json> events;
};

class PromiseTest : public testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        GameView::Install(&ScreensGameView::Get());  // what the app installs at start-up
        // CADENCE_EXTRA_ASSETS: a designer's folder searched first, to try a level before shipping it.
        std::vector<std::string> roots;
        if (const char* extra = std::getenv("CADENCE_EXTRA_ASSETS")) roots.push_back(extra);
        roots.push_back(CADENCE_SOURCE_DIR "/assets");
        engine::Resources::SetSearchRoots(roots);
        engine::World::Get().sceneBuilder = [](const std::string& n) { return engine::ContentBuilder::LoadSceneFile(n); };
        static const testsupport::TempDir dir("cadence-promise");  // removed as the process ends
        cadence::RegisterEngineModules();
        engine::InstallEngineSystems(dir.str());
        engine::Physics::LoadDefaultLayerSettings();
    }
    static void TearDownTestSuite() { engine::ShutdownEngineSystems(); }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::Resources::ClearCache();
        engine::Input::Reset();
        engine::Trace::CaptureToMemory(false);
        cadence::ResetClassWideState();
        engine::Time::Reset();
    }

    Outcome Play(const std::string& level, double missShare) {
        Outcome o;
        std::vector<float> notes;
        std::string error;
        EXPECT_TRUE(LoadCourseNotes(level, CADENCE_SOURCE_DIR "/cdn/" + level + ".bin", notes, error)) << error;
        cadence::ResetClassWideState();
        ConfigManager::LoadCfg();
        LevelSession::HandDown(LevelSession::Of(level, ConfigManager::catalogue.dicSceneCfg.Find(level)));
        engine::Time::Reset();
        engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
        engine::Trace::CaptureToMemory(true);
        engine::Input::SetSource(std::make_shared<Autoplayer>(missShare, 7));
        auto& world = engine::World::Get();
        world.LoadScene(level);
        // The chart is given here instead of downloaded, and no song is played.
        if (PlaybackManager::instance) PlaybackManager::instance->SetEnabled(false);
        if (!Spawner::instance || !BattleManager::instance) {
            ADD_FAILURE() << level << ": the level scene has no spawner or controller";
            return o;
        }
        Spawner::instance->SetNotes(notes);
        BattleManager::instance->totalDuration = notes.back() + 2;
        BattleManager::instance->OnInit();
        for (int frame = 0; frame < 60 * 200; ++frame) {
            world.Step(1.0 / 60);
            BattleManager* bm = BattleManager::instance.get();
            if (bm && bm->gameEnded && !o.ended) {
                o.ended = true;
                o.win = Player::instance && !Player::instance->isDead;
                o.stars = bm->stars;
                break;
            }
        }
        for (const auto& line : engine::Trace::Captured()) o.events.push_back(Json::parse(line, nullptr, false));
        engine::Time::SetRealtimeClock(nullptr);
        return o;
    }
};

// Unlike the run through the binary, this one also fails on any hit or death in the trace, even if
// the game is still won.
TEST_P(PromiseTest, AutoplayReachesEveryObstacleOnItsBeatAndWins) {
    const std::string level = GetParam();
    Outcome o = Play(level, 0.0);
    ASSERT_TRUE(o.ended) << level << ": the game did not end";
    EXPECT_TRUE(o.win) << level;
    EXPECT_EQ(o.stars, 3) << level;
    int exits = 0;
    std::map<int, bool> seen;
    for (const auto& e : o.events) {
        if (!e.is_object()) continue;
        const std::string ev = e.value("event", "");
        if (ev == "zone_exit") {
            ++exits;
            EXPECT_LE(std::fabs(e["runner"][2].get<double>() - e["end"][2].get<double>()), 0.05)
                << level << " " << e.dump();
            EXPECT_LE(std::fabs(e["runner"][1].get<double>() - e["end"][1].get<double>()), 0.05)
                << level << " " << e.dump();
        } else if (ev == "stamina_hook") {
            int idx = e.value("index", -1);
            // Only an obstacle's first hook is held to the beat. The entry made here also counts
            // the obstacle for the comparison with the exits at the end.
            if (seen[idx]) continue;
            seen[idx] = true;
            EXPECT_LE(std::fabs(e["timer"].get<double>() - e["beat"].get<double>()), 1.0 / 60 + 1e-4)
                << level << " " << e.dump();
        } else if (ev == "runner_dead" || ev == "runner_hit") {
            // The whole event is printed, so the failure shows what happened to the runner without
            // a second run.
            ADD_FAILURE() << level << ": " << e.dump();
        }
    }
    EXPECT_GT(exits, 0);
    EXPECT_EQ(static_cast<int>(seen.size()), exits);
}

TEST_P(PromiseTest, AutoplayMissingEveryRewardLoses) {
    const std::string level = GetParam();
    Outcome o = Play(level, 1.0);
    // The game must reach its end for the loss to count; a run that stops at the frame limit also
    // has win false.
    ASSERT_TRUE(o.ended) << level;
    EXPECT_FALSE(o.win) << level;
}

std::vector<std::string> Levels() {
    engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
    cadence::ResetClassWideState();
    ConfigManager::LoadCfg();
    std::vector<std::string> out;
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg) out.push_back(name);
    cadence::ResetClassWideState();
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shipped, PromiseTest, testing::ValuesIn(Levels()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
