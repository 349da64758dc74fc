// The ad flows as a player meets them, on the real binary: the ad network's stand-in is scripted by a
// scenario file, the game is played headless from the start-up scene, and the trace says what happened.
#include "support/E2E.h"

#include <algorithm>

namespace {

using namespace e2e;

class AdFlowsE2E : public testing::Test {
protected:
    // Plays with an "ads" scenario section; returns the --json report.
    Json Play(const std::string& adsScenario, const std::string& args) {
        WriteFile(dir / "scenario.json", R"({"ads": )" + adsScenario + "}");
        run = Cadence("play --headless " + args + " --json --trace " + (dir / "trace.jsonl").string() +
                          " --sdk-scenario " + (dir / "scenario.json").string() + " --data-dir " +
                          (dir / "data").string() + " --log-level error",
                      dir.path());
        Json j = Json::parse(run.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << run.err;
        return j;
    }
    std::vector<Json> Events(const std::string& name) const { return TraceEvents(dir / "trace.jsonl", name); }
    std::vector<std::string> Outcomes() const {
        std::vector<std::string> out;
        for (const auto& e : Events("ad_outcome")) out.push_back(e["adType"].get<std::string>() + " " + e["outcome"].get<std::string>());
        return out;
    }
    // The checkpoint the runner last passed before its first death, and the revive that restored it.
    void ExpectReviveRestoresTheCheckpoint() {
        auto all = TraceEvents(dir / "trace.jsonl");
        Json checkpoint, revive;
        for (const auto& e : all) {
            if (e["event"] == "checkpoint" && revive.is_null()) checkpoint = e;
            if (e["event"] == "revive" && revive.is_null()) revive = e;
        }
        ASSERT_FALSE(checkpoint.is_null()) << "the lost game passed no checkpoint";
        ASSERT_FALSE(revive.is_null()) << "the level was not reopened as a revive";
        EXPECT_NEAR(revive["checkPoint"].get<float>(), checkpoint["timer"].get<float>(), 1e-3);
        EXPECT_EQ(revive["score"], checkpoint["score"]);
        EXPECT_EQ(revive["stamina"], checkpoint["stamina"]);
        EXPECT_EQ(revive["rewardsEaten"], checkpoint["rewardsEaten"]);
        // The reopened level counts down again before play resumes.
        bool countedAfterRevive = false, seenRevive = false;
        for (const auto& e : all) {
            if (e["event"] == "revive") seenRevive = true;
            if (seenRevive && e["event"] == "countdown" && e["label"] == "Start!") countedAfterRevive = true;
        }
        EXPECT_TRUE(countedAfterRevive);
        // The course resumes past the checkpoint: no obstacle behind it is entered again.
        const float cp = revive["checkPoint"].get<float>();
        int enteredAfter = 0;
        seenRevive = false;
        for (const auto& e : all) {
            if (e["event"] == "revive") seenRevive = true;
            if (!seenRevive || e["event"] != "zone_enter") continue;
            ++enteredAfter;
            EXPECT_GT(e["beat"].get<float>(), cp) << "obstacle " << e["index"] << " behind the checkpoint entered again";
        }
        EXPECT_GT(enteredAfter, 0) << "the revived runner entered no obstacle";
    }

    TempDir dir;
    RunResult run;
};

// Losing quickly, with a checkpoint on the way: every reward is let pass.
const std::string kLose = "--level OdeToJoy --autoplay-miss 1";

TEST_F(AdFlowsE2E, ReviveIsPaidByARewardedVideoAndReopensAtTheCheckpoint) {
    Json j = Play(R"({"rewarded": {"available": true, "duration": 1.0, "availableAfterInit": 0.1}})",
                  kLose + " --then revive --games 2");
    ASSERT_EQ(run.rc, 0) << run.err;
    ASSERT_EQ(j["games"].size(), 2u);
    EXPECT_TRUE(j["games"][1]["revived"].get<bool>());
    auto requests = Events("ad_request");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]["kind"], "rewarded");
    EXPECT_EQ(requests[0]["adType"], "BattleEndRevive");
    EXPECT_EQ(Outcomes().front(), "BattleEndRevive rewarded_watched");
    ExpectReviveRestoresTheCheckpoint();
}

TEST_F(AdFlowsE2E, UnavailableRewardedVideoFallsBackToAnInterstitialWhoseClosePaysTheRevive) {
    Json j = Play(R"({"rewarded": {"available": false},
                      "interstitial": {"load": ["ok"], "loadDelay": 0.2, "closeAfter": 1.0}})",
                  kLose + " --then revive --games 2");
    ASSERT_EQ(run.rc, 0) << run.err;
    ASSERT_EQ(j["games"].size(), 2u);
    EXPECT_TRUE(j["games"][1]["revived"].get<bool>());
    EXPECT_EQ(Outcomes().front(), "BattleEndRevive rewarded_watched");
    ExpectReviveRestoresTheCheckpoint();
}

TEST_F(AdFlowsE2E, ReviveIsRefusedWhenVideoAndInterstitialBothFailAndTheOtherButtonsStillWork) {
    Json j = Play(R"({"rewarded": {"available": false}, "interstitial": {"load": ["fail"], "loadDelay": 0.2}})",
                  kLose + " --then revive --games 2");
    ASSERT_EQ(run.rc, 0) << run.err;
    ASSERT_EQ(j["games"].size(), 2u);
    EXPECT_FALSE(j["games"][1]["revived"].get<bool>());
    EXPECT_TRUE(Events("revive").empty());
    auto outcomes = Outcomes();
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.front(), "BattleEndRevive rewarded_failed");
    EXPECT_FALSE(Events("revive_withdrawn").empty());
    // The end screen still takes the player on: its retry button starts the second game.
    auto then = Events("road_then");
    ASSERT_FALSE(then.empty());
    EXPECT_EQ(then[0]["did"], "retry");
    EXPECT_EQ(then[0]["why"], "the revive was not paid");

    // And home works after a refused revive: back on the main screen.
    Json home = Play(R"({"rewarded": {"available": false}, "interstitial": {"load": ["fail"], "loadDelay": 0.2}})",
                     kLose + " --then home --games 1");
    ASSERT_EQ(run.rc, 0) << run.err;
    auto screens = Events("screen");
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back()["screen"], "MainScreen");
}

TEST_F(AdFlowsE2E, RetryShowsAnInterstitialOnlyWhenThirtySecondsHavePassedSinceTheLastOne) {
    // A lost game takes about twenty seconds: the first retry comes before thirty seconds of play,
    // the second after.
    Json j = Play(R"({"interstitial": {"load": ["ok"], "loadDelay": 0.2, "closeAfter": 1.0}})",
                  kLose + " --then retry --games 3");
    ASSERT_EQ(run.rc, 0) << run.err;
    ASSERT_EQ(j["games"].size(), 3u);
    auto requests = Events("ad_request");
    std::vector<Json> retries;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(retries),
                 [](const Json& e) { return e["adType"] == "BattleEndInterestialRetry"; });
    ASSERT_EQ(retries.size(), 1u) << "only the second retry waits for an interstitial";
    EXPECT_EQ(Outcomes(), std::vector<std::string>{"BattleEndInterestialRetry interstitial_closed"});
    // The first game ended before the retry request, the second ended just before it.
    auto results = Events("result_shown");
    ASSERT_GE(results.size(), 2u);
    EXPECT_GT(retries[0]["frame"].get<long long>(), results[1]["frame"].get<long long>());
}

TEST_F(AdFlowsE2E, LevelUnlockedByARewardedVideoOnTheMainScreenStarts) {
    Json j = Play(R"({"rewarded": {"available": true, "duration": 1.0, "availableAfterInit": 0.1}})",
                  "--level CanonInD --autoplay --frames 1200");
    ASSERT_EQ(run.rc, 0) << run.err;
    auto requests = Events("ad_request");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]["kind"], "rewarded");
    EXPECT_EQ(requests[0]["unlockSceneName"], "CanonInD");
    EXPECT_FALSE(Events("level_unlocked").empty());
    auto plays = Events("play_level");
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays[0]["level"], "CanonInD");
    EXPECT_FALSE(Events("song_start").empty()) << "the unlocked level is played";
}

}  // namespace
