// The game's promise on the shipped levels, played headless by the autoplayer through the real binary on
// every difficulty: the runner leaves each obstacle zone at the obstacle's end point, each obstacle's
// first stamina-spending hook fires on its beat, an autoplay collecting everything wins with three stars
// and one collecting nothing loses. Also the course command on a shipped level, and its courses rising
// with the difficulty while keeping the course's spacing.
#include "data/ConfigManager.h"
#include "data/UserData.h"
#include "platform/PlayerPrefs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// A status of -1 stands for a command that could not be started or did not exit by itself, so it
// never equals the 0 that the tests ask for.
struct RunResult {
    int status = -1;
    std::string out;
};

// Standard error is left out unless `withErrors`, which mixes it into the output.
RunResult RunBinary(const std::string& args, bool withErrors = false) {
    RunResult r;
    std::string cmd = std::string(CADENCE_BINARY) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Runs while gtest registers the parameterized tests, before any fixture exists, so it reads the
// catalogue file directly. A missing or malformed file gives an empty list instead of an
// exception.
std::vector<std::string> ShippedLevels() {
    std::ifstream in(CADENCE_SOURCE_DIR "/assets/Resources/Config/SceneCfg.json");
    Json cfg = Json::parse(in, nullptr, false);
    std::vector<std::string> out;
    if (cfg.is_object())
        for (auto it = cfg.begin(); it != cfg.end(); ++it) out.push_back(it.key());
    return out;
}

std::string TempDir(const std::string& name) {
    return testsupport::MakeTempDir("cadence-course-" + name).string();
}

// A play goes through the main screen, where a level locked by price is bought first: the player these
// runs start with has the coins for any level.
void GiveCoins(const std::string& dataDir) {
    // The save is written by this process and read by the binary, so it must be saved and closed
    // before the game is started on the same folder.
    UserData u;
    u.SetCurrency(ConfigManager::maxCurrency);
    ASSERT_TRUE(engine::PlayerPrefs::Open(dataDir));
    engine::PlayerPrefs::SetString(ConfigManager::strKeyUserData, ConfigManager::GetStrUserData(u));
    engine::PlayerPrefs::Save();
    engine::PlayerPrefs::Close();
}

// A line that does not parse stays in the list as a discarded value, so the reader has to check
// is_object before using an entry.
std::vector<Json> ReadTrace(const std::string& file) {
    std::vector<Json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(Json::parse(line, nullptr, false));
    return out;
}

// Other output may come before the result, so the last line that begins with a brace counts. With
// no such line the empty string fails to parse, and the callers' is_object check reports it.
Json LastJsonLine(const std::string& text) {
    std::istringstream ss(text);
    std::string line, last;
    while (std::getline(ss, line))
        if (!line.empty() && line[0] == '{') last = line;
    return Json::parse(last, nullptr, false);
}

const std::vector<std::string> kTabs = {"Beginner", "Easy", "Normal", "Hard", "Expert"};

struct LevelOnTab {
    std::string level, tab;
};
void PrintTo(const LevelOnTab& p, std::ostream* os) { *os << p.level << " on " << p.tab; }

std::vector<LevelOnTab> ShippedLevelsOnEveryTab() {
    std::vector<LevelOnTab> out;
    for (const std::string& level : ShippedLevels())
        for (const std::string& tab : kTabs) out.push_back({level, tab});
    return out;
}

class ShippedLevel : public testing::TestWithParam<std::string> {};
class ShippedLevelOnTab : public testing::TestWithParam<LevelOnTab> {};

TEST_P(ShippedLevelOnTab, AutoplayKeepsThePromiseAndWinsWithThreeStars) {
    const std::string level = GetParam().level;
    std::string dir = TempDir(level + "_" + GetParam().tab);
    std::string trace = dir + "/trace.jsonl";
    GiveCoins(dir);
    RunResult r = RunBinary("play --headless --level " + level + " --tab " + GetParam().tab + " --autoplay --json --data-dir " +
                            dir + " --trace " + trace);
    ASSERT_EQ(r.status, 0) << r.out;
    Json res = LastJsonLine(r.out);
    ASSERT_TRUE(res.is_object()) << r.out;
    EXPECT_TRUE(res.value("win", false)) << r.out;
    EXPECT_EQ(res.value("stars", 0), 3) << r.out;

    auto events = ReadTrace(trace);
    int exits = 0, hooks = 0;
    std::map<int, bool> firstHookSeen;
    const double frame = 1.0 / 60.0;
    for (const auto& e : events) {
        if (!e.is_object()) continue;
        std::string ev = e.value("event", "");
        if (ev == "zone_exit") {
            ++exits;
            double dz = e["runner"][2].get<double>() - e["end"][2].get<double>();
            double dy = e["runner"][1].get<double>() - e["end"][1].get<double>();
            EXPECT_LE(std::fabs(dz), 0.05) << level << " obstacle " << e.value("name", "") << " #" << e.value("index", -1);
            EXPECT_LE(std::fabs(dy), 0.05) << level << " obstacle " << e.value("name", "") << " #" << e.value("index", -1);
        } else if (ev == "stamina_hook") {
            int idx = e.value("index", -1);
            if (firstHookSeen[idx]) continue;
            firstHookSeen[idx] = true;
            ++hooks;
            double late = e["timer"].get<double>() - e["beat"].get<double>();
            EXPECT_LE(std::fabs(late), frame + 1e-4) << level << " obstacle " << e.value("name", "") << " #" << idx;
        }
    }
    EXPECT_GT(exits, 0) << "no obstacle zone was left in " << level;
    EXPECT_EQ(hooks, exits) << "every obstacle spends stamina once it is entered";
    fs::remove_all(dir);
}

TEST_P(ShippedLevel, AutoplayMissingEverythingLoses) {
    const std::string level = GetParam();
    std::string dir = TempDir(level + "_miss");
    GiveCoins(dir);
    RunResult r = RunBinary("play --headless --level " + level + " --autoplay-miss 1 --json --data-dir " + dir);
    // A lost game still exits with 0; the loss shows only in the result line.
    ASSERT_EQ(r.status, 0) << r.out;
    Json res = LastJsonLine(r.out);
    ASSERT_TRUE(res.is_object()) << r.out;
    // The default is true here, so a result without the member fails the test instead of passing
    // for a loss.
    EXPECT_FALSE(res.value("win", true)) << r.out;
    fs::remove_all(dir);
}

TEST_P(ShippedLevel, CourseCommandPrintsTheLaidCourse) {
    const std::string level = GetParam();
    std::string dir = TempDir(level + "_course");
    RunResult r = RunBinary("course --level " + level + " --json --data-dir " + dir);
    ASSERT_EQ(r.status, 0) << r.out;
    Json c = LastJsonLine(r.out);
    ASSERT_TRUE(c.is_object()) << r.out;
    ASSERT_FALSE(c["placements"].empty());
    EXPECT_GT(c["numberOfRewards"].get<int>(), 0);
    // Placements in course order: entries ascending, each zone ends before the next begins.
    double lastExit = -1e9;
    for (const auto& p : c["placements"]) {
        // The start value lets the first placement pass. After an exit at 12.5, an entry at
        // 12.49995 passes within the rounding margin and one at 12.4 fails as an overlap.
        EXPECT_GE(p["timeToEnter"].get<double>() + 1e-4, lastExit) << p.dump();
        lastExit = p["timeToExit"].get<double>();
    }
    EXPECT_FALSE(c["floorSpans"].empty());
    EXPECT_EQ(c["beatList"].size(), c["notes"].get<size_t>());
    fs::remove_all(dir);
}

// The course on each difficulty, easiest first, as the course command lays it: every harder tab lays
// more rewards and more obstacles over the whole song, and on every tab the zones follow each other
// without overlapping, a centre return starts only once the zone before is left, every climbing
// connector and every checkpoint lies in a gap between two placements, and no note is cued by two
// placements.
TEST_P(ShippedLevel, HarderTabsLayMoreAndKeepTheCourseSpacing) {
    const std::string level = GetParam();
    std::string dir = TempDir(level + "_tabs");
    int lastRewards = -1, lastObstacles = -1;
    double easyEnd = 0;
    for (const std::string& tab : kTabs) {
        SCOPED_TRACE(tab);
        RunResult r = RunBinary("course --level " + level + " --tab " + tab + " --json --data-dir " + dir);
        ASSERT_EQ(r.status, 0) << r.out;
        Json c = LastJsonLine(r.out);
        ASSERT_TRUE(c.is_object()) << r.out;
        EXPECT_EQ(c["tab"], tab);
        // No note is cued by two placements (each has its one entry in the beat list).
        EXPECT_EQ(c["beatList"].size(), c["notes"].get<size_t>());
        int rewards = 0, obstacles = 0;
        double lastExit = -1e9;
        for (const auto& p : c["placements"]) {
            const double enter = p["timeToEnter"].get<double>(), exit = p["timeToExit"].get<double>();
            const bool reward = p["nonDurationType"].get<bool>();
            (reward ? rewards : obstacles) += 1;
            const double from = reward ? enter : p["timeToGetIntoCenter"].get<double>();
            EXPECT_GE(from + 1e-4, lastExit) << p.dump();
            for (const auto& k : c["connectors"]) {
                const double ks = k["timeToEnter"].get<double>(), ke = k["timeToExit"].get<double>();
                EXPECT_FALSE(from < ke - 1e-4 && exit > ks + 1e-4) << "reaches into the connector " << k.dump() << ": " << p.dump();
            }
            for (const auto& cp : c["checkpoints"])
                EXPECT_FALSE(from < cp.get<double>() - 1e-4 && exit > cp.get<double>() + 1e-4)
                    << "a revive at " << cp << " would start inside " << p.dump();
            lastExit = exit;
        }
        EXPECT_GT(rewards, lastRewards);
        EXPECT_GT(obstacles, lastObstacles);
        lastRewards = rewards;
        lastObstacles = obstacles;
        if (tab == "Easy") easyEnd = lastExit;
        if (easyEnd > 0) {
            EXPECT_GE(lastExit, easyEnd - 3) << "the course ends well before the song";
        }
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevel, testing::ValuesIn(ShippedLevels()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevelOnTab, testing::ValuesIn(ShippedLevelsOnEveryTab()),
                         [](const testing::TestParamInfo<LevelOnTab>& i) { return i.param.level + "_" + i.param.tab; });

TEST(CourseCommand, UnknownLevelIsAClearError) {
    RunResult r = RunBinary("course --level NoSuchLevel");
    EXPECT_NE(r.status, 0);
}

TEST(CourseCommand, UnknownDifficultyIsAUsageError) {
    RunResult r = RunBinary("course --level OdeToJoy --tab Insane", true);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("unknown difficulty \"Insane\"; the difficulties are Beginner, Easy, Normal, Hard or Expert"),
              std::string::npos)
        << r.out;
}

}  // namespace
