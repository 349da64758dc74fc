// The level catalogue: read once, in the file's order, names fixed to their keys, bad input reported
// with where it is, and the unlock suggestions after a game.
#include "app/ClassWideState.h"
#include "data/ConfigManager.h"
#include "platform/Log.h"
#include "platform/PlayerPrefs.h"
#include "platform/Resources.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

// Turns the returned level pointers into names, keeping their order, so that results can be
// compared with plain lists.
std::vector<std::string> Names(const std::vector<SceneCfg*>& v) {
    std::vector<std::string> out;
    for (auto* c : v) out.push_back(c->sceneName);
    return out;
}

class CatalogueTest : public testing::Test {
protected:
    void SetUp() override {
        cadence::ResetClassWideState();
        engine::PlayerPrefs::DeleteAll();
    }
    void TearDown() override {
        cadence::ResetClassWideState();
        engine::PlayerPrefs::DeleteAll();
    }
};

}  // namespace

TEST_F(CatalogueTest, KeepsOrderAndNamesLevelsByTheirKeys) {
    ASSERT_TRUE(ConfigManager::LoadConfig(R"J({
        "B": {"id": 2, "title": "Bee", "currencyReward": 25, "myUnlockType": 1, "unlockCost": 300,
              "lstObstacleStr": ["Jump", " ", "Slide"],
              "lstFollowOnTime": [{"offsetStr": "(0,3,-6)", "angleStr": "10,0,0", "timer": 4}]},
        "A": {"id": 1, "sceneName": "Other", "unlockAtStart": true, "timerDelayStart": 2.5},
        "C": {"id": 3}
    })J"));
    std::vector<std::string> order;
    for (const auto& [k, v] : ConfigManager::catalogue.dicSceneCfg) order.push_back(k + "=" + v.sceneName);
    EXPECT_EQ(order, (std::vector<std::string>{"B=B", "A=A", "C=C"}));
    const SceneCfg& b = *ConfigManager::catalogue.dicSceneCfg.Find("B");
    EXPECT_EQ(b.myUnlockType, UnlockType::Currency);
    EXPECT_EQ(b.unlockCost, 300);
    EXPECT_EQ(b.Obstacles(), (std::vector<std::string>{"Jump", " ", "Slide"}));
    ASSERT_EQ(b.lstFollowOnTime.size(), 1u);
    EXPECT_FLOAT_EQ(b.lstFollowOnTime[0].duration, 2.0f);  // absent: 2
    EXPECT_FLOAT_EQ(ConfigManager::catalogue.dicSceneCfg.Find("A")->timerDelayStart, 2.5f);
}

TEST_F(CatalogueTest, UnreadableCatalogueLeavesNoLevelsAndSaysWhere) {
    struct Case {
        const char* text;
        const char* mustMention;
    };
    // What the first read follows of every level: the structure, and the members the list shows.
    const Case cases[] = {
        {"{ \"A\": { \"id\": 1, ", "not valid JSON"},
        {"{\n  \"A\": {\"id\": 1,}\n}", "not valid JSON (line 2, column 17"},
        {R"({"A": {"lstObstacleStr": ["Jump", "Slide}})", "not valid JSON"},
        {R"({"A": {"lstObstacleStr": ["Jump", "Slide"}, "B": {}})", "expected ',' or ']'"},
        {"[1, 2]", "expected an object"},
        {R"({"A": 3})", "A: expected an object"},
        {R"({"A": {"id": 1}, "B": {"unlockCost": "cheap"}})", "B.unlockCost"},
        {R"({"A": {"title": 5}})", "A.title"},
        // A negative price would pay the buyer; INT_MIN would overflow the balance.
        {R"({"A": {"id": 1}, "B": {"myUnlockType": 1, "unlockCost": -50}})", "B.unlockCost: -50 is below 0"},
        {R"({"A": {"unlockCost": -2147483648}})", "A.unlockCost: -2147483648 is below 0"},
        {R"({"A": {"myUnlockType": 7}})", "A.myUnlockType: 7 is not an unlock type"},
        // Numbers read the quick way still hold to the field's rules and to JSON's.
        {R"({"A": {"id": 01}})", "not valid JSON"},
        {R"({"A": {"id": 1.5}})", "A.id: expected a whole number"},
        {R"({"A": {"unlockCost": 30000000000}})", "A.unlockCost: expected a whole number from"},
        {R"({"A": {"unlockAtStart": 2}})", "A.unlockAtStart: expected a truth value"},
        {R"({"A": {"unlockAtStart": trueish}})", "not valid JSON"},
        // Two levels under one key: a plain parse keeps the last without a word.
        {R"({"A": {"id": 1}, "B": {"id": 2}, "A": {"id": 3}})", "A: member appears more than once"},
        {R"({"A": {"id": 1, "timerDelayStart": 1, "timerDelayStart": 2}})", "A.timerDelayStart: member appears more than once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::LogCapture errors;
        EXPECT_FALSE(ConfigManager::LoadConfig(c.text, "Config/SceneCfg"));
        EXPECT_TRUE(ConfigManager::catalogue.dicSceneCfg.empty());
        EXPECT_NE(errors.all().find("Config/SceneCfg"), std::string::npos) << errors.all();
        EXPECT_NE(errors.all().find(c.mustMention), std::string::npos) << errors.all();
    }
}

// The rest of a level is read when the level is first looked up to be played: a fault there is said
// then, once, with its place, and that level alone cannot be played; the list still shows it.
TEST_F(CatalogueTest, ALevelWhoseRestCannotBeReadIsReportedWhenReachedAndTheOthersPlay) {
    struct Case {
        const char* member;
        const char* mustMention;
    };
    const Case cases[] = {
        {R"("lstObstacleStr": ["Jump", 3])", "A.lstObstacleStr[1]"},
        {R"("lstObstacleStr": ["Jump", "\ud800"])", "half a surrogate pair"},
        {"\"lstObstacleStr\": [\"Ju\x01mp\"]", "control character"},
        {R"("lstObstacleStr": "Jump")", "A.lstObstacleStr: expected a list"},
        {R"("lstFollowOnTime": [{"timer": "soon"}])", "A.lstFollowOnTime[0].timer"},
        {R"("lstFollowOnTime": [{"timer": 1}, {"timer": 2, "timer": 3}])", "A.lstFollowOnTime[1].timer: member appears more than once"},
        {R"("timerDelayStart": 1.e5)", "line 1, column"},
        {R"("currencyReward": tru)", "an unknown word"},
        {R"("sceneName": ["A"])", "A.sceneName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        cadence::ResetClassWideState();
        const std::string text = std::string(R"({"A": {"id": 1, "title": "Ay", )") + c.member +
                                 R"(}, "B": {"id": 2, "lstObstacleStr": ["Jump", "Slide"]}})";
        testsupport::LogCapture errors;
        ASSERT_TRUE(ConfigManager::LoadConfig(text, "Config/SceneCfg")) << errors.all();
        auto& levels = ConfigManager::catalogue.dicSceneCfg;
        ASSERT_EQ(levels.size(), 2u);
        ASSERT_NE(levels.Listed("A"), nullptr);
        EXPECT_EQ(levels.Listed("A")->title, "Ay");
        EXPECT_TRUE(errors.errors.empty()) << errors.all();  // nothing said before the level is reached

        EXPECT_EQ(levels.Find("A"), nullptr);
        ASSERT_EQ(errors.errors.size(), 1u) << errors.all();
        EXPECT_NE(errors.errors[0].find("Config/SceneCfg: level \"A\" cannot be played"), std::string::npos) << errors.all();
        EXPECT_NE(errors.errors[0].find(c.mustMention), std::string::npos) << errors.all();
        EXPECT_NE(levels.Problem("A").find(c.mustMention), std::string::npos);
        EXPECT_TRUE(levels.Contains("A"));

        const SceneCfg* b = levels.Find("B");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Obstacles(), (std::vector<std::string>{"Jump", "Slide"}));
        EXPECT_EQ(levels.Find("A"), nullptr);
        EXPECT_EQ(errors.errors.size(), 1u) << "said once: " << errors.all();
        EXPECT_FALSE(levels.ReadEveryLevel());
    }
}

TEST_F(CatalogueTest, CueWithUnreadableVectorIsLeftOutNamingLevelAndText) {
    testsupport::LogCapture errors;
    ASSERT_TRUE(ConfigManager::LoadConfig(R"J({"Song01": {"lstFollowOnTime": [
        {"offsetStr": "0,3,-6", "angleStr": "0,0,0", "timer": 1},
        {"offsetStr": "0,three,-6", "angleStr": "0,0,0", "timer": 2},
        {"offsetStr": "0,3,-6", "angleStr": "(5,5)", "timer": 3},
        {"offsetStr": "1,2,3", "angleStr": "4,5,6", "timer": 4}]}})J"));
    const auto& cues = ConfigManager::catalogue.dicSceneCfg.Find("Song01")->lstFollowOnTime;
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_FLOAT_EQ(cues[0].timer, 1);
    EXPECT_FLOAT_EQ(cues[1].timer, 4);
    ASSERT_EQ(errors.errors.size(), 2u) << errors.all();
    EXPECT_NE(errors.errors[0].find("Song01"), std::string::npos);
    EXPECT_NE(errors.errors[0].find("0,three,-6"), std::string::npos);
    EXPECT_NE(errors.errors[1].find("(5,5)"), std::string::npos);
}

TEST_F(CatalogueTest, VectorTexts) {
    struct Case {
        const char* text;
        bool ok;
        engine::Vector3 v;
    };
    // Brackets are optional but must be closed, spaces around the parts are allowed, and 3e1 reads
    // as 30. Whatever follows the third part is ignored, even if it is no number. Too few parts,
    // an empty part or an infinite value make the text unreadable.
    const Case cases[] = {
        {"(1,2,3)", true, {1, 2, 3}},     {"1,2,3", true, {1, 2, 3}},         {" 1 , -2.5 , 3e1 ", true, {1, -2.5f, 30}},
        {"1,2,3,4", true, {1, 2, 3}},     {"1,2,3,x", true, {1, 2, 3}},       {"1,2", false, {}},
        {"a,b,c", false, {}},             {"", false, {}},                    {"(1,2,3", false, {}},
        {"1,,3", false, {}},              {"()", false, {}},                  {"1,2,inf", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with values that no case expects, so a success that did not write the result
        // would be noticed.
        engine::Vector3 v(9, 9, 9);
        EXPECT_EQ(ConfigManager::TryStringToVector3(c.text, v), c.ok);
        if (c.ok) EXPECT_EQ(v, c.v);
        else EXPECT_EQ(ConfigManager::StringToVector3(c.text), engine::Vector3(0, 0, 0));
    }
}

TEST_F(CatalogueTest, SecondInitOnlyTakesOverTheInstance) {
    // The macro is a string literal that the compiler joins with the one after it, giving the path
    // of the asset folder.
    engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
    ConfigManager first, second;
    first.OnInit();
    ASSERT_TRUE(ConfigManager::catalogue.loaded);
    const size_t levels = ConfigManager::catalogue.dicSceneCfg.size();
    EXPECT_GE(levels, 3u);  // the shipped catalogue
    // The loaded flag stays set while the levels are gone, so an empty catalogue after the second
    // OnInit proves that nothing was read again.
    ConfigManager::catalogue.dicSceneCfg.clear();  // a second load would bring them back
    second.OnInit();
    EXPECT_TRUE(ConfigManager::catalogue.dicSceneCfg.empty());
    EXPECT_EQ(ConfigManager::instance.get(), &second);
    // The instance refers to a local object, so it is cleared before that object goes out of
    // scope.
    ConfigManager::instance = nullptr;
}

// A run reads the catalogue to check the level it is asked for and its start scene reads it again: the
// second read keeps the first one's levels, with what has been read of them since, and says again what
// the first said of a catalogue it could not read; a changed file is read anew.
TEST_F(CatalogueTest, ReadingTheSameCatalogueAgainKeepsItsLevelsAndMessages) {
    const auto dir = std::filesystem::temp_directory_path() / ("cadence-catalogue-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Resources/Config");
    auto write = [&](const std::string& text) {
        std::ofstream(dir / "Resources/Config/SceneCfg.json") << text;
        engine::Resources::ClearCache();
    };
    engine::Resources::SetSearchRoots({dir.string()});
    auto& levels = ConfigManager::catalogue.dicSceneCfg;
    auto names = [&] {
        std::string s;
        for (const auto& [k, v] : levels) s += k + "=" + v.sceneName + ";";
        return s;
    };

    write(R"({"A": {"id": 1, "lstFollowOnTime": [{"offsetStr": "x", "angleStr": "0,0,0"}, {"offsetStr": "0,1,0", "angleStr": "0,0,0", "timer": 3}]}, "B": {"id": 2}})");
    testsupport::LogCapture said;
    ConfigManager::LoadCfg();
    EXPECT_EQ(names(), "A=A;B=B;");
    const SceneCfg* a = levels.Find("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->lstFollowOnTime.size(), 1u);
    ASSERT_EQ(said.errors.size(), 1u) << said.all();
    EXPECT_NE(said.errors[0].find("\"x\" is not three"), std::string::npos) << said.all();
    ConfigManager::LoadCfg();
    EXPECT_EQ(names(), "A=A;B=B;");
    EXPECT_EQ(levels.Find("A"), a);  // the same record, not read again
    EXPECT_EQ(said.errors.size(), 1u) << said.all();

    write(R"({"C": {"id": 3}, "D": )");
    for (int i = 0; i < 2; ++i) {
        testsupport::LogCapture broken;
        ConfigManager::LoadCfg();
        EXPECT_TRUE(levels.empty());
        EXPECT_NE(broken.all().find("cannot be read"), std::string::npos) << broken.all();
    }
    write(R"({"C": {"id": 3}})");
    ConfigManager::LoadCfg();
    EXPECT_EQ(names(), "C=C;");
    engine::Resources::SetSearchRoots({});
    engine::Resources::ClearCache();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// A catalogue file is read a window at a time and each level's rest from the file when it is played:
// over a file of several windows every level reads as the same text read in memory, a fault in a
// level's rest is placed by its line in the file, and a level whose file changed since is refused.
TEST_F(CatalogueTest, AFileOfManyWindowsReadsAsTheSameTextInMemory) {
    const auto dir = std::filesystem::temp_directory_path() / ("cadence-catalogue-big-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Resources/Config");
    const auto file = dir / "Resources/Config/SceneCfg.json";
    engine::Resources::SetSearchRoots({dir.string()});
    // About 2.6 MB: levels of different lengths, so their edges fall anywhere in a window.
    std::string text = "{\n";
    const int levels = 2000;
    for (int i = 0; i < levels; ++i) {
        text += (i ? ",\n" : "") + std::string("\"L") + std::to_string(i) + "\": {\"id\": " + std::to_string(i + 1) +
                ", \"title\": \"Level \\\"" + std::to_string(i) + "\\\"\", \"myUnlockType\": " + std::to_string(i % 3) +
                ", \"unlockCost\": " + std::to_string(i * 7) + ", \"lstObstacleStr\": [";
        for (int k = 0; k < 100 + i % 137; ++k) text += std::string(k ? ", " : "") + (k % 5 ? "\"Jump\"" : "\"S]{l\\\\ide\"");
        text += "], \"lstFollowOnTime\": [{\"offsetStr\": \"0,3,-6\", \"angleStr\": \"10,0,0\", \"timer\": " + std::to_string(i % 9) + "}]";
        if (i == 1234) text += ",\n \"currencyReward\": many";
        text += "}";
    }
    text += "\n}\n";
    std::ofstream(file, std::ios::binary) << text;

    ASSERT_TRUE(ConfigManager::LoadConfig(text, "Config/SceneCfg"));
    std::vector<std::string> inMemory;
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg) {
        const SceneCfg* whole = ConfigManager::catalogue.dicSceneCfg.Find(name);
        inMemory.push_back(name + "|" + cfg.title + "|" + std::to_string(cfg.id) + "|" + std::to_string(int(cfg.myUnlockType)) + "|" +
                           std::to_string(cfg.unlockCost) + "|" +
                           (whole ? std::to_string(whole->Obstacles().size()) + "|" + whole->Obstacles().back() + "|" +
                                        std::to_string(whole->lstFollowOnTime.at(0).timer)
                                  : "broken"));
    }
    ASSERT_EQ(inMemory.size(), size_t(levels));

    testsupport::LogCapture said;
    ConfigManager::LoadCfg();
    auto& read = ConfigManager::catalogue.dicSceneCfg;
    EXPECT_EQ(read.file(), file.string());
    std::vector<std::string> fromFile;
    for (const auto& [name, cfg] : read) {
        const SceneCfg* whole = read.Find(name);
        fromFile.push_back(name + "|" + cfg.title + "|" + std::to_string(cfg.id) + "|" + std::to_string(int(cfg.myUnlockType)) + "|" +
                           std::to_string(cfg.unlockCost) + "|" +
                           (whole ? std::to_string(whole->Obstacles().size()) + "|" + whole->Obstacles().back() + "|" +
                                        std::to_string(whole->lstFollowOnTime.at(0).timer)
                                  : "broken"));
    }
    EXPECT_EQ(fromFile, inMemory);
    EXPECT_EQ(fromFile[1234].substr(fromFile[1234].size() - 6), "broken");
    // The fault's line is the file's: the level's own stretch holds no line numbers of its own.
    const std::string problem = read.Problem("L1234");
    EXPECT_NE(problem.find("line " + std::to_string(1234 + 3)), std::string::npos) << problem;

    ConfigManager::LoadCfg();  // the same file again: the levels kept, nothing read again
    EXPECT_EQ(read.size(), size_t(levels));
    std::filesystem::resize_file(file, text.size() / 2);
    ConfigManager::LoadConfig("{}");
    ConfigManager::LoadCfg();  // now a broken file: no levels, the fault said
    EXPECT_TRUE(read.empty());
    EXPECT_NE(said.all().find("cannot be read, the game runs with no levels"), std::string::npos);

    std::ofstream(file, std::ios::binary) << text;
    ConfigManager::LoadCfg();
    ASSERT_EQ(read.size(), size_t(levels));
    std::ofstream(file, std::ios::binary | std::ios::app) << " ";  // changed under the game
    EXPECT_EQ(read.Find("L5"), nullptr);
    EXPECT_NE(read.Problem("L5").find("has changed since the game read it"), std::string::npos) << read.Problem("L5");

    engine::Resources::SetSearchRoots({});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST_F(CatalogueTest, UnlockRules) {
    SceneCfg atStart(1, "A", "A");
    atStart.unlockAtStart = true;
    SceneCfg locked(2, "B", "B");
    SceneData unlockedRec("B");
    unlockedRec.unlocked = true;
    // A record with results but without the unlocked flag: having a record does not open a level
    // by itself.
    SceneData playedRec("B", 3, 900);
    EXPECT_TRUE(ConfigManager::IsSceneUnlocked(atStart, nullptr));
    EXPECT_TRUE(ConfigManager::IsSceneUnlocked(atStart, &playedRec));
    EXPECT_FALSE(ConfigManager::IsSceneUnlocked(locked, nullptr));
    EXPECT_FALSE(ConfigManager::IsSceneUnlocked(locked, &playedRec));
    EXPECT_TRUE(ConfigManager::IsSceneUnlocked(locked, &unlockedRec));
}

TEST_F(CatalogueTest, SuggestionGroups) {
    // Levels: id 1 is the one being played. Types: 0 = Ad, 1 = Currency, 2 = Unlocked.
    struct Case {
        const char* name;
        const char* catalogue;
        std::vector<std::string> unlockedRecords;
        std::vector<std::string> expected;  // empty: checked as "two distinct unlocked"
    };
    const std::vector<Case> cases = {
        {"two ad levels", R"({"Cur":{"id":1,"myUnlockType":0},"C1":{"id":2,"myUnlockType":1},
            "Ad1":{"id":3,"myUnlockType":0},"Ad2":{"id":4,"myUnlockType":0},"Ad3":{"id":5,"myUnlockType":0}})",
         {}, {"Ad1", "Ad2"}},
        {"one ad, two currency", R"({"C1":{"id":2,"myUnlockType":1},"Cur":{"id":1},"Ad1":{"id":3,"myUnlockType":0},
            "C2":{"id":4,"myUnlockType":1}})",
         {}, {"Ad1", "C1"}},
        {"unlocked ad levels are not suggested as locked", R"({"Cur":{"id":1},"Ad1":{"id":3,"myUnlockType":0},
            "C1":{"id":2,"myUnlockType":1},"Ad2":{"id":4,"myUnlockType":0}})",
         {"Ad1"}, {"Ad2", "C1"}},
        {"a level typed Unlocked but locked is never suggested with adsOnly", R"({"Cur":{"id":1,"unlockAtStart":true},
            "U":{"id":2,"myUnlockType":2},"Ad1":{"id":3,"myUnlockType":0},"Open":{"id":4,"unlockAtStart":true}})",
         {}, {"Ad1", "Open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cadence::ResetClassWideState();
        ASSERT_TRUE(ConfigManager::LoadConfig(c.catalogue));
        for (const auto& n : c.unlockedRecords) {
            ConfigManager::progress.myUserData->AddEmptySceneData(n);
            ConfigManager::GetSceneData(n)->unlocked = true;
        }
        EXPECT_EQ(Names(ConfigManager::GetSuggestedUnlockScene(2, true, 1)), c.expected);
    }
}

TEST_F(CatalogueTest, NoLockedLevelsGivesTwoDistinctUnlockedAtRandomBySeed) {
    ASSERT_TRUE(ConfigManager::LoadConfig(R"({"Cur":{"id":1,"unlockAtStart":true},"A":{"id":2,"unlockAtStart":true},
        "B":{"id":3,"unlockAtStart":true},"C":{"id":4,"unlockAtStart":true},"D":{"id":5,"unlockAtStart":true}})"));
    std::set<std::string> seen;
    std::vector<std::vector<std::string>> firstRun;
    for (int run = 0; run < 2; ++run) {
        // Seeding again before each run restarts the sequence, so the second run must repeat the
        // 20 picks of the first.
        ConfigManager::SetRandomSeed(7);
        for (int i = 0; i < 20; ++i) {
            auto names = Names(ConfigManager::GetSuggestedUnlockScene(2, true, 1));
            ASSERT_EQ(names.size(), 2u);
            EXPECT_NE(names[0], names[1]);
            for (auto& n : names) {
                // The level being played is unlocked as well, but it must not be suggested.
                EXPECT_NE(n, "Cur");
                seen.insert(n);
            }
            if (run == 0) firstRun.push_back(names);
            else EXPECT_EQ(names, firstRun[static_cast<size_t>(i)]);  // same seed, same picks
        }
    }
    // Four levels can be picked. Returning the same pair each time would leave only two in the
    // set.
    EXPECT_GE(seen.size(), 3u);  // it does pick at random, not the first two
}

// Without adsOnly the type plays no part, so C1 stays ahead of Ad1 and U, which is typed Unlocked
// but still locked, is suggested too. Cur is locked as well and is left out as the level being
// played.
TEST_F(CatalogueTest, SuggestionsWithoutAdsOnlyTakeEveryLockedLevelInOrder) {
    ASSERT_TRUE(ConfigManager::LoadConfig(R"({"C1":{"id":2,"myUnlockType":1},"Cur":{"id":1},
        "Ad1":{"id":3,"myUnlockType":0},"U":{"id":4,"myUnlockType":2}})"));
    EXPECT_EQ(Names(ConfigManager::GetSuggestedUnlockScene(3, false, 1)), (std::vector<std::string>{"C1", "Ad1", "U"}));
}
