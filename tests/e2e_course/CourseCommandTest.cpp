// The course command in-process on the shipped levels: the course is laid through the level scene and
// the spawner exactly as the game lays it, from the shipped chart.
#include "app/ClassWideState.h"
#include "app/CourseCommand.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "platform/Physics.h"
#include "platform/Resources.h"
#include "platform/World.h"
#include "song/PlaybackManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <cstdio>
#include <cstdlib>

namespace {

class CourseCommandTest : public testing::Test {
protected:
    void SetUp() override {
        engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
        engine::Physics::LoadDefaultLayerSettings();
        engine::World::Get().sceneBuilder = [](const std::string& n) { return engine::ContentBuilder::LoadSceneFile(n); };
        cadence::ResetClassWideState();
        PlaybackManager::SetPrefixUrl("file://" CADENCE_SOURCE_DIR "/cdn/");
    }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::Resources::ClearCache();
        cadence::ResetClassWideState();
    }
    // Runs the command and returns what it printed.
    std::string Capture(const std::string& level, const std::string& chart, bool json, int& status, double reviveAt = -1) {
        char* data = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&data, &size);
        status = RunCourseCommand(level, chart, json, out, reviveAt);
        std::fclose(out);
        std::string text(data, size);
        std::free(data);
        return text;
    }
};

TEST_F(CourseCommandTest, LaysEveryShippedLevel) {
    ConfigManager::LoadCfg();
    std::vector<std::string> levels;
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg) levels.push_back(name);
    ASSERT_FALSE(levels.empty());
    bool anyConnector = false;
    for (const auto& level : levels) {
        int status = -1;
        std::string text = Capture(level, "", true, status);
        ASSERT_EQ(status, 0) << level << ": " << text;
        auto j = nlohmann::json::parse(text);
        EXPECT_GT(j["numberOfRewards"].get<int>(), 0) << level;
        EXPECT_FALSE(j["placements"].empty()) << level;
        EXPECT_EQ(j["beatList"].size(), j["notes"].get<size_t>()) << level;
        anyConnector = anyConnector || !j["connectors"].empty();
        // Every placement named in the catalogue has a template: nothing was laid as a rest by accident.
        for (const auto& p : j["placements"]) EXPECT_NE(p["name"].get<std::string>(), "") << level;
        std::cerr << level << ": " << j["placements"].size() << " placements, " << j["numberOfRewards"] << " rewards, "
                  << j["connectors"].size() << " connectors\n";
    }
    EXPECT_TRUE(anyConnector) << "at least one shipped level lays connectors";
}

TEST_F(CourseCommandTest, TextOutputAndLocalChart) {
    int status = -1;
    std::string text = Capture("OdeToJoy", CADENCE_SOURCE_DIR "/cdn/OdeToJoy.bin", false, status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("posZWhenTimerStart"), std::string::npos);
    EXPECT_NE(text.find("numberOfRewards"), std::string::npos);
    EXPECT_NE(text.find("floor spans"), std::string::npos);
}

// Each connector's pieces with the one enter and the one exit trigger, and a revive at a checkpoint between
// and past the connectors: the runner is placed on the course at that time, the cursors behind it.
TEST_F(CourseCommandTest, ConnectorPiecesAndWhereARevivePlacesTheRunner) {
    struct Case { double at; int connectorIndex; } cases[] = {{10.5, 0}, {41.5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        int status = -1;
        const auto j = nlohmann::json::parse(Capture("OdeToJoy", "", true, status, c.at));
        ASSERT_EQ(status, 0);
        ASSERT_EQ(j["connectors"].size(), 2u);
        for (const auto& k : j["connectors"]) {
            const int n = k["pieces"].get<int>();
            EXPECT_GE(n, 2);
            EXPECT_EQ(k["enterTriggerPieces"], nlohmann::json::array({0}));
            EXPECT_EQ(k["exitTriggerPieces"], nlohmann::json::array({n - 1}));
        }
        const auto& r = j["revive"];
        EXPECT_FLOAT_EQ(r["timer"].get<float>(), static_cast<float>(c.at));
        EXPECT_TRUE(r["isLevelCheckpoint"].get<bool>());
        EXPECT_EQ(r["connectorIndex"].get<int>(), c.connectorIndex);
        // The spawn cursor rests on the last obstacle entered by then; the runner stands before the next one.
        const int k = r["spawnIndex"].get<int>();
        const auto& placements = j["placements"];
        ASSERT_GE(k, 0);
        EXPECT_LE(placements[k]["timeToEnter"].get<float>(), c.at);
        if (k + 1 < static_cast<int>(placements.size())) {
            EXPECT_GT(placements[k + 1]["timeToEnter"].get<float>(), c.at);
            EXPECT_LT(r["runner"][2].get<float>(), placements[k + 1]["spawnPosZ"].get<float>() + 1e-3f);
        }
        EXPECT_GT(r["runner"][2].get<float>(), placements[k]["spawnPosZ"].get<float>());
    }
}

TEST_F(CourseCommandTest, BadInputIsAClearError) {
    int status = 0;
    Capture("NoSuchLevel", "", false, status);
    EXPECT_NE(status, 0);
    Capture("OdeToJoy", "/nonexistent/chart.bin", false, status);
    EXPECT_NE(status, 0);
}

}  // namespace
