// The real binary plays shipped levels headless, end to end: downloads from the shipped cdn/, the course,
// the runner, the result, and the progress on disk across processes (also one killed mid-game).
#include "support/E2E.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using e2e::Cadence;
using e2e::RunResult;
using e2e::Slurp;
using e2e::StoredProgress;
using e2e::TraceEvents;

class PlayE2ETest : public testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        const fs::path assets = fs::path(CADENCE_SOURCE_DIR) / "assets";
        if (!fs::exists(assets / "Scenes" / (level + ".json")) || !fs::exists(assets / "Resources/Prefabs/Player.json"))
            GTEST_SKIP() << "the level scene of " << level << " or the runner template is not shipped yet";
    }
    std::string Common() const { return "--data-dir " + (dir / "data").string() + " --log-level error"; }

    testsupport::TempDir tmp{"cadence-e2e"};
    fs::path dir;
    std::string level = "OdeToJoy";
};

}  // namespace

TEST_F(PlayE2ETest, AutoplayedLevelFinishesWithAResult) {
    const fs::path trace = dir / "trace.jsonl";
    RunResult r = Cadence("play --headless --level " + level + " --autoplay --json --trace " + trace.string() + " " + Common(), dir);
    ASSERT_EQ(r.rc, 0) << r.err;
    // With exceptions off, output that is not JSON gives a discarded value, so the next check
    // fails and prints the output instead of throwing.
    Json j = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["level"], level);
    EXPECT_TRUE(j["finished"].get<bool>());
    EXPECT_GE(j["stars"].get<int>(), 1);
    EXPECT_LE(j["stars"].get<int>(), 3);
    EXPECT_GE(j["percentComplete"].get<double>(), 0.0);
    EXPECT_LE(j["percentComplete"].get<double>(), 1.0);
    EXPECT_GT(j["frames"].get<long long>(), 60);
    EXPECT_NE(r.err.find(level), std::string::npos);  // the progress line

    // Chart before song, both from the shipped content; one end, one end-screen switch.
    auto downloads = TraceEvents(trace, "download_start");
    // This must stop the test when it fails, because the lines below index the first two events.
    ASSERT_GE(downloads.size(), 2u);
    EXPECT_EQ(downloads[0]["kind"], "chart");
    EXPECT_EQ(downloads[1]["kind"], "song");
    EXPECT_NE(downloads[0]["url"].get<std::string>().find("file://"), std::string::npos);
    EXPECT_EQ(TraceEvents(trace, "game_end").size(), 1u);
    EXPECT_EQ(TraceEvents(trace, "result_shown").size(), 1u);
    auto end = TraceEvents(trace, "game_end")[0];
    EXPECT_EQ(end["score"], j["score"]);
}

TEST_F(PlayE2ETest, UnknownLevelIsAClearError) {
    RunResult r = Cadence("play --headless --level NoSuchSong --json " + Common(), dir);
    EXPECT_NE(r.rc, 0);
    EXPECT_NE(r.err.find("NoSuchSong"), std::string::npos) << r.err;
}

TEST_F(PlayE2ETest, ProgressSurvivesRestartAndAKilledGame) {
    RunResult first = Cadence("play --headless --level " + level + " --autoplay --json " + Common(), dir);
    ASSERT_EQ(first.rc, 0) << first.err;
    Json r1 = Json::parse(first.out);
    Json p1 = StoredProgress(dir / "data");
    ASSERT_TRUE(p1.is_object());
    // The data folder started empty, so the stored currency must be exactly this one game's
    // reward.
    EXPECT_EQ(p1["myCurrency"], r1["currencyReward"]);
    ASSERT_TRUE(p1["dicSceneData"].contains(level));
    EXPECT_EQ(p1["dicSceneData"][level]["highScore"], r1["score"]);
    EXPECT_EQ(p1["dicSceneData"][level]["stars"], r1["stars"]);

    // A second process plays games and is killed during one of them: every finished game's reward is
    // kept. (A game takes a few tens of milliseconds, so more may end before the kill lands.)
    const fs::path trace = dir / "trace2.jsonl";
    // A trace of its own keeps the counts below to the second process.
    const std::string cmd = std::string(CADENCE_BINARY) + " play --headless --level " + level +
                            " --autoplay --games 50 --then retry --trace " + trace.string() + " " + Common();
    pid_t pid = ::fork();
    // The shell's exec makes the game take over this pid. Without it SIGKILL could hit only the
    // shell and leave the game running.
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", ("exec " + cmd + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool secondGameRunning = false;
    // The pauses add up to at most 6000 x 20 ms, two minutes.
    for (int i = 0; i < 6000 && !secondGameRunning; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto prepares = TraceEvents(trace, "prepare");
        // A second prepare means the first game is over, so at least one reward is due when the
        // kill lands.
        secondGameRunning = prepares.size() >= 2;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
    }
    ASSERT_TRUE(secondGameRunning) << "the second game never started";
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run that ended by itself fails here, since a status of 0 reads as a normal exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    auto ends = TraceEvents(trace, "game_end");
    ASSERT_GE(ends.size(), 1u);
    ASSERT_LT(ends.size(), 50u);
    // If the first run paid 30 and two later games ended with 30 and 20, the stored currency must
    // be 80. A lost reward fails the equality, and so does one stored without its game_end.
    int earned = r1["currencyReward"].get<int>();
    for (const Json& e : ends) earned += e["currencyReward"].get<int>();
    Json p2 = StoredProgress(dir / "data");
    ASSERT_TRUE(p2.is_object());
    EXPECT_EQ(p2["myCurrency"].get<int>(), earned);
    // A later game may beat the first score, so only a drop is an error.
    EXPECT_GE(p2["dicSceneData"][level]["highScore"].get<int>(), r1["score"].get<int>());
}

// The first level on Beginner forgives a player who lets a fifth of the rewards pass, where Easy does not.
TEST_F(PlayE2ETest, BeginnerForgivesAFifthOfTheRewardsMissed) {
    struct Case {
        const char* tab;
        int seed;
        bool win;
    };
    const Case cases[] = {{"Beginner", 1, true}, {"Beginner", 2, true}, {"Beginner", 3, true}, {"Easy", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " seed " + std::to_string(c.seed));
        fs::remove_all(dir / "data");
        RunResult r = Cadence("play --headless --level " + level + " --tab " + c.tab + " --autoplay-miss 0.2 --seed " +
                                  std::to_string(c.seed) + " --json " + Common(),
                              dir);
        ASSERT_EQ(r.rc, 0) << r.err;
        Json j = Json::parse(r.out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << r.out;
        EXPECT_EQ(j["win"].get<bool>(), c.win) << r.out;
        // A game on Easy reads as it always did; another difficulty is named.
        EXPECT_EQ(j.value("tab", "Easy"), c.tab);
    }
}

// Progress stored before levels had difficulties is the Easy record: a first game on Hard is a record of
// its own beside it, and the Easy record still stands when Easy is played again.
TEST_F(PlayE2ETest, StoredProgressReadsAsEasyAndEachDifficultyKeepsItsOwnRecord) {
    const std::string old = R"({"myCurrency":40,"dicSceneData":{"OdeToJoy":{"unlocked":false,"sceneName":"OdeToJoy",)"
                            R"("stars":3,"highScore":99999}}})";
    fs::create_directories(dir / "data");
    ASSERT_TRUE(engine::PlayerPrefs::Open((dir / "data").string()));
    engine::PlayerPrefs::SetString("userDataKey", old);
    engine::PlayerPrefs::Save();
    engine::PlayerPrefs::Close();

    RunResult hard = Cadence("play --headless --level " + level + " --tab hard --autoplay --json " + Common(), dir);
    ASSERT_EQ(hard.rc, 0) << hard.err;
    Json h = Json::parse(hard.out, nullptr, false);
    ASSERT_TRUE(h.is_object()) << hard.out;
    EXPECT_EQ(h["tab"], "Hard");
    EXPECT_TRUE(h["newRecord"].get<bool>()) << "Hard had no record yet";
    Json p = StoredProgress(dir / "data");
    ASSERT_TRUE(p.is_object());
    const Json& rec = p["dicSceneData"][level];
    EXPECT_EQ(rec["highScore"], 99999);
    EXPECT_EQ(rec["stars"], 3);
    EXPECT_EQ(rec["dicTabRecord"]["Hard"]["highScore"], h["score"]);
    EXPECT_EQ(rec["dicTabRecord"]["Hard"]["stars"], h["stars"]);
    EXPECT_EQ(p["myCurrency"].get<int>(), 40 + h["currencyReward"].get<int>()) << "coins stay the song's";

    RunResult easy = Cadence("play --headless --level " + level + " --autoplay --json " + Common(), dir);
    ASSERT_EQ(easy.rc, 0) << easy.err;
    Json e = Json::parse(easy.out, nullptr, false);
    ASSERT_TRUE(e.is_object()) << easy.out;
    EXPECT_FALSE(e.contains("tab"));
    EXPECT_FALSE(e["newRecord"].get<bool>()) << "Easy's stored record is higher than any game";
    EXPECT_EQ(StoredProgress(dir / "data")["dicSceneData"][level]["dicTabRecord"]["Hard"]["highScore"], h["score"]);
}

TEST_F(PlayE2ETest, UnknownDifficultyIsAUsageErrorNamingTheChoices) {
    RunResult r = Cadence("play --headless --level " + level + " --tab Insane --autoplay " + Common(), dir);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("unknown difficulty \"Insane\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Beginner, Easy, Normal, Hard or Expert"), std::string::npos) << r.err;
}
