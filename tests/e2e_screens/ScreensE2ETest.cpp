// The real binary, headless, played through its screens as a player would: the song list on a first
// start, buying a level, unlocking one by advertisement, the end screen's results and revive offer, and a
// content server that is down and comes back. Everything is read off the run's trace and --json summary.
#include "data/ConfigManager.h"
#include "data/UserData.h"
#include "platform/PlayerPrefs.h"
#include "support/E2E.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

struct Outcome {
    int rc = -1;
    std::string out, err;
    Json json;
};

using e2e::Slurp;

std::vector<Json> Events(const fs::path& trace, const std::string& name) {
    std::vector<Json> out;
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        Json j = Json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("event", "") == name) out.push_back(j);
    }
    return out;
}

// Frames of a 60 Hz headless run, from the trace's frame numbers.
long long FramesBetween(const Json& a, const Json& b) { return b["frame"].get<long long>() - a["frame"].get<long long>(); }

class ScreensE2E : public testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
    }

    fs::path Data() const { return dir / "data"; }
    fs::path TracePath() const { return dir / "trace.jsonl"; }
    std::string Common() const {
        return " --json --trace " + TracePath().string() + " --data-dir " + Data().string() + " --log-level error";
    }

    Outcome Play(const std::string& args) const {
        e2e::RunResult run = e2e::Cadence("play --headless " + args + Common(), dir);
        Outcome r{run.rc, run.out, run.err, Json::parse(run.out, nullptr, false)};
        return r;
    }

    // A player who has saved up `coins` and nothing else.
    void SetBalance(int coins) const {
        UserData u;
        u.SetCurrency(coins);
        ASSERT_TRUE(engine::PlayerPrefs::Open(Data().string()));
        engine::PlayerPrefs::SetString(ConfigManager::strKeyUserData, ConfigManager::GetStrUserData(u));
        engine::PlayerPrefs::Save();
        engine::PlayerPrefs::Close();
    }

    testsupport::TempDir tmp{"cadence-screens"};
    fs::path dir;
};

// The catalogue as shipped, in its own order.
Json Catalogue() {
    return Json::parse(Slurp(fs::path(CADENCE_SOURCE_DIR) / "assets/Resources/Config/SceneCfg.json"));
}

TEST_F(ScreensE2E, FirstStartListsTheCatalogueAndAPlayedLevelComesBackWithItsResultAndStars) {
    Outcome r = Play("--level OdeToJoy --autoplay-miss 0.5 --then home");
    ASSERT_EQ(r.rc, 0) << r.err;
    auto lists = Events(TracePath(), "song_list");
    ASSERT_GE(lists.size(), 2u) << "the main screen was not shown again after home";

    // First start: every level in catalogue order, no stars, its price or its advertisement button.
    const Json cat = Catalogue();
    const Json& first = lists.front()["levels"];
    ASSERT_EQ(first.size(), cat.size());
    size_t i = 0;
    for (const auto& [name, cfg] : cat.items()) {
        SCOPED_TRACE(name);
        const Json& e = first[i++];
        EXPECT_EQ(e["sceneName"], name);
        EXPECT_EQ(e["title"], cfg["title"]);
        EXPECT_EQ(e["unlockType"], cfg["myUnlockType"]);
        EXPECT_EQ(e["stars"], 0);
        if (cfg["myUnlockType"] == 1) EXPECT_EQ(e["cost"], cfg["unlockCost"]);
        else EXPECT_FALSE(e.contains("cost"));
    }
    EXPECT_EQ(lists.front()["currency"], 0);

    // The end screen's words are the summary; the player's total is what the game stored.
    const Json& g = r.json["games"][0];
    EXPECT_EQ(g["title"], "Ode to Joy");
    EXPECT_EQ(g["shownScore"], g["score"]);
    EXPECT_EQ(g["shownStars"], g["stars"]);
    EXPECT_TRUE(g["newRecord"].get<bool>());
    EXPECT_EQ(g["currencyEarned"], g["currencyReward"]);
    EXPECT_EQ(g["currencyTotal"], g["balanceAfter"]);
    EXPECT_EQ(g["balanceAfter"].get<int>(), g["balanceBefore"].get<int>() + g["currencyReward"].get<int>());
    EXPECT_FALSE(g["suggestions"].empty());
    EXPECT_EQ(g["then"], "home");
    EXPECT_NE(r.err.find("end screen: " + g["result"].get<std::string>() + ", \"Ode to Joy\""), std::string::npos) << r.err;
    // The numbers carry their words: how the game went, the share of the rewards, the best streak.
    EXPECT_EQ(g["result"], g["win"].get<bool>() ? "Level complete" : "Level failed");
    EXPECT_EQ(g["shownRewards"], std::to_string(std::lround(g["percentComplete"].get<double>() * 100)) + "%");
    EXPECT_GE(g["bestStreak"].get<int>(), 1);

    // Back home: the level's entry carries its new stars and the top bar the new total.
    const Json& back = lists.back();
    EXPECT_EQ(back["currency"], g["balanceAfter"]);
    EXPECT_EQ(back["levels"][0]["sceneName"], "OdeToJoy");
    EXPECT_EQ(back["levels"][0]["stars"], g["stars"]);
    EXPECT_GE(g["stars"].get<int>(), 1);

    // The entry was pressed through the pointer, not called.
    auto clicks = Events(TracePath(), "road_click");
    ASSERT_GE(clicks.size(), 2u);
    EXPECT_EQ(clicks[0]["why"], "play");
    EXPECT_EQ(clicks[1]["why"], "home");
}

TEST_F(ScreensE2E, BuyingWithExactlyThePriceCountsDownThenStartsOneCoinLessIsRefused) {
    const int price = Catalogue()["Greensleeves"]["unlockCost"].get<int>();
    ASSERT_GT(price, 0);

    SetBalance(price);
    Outcome bought = Play("--level Greensleeves --autoplay-miss 1");
    ASSERT_EQ(bought.rc, 0) << bought.err;
    auto buys = Events(TracePath(), "buy_level");
    auto counted = Events(TracePath(), "currency_counted");
    auto plays = Events(TracePath(), "play_level");
    ASSERT_EQ(buys.size(), 1u);
    ASSERT_EQ(counted.size(), 1u);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(buys[0]["ok"].get<bool>());
    EXPECT_EQ(buys[0]["balance"], 0);
    EXPECT_EQ(counted[0]["shown"], "0");  // the top bar counted down to the new balance
    // 0.7 s of counting, then 0.5 s before the level opens (42 and 30 frames, a frame either way).
    EXPECT_NEAR(FramesBetween(buys[0], counted[0]), 42, 1);
    EXPECT_NEAR(FramesBetween(counted[0], plays[0]), 30, 1);
    EXPECT_EQ(plays[0]["level"], "Greensleeves");
    const Json& g = bought.json["games"][0];
    EXPECT_EQ(g["unlockedBy"], "coins");
    EXPECT_EQ(g["pricePaid"], price);
    EXPECT_EQ(g["balanceBefore"], price);
    EXPECT_EQ(g["balanceAfter"], g["currencyReward"]);

    fs::remove_all(Data());
    SetBalance(price - 1);
    Outcome refused = Play("--level Greensleeves --autoplay-miss 1 --linger 4");
    EXPECT_EQ(refused.rc, 4) << "the exit status of too few coins";
    for (const std::string& word : {std::string("Greensleeves"), std::to_string(price), std::to_string(price - 1)})
        EXPECT_NE(refused.err.find(word), std::string::npos) << word << " missing from: " << refused.err;
    auto popups = Events(TracePath(), "popup");
    auto closed = Events(TracePath(), "popup_closed");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]["text"], "Not enough Coin!");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]["text"], "Not enough Coin!");
    EXPECT_NEAR(FramesBetween(popups[0], closed[0]), 180, 1);
    EXPECT_TRUE(Events(TracePath(), "play_level").empty());
    EXPECT_EQ(refused.json["balance"], price - 1);  // nothing was taken
}

TEST_F(ScreensE2E, ALostLevelUnlockedByAdOffersTheReviveCountingDownAndWithdrawsIt) {
    Outcome r = Play("--level CanonInD --autoplay-miss 1 --linger 6");
    ASSERT_EQ(r.rc, 0) << r.err;
    const Json& g = r.json["games"][0];
    EXPECT_EQ(g["unlockedBy"], "ad");
    EXPECT_FALSE(g["win"].get<bool>());
    EXPECT_TRUE(g["reviveOffered"].get<bool>());
    auto ads = Events(TracePath(), "ad_outcome");
    ASSERT_FALSE(ads.empty());
    EXPECT_EQ(ads[0]["adType"], "SongRewardPlay");

    auto counts = Events(TracePath(), "revive_countdown");
    std::vector<std::string> texts;
    for (const auto& c : counts) texts.push_back(c["text"]);
    EXPECT_EQ(texts, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
    auto withdrawn = Events(TracePath(), "revive_withdrawn");
    ASSERT_EQ(withdrawn.size(), 1u);
    ASSERT_FALSE(counts.empty());
    EXPECT_NEAR(FramesBetween(counts.front(), withdrawn[0]), 300, 2);
    EXPECT_TRUE(Events(TracePath(), "revive_pressed").empty());
}

// No advertisement to watch: an asked level stays locked and the run says so; a random pick goes on to a
// level the player can have.
TEST_F(ScreensE2E, AnUnlockAdvertisementThatNeverPaysLeavesTheLevelLocked) {
    const fs::path scenario = dir / "scenario.json";
    std::ofstream(scenario) << R"({"ads": {"rewarded": {"available": false}, "interstitial": {"load": ["fail"]}}})";

    Outcome asked = Play("--level CanonInD --autoplay-miss 1 --sdk-scenario " + scenario.string());
    EXPECT_EQ(asked.rc, 5) << "the exit status of an unlocking advertisement not watched";
    EXPECT_NE(asked.err.find("CanonInD"), std::string::npos) << asked.err;
    EXPECT_NE(asked.err.find("advertisement"), std::string::npos) << asked.err;
    EXPECT_TRUE(Events(TracePath(), "level_unlocked").empty());
    EXPECT_TRUE(Events(TracePath(), "play_level").empty());

    fs::remove_all(Data());
    Outcome random = Play("--level random --seed 5 --autoplay-miss 1 --sdk-scenario " + scenario.string());
    ASSERT_EQ(random.rc, 0) << random.err;
    ASSERT_EQ(random.json["games"].size(), 1u);
    // Nothing was bought or unlocked: the one level open from the start was played.
    EXPECT_EQ(random.json["games"][0]["level"], "OdeToJoy");
    EXPECT_EQ(random.json["games"][0]["unlockedBy"], "");
    EXPECT_EQ(random.json["games"][0]["pricePaid"], 0);
}

// Retry while the offer counts starts over from the beginning; only the revive button revives.
TEST_F(ScreensE2E, OnlyTheReviveButtonRevivesRetryDuringTheOfferStartsOver) {
    struct Case {
        const char* then;
        bool revived;
    };
    for (Case c : {Case{"retry", false}, Case{"revive", true}}) {
        SCOPED_TRACE(c.then);
        fs::remove_all(Data());
        Outcome r = Play(std::string("--level OdeToJoy --autoplay-miss 1 --games 2 --then ") + c.then);
        ASSERT_EQ(r.rc, 0) << r.err;
        ASSERT_EQ(r.json["games"].size(), 2u);
        EXPECT_TRUE(r.json["games"][0]["reviveOffered"].get<bool>());
        EXPECT_EQ(r.json["games"][0]["then"], c.then);
        EXPECT_EQ(r.json["games"][1]["revived"].get<bool>(), c.revived);
        auto prepares = Events(TracePath(), "prepare");
        ASSERT_EQ(prepares.size(), 2u);
        EXPECT_EQ(prepares[1]["revive"].get<bool>(), c.revived);
        if (c.revived) EXPECT_GT(prepares[1]["timer"].get<double>(), 0.0);
        else EXPECT_EQ(prepares[1]["timer"], prepares[0]["timer"]);
        // A press while the offer counts, not after it ran out.
        EXPECT_TRUE(Events(TracePath(), "revive_withdrawn").empty());
    }
}

TEST_F(ScreensE2E, ContentServerDownShowsTheErrorRetriesEveryThreeSecondsAndOpensOnceItIsBack) {
    const int port = testsupport::ClosedPort();
    ASSERT_GT(port, 0);
    const std::string cmd = std::string(CADENCE_BINARY) + " play --headless --level OdeToJoy --autoplay-miss 1 --frames 400000 --cdn http://127.0.0.1:" +
                            std::to_string(port) + "/" + Common() + " >" + (dir / "stdout.txt").string() + " 2>" +
                            (dir / "stderr.txt").string();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The server comes up once the game has failed to connect twice.
    bool exited = false;
    int status = 0;
    for (int i = 0; i < 3000 && Events(TracePath(), "download_failed").size() < 2; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(exited) << Slurp(dir / "stderr.txt");
    testsupport::LoopbackServer server;
    ASSERT_TRUE(server.server.set_mount_point("/", (fs::path(CADENCE_SOURCE_DIR) / "cdn").string()));
    EXPECT_EQ(server.Start(port), port);
    ::waitpid(pid, &status, 0);
    server.Stop();
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << Slurp(dir / "stderr.txt");

    auto failed = Events(TracePath(), "download_failed");
    ASSERT_GE(failed.size(), 2u);
    int notices = 0;
    for (const auto& p : Events(TracePath(), "popup")) notices += p["text"] == "cannot connect to server";
    EXPECT_GE(notices, static_cast<int>(failed.size()));
    // Each failed load is tried again three seconds later.
    auto starts = Events(TracePath(), "download_start");
    for (size_t i = 0; i + 1 < failed.size(); ++i) {
        double gap = failed[i + 1]["t"].get<double>() - failed[i]["t"].get<double>();
        EXPECT_NEAR(gap, 3.0, 0.1) << "retry " << i + 1;
    }
    // Once the server answers, the game opens and is played to its end.
    ASSERT_FALSE(starts.empty());
    EXPECT_FALSE(Events(TracePath(), "download_done").empty());
    EXPECT_EQ(Events(TracePath(), "prepare").size(), 1u);
    Json out = Json::parse(Slurp(dir / "stdout.txt"), nullptr, false);
    ASSERT_TRUE(out.is_object());
    EXPECT_TRUE(out["finished"].get<bool>());
}

}  // namespace
