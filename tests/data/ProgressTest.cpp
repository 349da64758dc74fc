// The player's progress: the stored text byte for byte, the currency cap, records, unreadable saves kept,
// and saves that survive the process ending or being killed.
#include "app/ClassWideState.h"
#include "data/ConfigManager.h"
#include "platform/Log.h"
#include "platform/PlayerPrefs.h"
#include "support/Fork.h"
#include "support/LogCapture.h"
#include "support/StoreFixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using engine::PlayerPrefs;

namespace {

class ProgressTest : public testsupport::StoreTest {};

}  // namespace

TEST_F(ProgressTest, NewPlayerIsStoredAtOnceExactly) {
    // With nothing stored, loading creates an empty record and saves it itself; no SaveUserData
    // call is needed.
    ConfigManager::LoadUserData();
    EXPECT_EQ(PlayerPrefs::GetString("userDataKey"), R"({"myCurrency":0,"dicSceneData":{}})");
    // Saved to the device, not just to memory.
    PlayerPrefs::Close();
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    EXPECT_EQ(PlayerPrefs::GetString("userDataKey"), R"({"myCurrency":0,"dicSceneData":{}})");
}

TEST_F(ProgressTest, RecordsOfTwoLevelsInCreationOrder) {
    ConfigManager::LoadUserData();
    bool newScore = false, newStars = false;
    // There is no record for Zeta yet, so this creates one, and both 2 stars and 120 points count
    // as new. Zeta comes before Alpha on purpose: sorted output would swap them and fail the
    // comparison below.
    ConfigManager::UpdateScore(2, 120, "Zeta", newScore, newStars, true);
    EXPECT_TRUE(newScore);
    EXPECT_TRUE(newStars);
    ConfigManager::progress.myUserData->AddCurrency(37);
    ConfigManager::progress.myUserData->AddEmptySceneData("Alpha");
    // GetSceneData returns a pointer to the record held in memory, so writing through it changes
    // what the next save stores.
    ConfigManager::GetSceneData("Alpha")->unlocked = true;
    ConfigManager::SaveUserData();
    const std::string expected =
        R"({"myCurrency":37,"dicSceneData":{"Zeta":{"unlocked":false,"sceneName":"Zeta","stars":2,"highScore":120},)"
        R"("Alpha":{"unlocked":true,"sceneName":"Alpha","stars":0,"highScore":0}}})";
    EXPECT_EQ(PlayerPrefs::GetString("userDataKey"), expected);

    // Read back (in any member order) it is the same progress, and writes the same text again.
    auto back = ConfigManager::GetUserDataFromString(
        R"({"dicSceneData":{"Zeta":{"highScore":120,"stars":2,"sceneName":"Zeta","unlocked":false},)"
        R"("Alpha":{"sceneName":"Alpha","unlocked":true,"stars":0,"highScore":0}},"myCurrency":37})");
    ASSERT_TRUE(back);
    EXPECT_EQ(ConfigManager::GetStrUserData(*back), expected);
}

TEST_F(ProgressTest, CurrencyChangesAndCap) {
    struct Case {
        int balance, change;
        bool result;
        int after;
    };
    // A change that would go below 0 is refused whole: 30 - 50 leaves 30. A gain past the cap
    // succeeds and is cut: 99990 + 50 gives 100000, and at the cap adding 1 still returns true.
    // The last row would overflow an int if simply added, yet must end at the cap.
    const Case cases[] = {
        {30, -50, false, 30}, {30, -30, true, 0}, {99990, 50, true, 100000}, {100000, 1, true, 100000},
        {0, 0, true, 0},      {5, 2147483647, true, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " + " + std::to_string(c.change));
        UserData d;
        d.SetCurrency(c.balance);
        EXPECT_EQ(d.AddCurrency(c.change), c.result);
        EXPECT_EQ(d.myCurrency, c.after);
    }
}

TEST_F(ProgressTest, UpdateScoreRecords) {
    struct Case {
        const char* name;
        int recStars, recScore;  // -1: no record yet
        int stars, score;
        bool save;
        bool newScore, newStars;
        int afterStars, afterScore;
        bool stored;
    };
    const Case cases[] = {
        {"score record only", 3, 400, 2, 500, true, true, false, 3, 500, true},
        {"equal is no record", 3, 400, 3, 400, true, false, false, 3, 400, false},
        {"star record only", 1, 900, 2, 100, true, false, true, 2, 900, true},
        {"first game makes the record", -1, 0, 1, 0, true, false, true, 1, 0, true},
        {"flags only without save", 1, 100, 3, 900, false, true, true, 1, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::DeleteAll();
        cadence::ResetClassWideState();
        ConfigManager::LoadUserData();
        if (c.recStars >= 0) {
            ConfigManager::progress.myUserData->dicSceneData.Set("L", SceneData("L", c.recStars, c.recScore));
            ConfigManager::SaveUserData();
        }
        const std::string before = PlayerPrefs::GetString("userDataKey");
        bool ns = false, nst = false;
        ConfigManager::UpdateScore(c.stars, c.score, "L", ns, nst, c.save);
        EXPECT_EQ(ns, c.newScore);
        EXPECT_EQ(nst, c.newStars);
        ASSERT_NE(ConfigManager::GetSceneData("L"), nullptr);
        EXPECT_EQ(ConfigManager::GetSceneData("L")->stars, c.afterStars);
        EXPECT_EQ(ConfigManager::GetSceneData("L")->highScore, c.afterScore);
        EXPECT_EQ(PlayerPrefs::GetString("userDataKey") != before, c.stored);
        EXPECT_EQ(ConfigManager::GetStars("L"), c.afterStars);
    }
    EXPECT_EQ(ConfigManager::GetStars("never played"), 0);
}

// Progress stored before levels had difficulties holds one record per level: it is Easy's, every other
// difficulty starts from nothing, and a record on one difficulty leaves the others and the unlock alone.
TEST_F(ProgressTest, EachDifficultyKeepsItsOwnRecordAndOldProgressReadsAsEasy) {
    const std::string old =
        R"({"myCurrency":75,"dicSceneData":{"OdeToJoy":{"unlocked":false,"sceneName":"OdeToJoy","stars":2,"highScore":310},)"
        R"("Greensleeves":{"unlocked":true,"sceneName":"Greensleeves","stars":0,"highScore":0}}})";
    PlayerPrefs::SetString("userDataKey", old);
    ConfigManager::LoadUserData();
    const SceneData* ode = ConfigManager::GetSceneData("OdeToJoy");
    ASSERT_NE(ode, nullptr);
    EXPECT_EQ(ode->Record(NoteTab::Easy).stars, 2);
    EXPECT_EQ(ode->Record(NoteTab::Easy).highScore, 310);
    EXPECT_EQ(ode->Record(NoteTab::Hard).stars, 0);
    EXPECT_EQ(ode->Record(NoteTab::Hard).highScore, 0);
    // Saved again untouched, it is the same text: a player who only plays Easy never sees a new form.
    ConfigManager::SaveUserData();
    EXPECT_EQ(PlayerPrefs::GetString("userDataKey"), old);

    bool newScore = false, newStars = false;
    ConfigManager::UpdateScore(1, 200, "OdeToJoy", newScore, newStars, true, NoteTab::Hard);
    EXPECT_TRUE(newScore && newStars) << "Hard had no record of its own, whatever Easy's is";
    ConfigManager::UpdateScore(3, 150, "OdeToJoy", newScore, newStars, true, NoteTab::SupperEasy);
    ConfigManager::UpdateScore(1, 100, "OdeToJoy", newScore, newStars, true, NoteTab::Easy);
    EXPECT_FALSE(newScore || newStars) << "Easy's record is still the stored one";
    ConfigManager::UpdateScore(3, 900, "Greensleeves", newScore, newStars, true, NoteTab::Expert);
    EXPECT_EQ(PlayerPrefs::GetString("userDataKey"),
              R"({"myCurrency":75,"dicSceneData":{"OdeToJoy":{"unlocked":false,"sceneName":"OdeToJoy","stars":2,"highScore":310,)"
              R"("dicTabRecord":{"Hard":{"stars":1,"highScore":200},"SupperEasy":{"stars":3,"highScore":150}}},)"
              R"("Greensleeves":{"unlocked":true,"sceneName":"Greensleeves","stars":0,"highScore":0,)"
              R"("dicTabRecord":{"Expert":{"stars":3,"highScore":900}}}}})");

    // After a restart every difficulty reads back as it was stored.
    cadence::ResetClassWideState();
    ConfigManager::LoadUserData();
    ode = ConfigManager::GetSceneData("OdeToJoy");
    ASSERT_NE(ode, nullptr);
    EXPECT_EQ(ode->Record(NoteTab::Easy).highScore, 310);
    EXPECT_EQ(ode->Record(NoteTab::Hard).highScore, 200);
    EXPECT_EQ(ode->Record(NoteTab::SupperEasy).stars, 3);
    EXPECT_EQ(ode->Record(NoteTab::Medium).highScore, 0);
    EXPECT_TRUE(ConfigManager::GetSceneData("Greensleeves")->unlocked);

    // Two copies sharing the store keep the best of each difficulty; one this game does not know stays.
    UserData stored, mine;
    stored.dicSceneData.Set("L", SceneData("L", 1, 100));
    stored.dicSceneData.Find("L")->SetRecord(NoteTab::Hard, {3, 50});
    stored.dicSceneData.Find("L")->dicTabRecord.Set("Insane", {2, 7});
    mine.dicSceneData.Set("L", SceneData("L", 2, 10));
    mine.dicSceneData.Find("L")->SetRecord(NoteTab::Hard, {1, 80});
    mine.dicSceneData.Find("L")->SetRecord(NoteTab::Expert, {1, 5});
    const UserData both = ConfigManager::MergeUserData(stored, mine, 0);
    const SceneData& merged = *both.dicSceneData.Find("L");
    EXPECT_EQ(merged.Record(NoteTab::Easy).stars, 2);
    EXPECT_EQ(merged.Record(NoteTab::Easy).highScore, 100);
    EXPECT_EQ(merged.Record(NoteTab::Hard).stars, 3);
    EXPECT_EQ(merged.Record(NoteTab::Hard).highScore, 80);
    EXPECT_EQ(merged.Record(NoteTab::Expert).highScore, 5);
    ASSERT_NE(merged.dicTabRecord.Find("Insane"), nullptr);
    EXPECT_EQ(merged.dicTabRecord.Find("Insane")->highScore, 7);
}

TEST_F(ProgressTest, UnreadableProgressIsKeptAndTheGameGoesOn) {
    const std::vector<std::string> bad = {
        "{\"myCurrency\":12,",                       // cut short
        R"({"myCurrency":"lots","dicSceneData":{}})",  // wrong type
        R"([1,2,3])",                                 // not the stored form
        // A balance below 0 would refuse every reward from then on.
        R"({"myCurrency":-5,"dicSceneData":{}})",
        // Two records of one level: which one is the player's?
        R"({"myCurrency":5,"dicSceneData":{"A":{"stars":3},"A":{"stars":1}}})",
    };
    std::vector<std::string> parkedKeys = {"userDataKey.unreadable", "userDataKey.unreadable.2",
                                           "userDataKey.unreadable.3", "userDataKey.unreadable.4",
                                           "userDataKey.unreadable.5"};
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i]);
        cadence::ResetClassWideState();
        PlayerPrefs::SetString("userDataKey", bad[i]);
        testsupport::LogCapture errors;
        ConfigManager::LoadUserData();
        ASSERT_EQ(errors.errors.size(), 1u);
        EXPECT_NE(errors.errors[0].find(parkedKeys[i]), std::string::npos) << errors.errors[0];
        // Every earlier unreadable text is still there, nothing overwritten.
        for (size_t k = 0; k <= i; ++k) EXPECT_EQ(PlayerPrefs::GetString(parkedKeys[k]), bad[k]);
        EXPECT_EQ(PlayerPrefs::GetString("userDataKey"), R"({"myCurrency":0,"dicSceneData":{}})");
        EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 0);
    }
}

TEST_F(ProgressTest, ReadersSayWhatIsWrongWithStoredProgress) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"myCurrency":-5,"dicSceneData":{}})", "myCurrency: -5 is below 0"},
        {R"({"myCurrency":5,"dicSceneData":{"A":{"stars":3},"A":{"stars":1}}})",
         "dicSceneData.A: member appears more than once"},
    };
    // This overload returns false and fills error instead of parking anything. The message gives
    // the path to the faulty member, such as dicSceneData.A.
    for (const auto& [text, mention] : cases) {
        UserData d;
        std::string error;
        EXPECT_FALSE(ConfigManager::GetUserDataFromString(text, d, error)) << text;
        EXPECT_NE(error.find(mention), std::string::npos) << error;
    }
}

TEST_F(ProgressTest, SavesMergeWithWhatAnotherCopyStoredMeanwhile) {
    ConfigManager::LoadUserData();
    ConfigManager::progress.myUserData->AddCurrency(100);
    bool a, b;
    // This save also stores the 100 coins added just before, and that balance becomes the base
    // from which this copy's later changes are counted.
    ConfigManager::UpdateScore(3, 794, "Song01", a, b, true);  // saves: 100 coins, Song01 3 stars 794
    // Another copy read that, then earned 30, set a worse Song01 game and a new Song02 record, and saved.
    PlayerPrefs::SetString("userDataKey",
                           R"({"myCurrency":130,"dicSceneData":{"Song01":{"unlocked":false,"sceneName":"Song01",)"
                           R"("stars":1,"highScore":900},"Song02":{"unlocked":true,"sceneName":"Song02","stars":2,"highScore":50}}})");
    // Setting the text and saving it directly, past ConfigManager, plays the part of the other
    // copy.
    ASSERT_TRUE(PlayerPrefs::Save());
    // This copy meanwhile earned 40 and spent 20, and unlocked Song03.
    ConfigManager::progress.myUserData->AddCurrency(40);
    ConfigManager::progress.myUserData->AddCurrency(-20);
    ConfigManager::progress.myUserData->AddEmptySceneData("Song03");
    ConfigManager::progress.myUserData->dicSceneData.Find("Song03")->unlocked = true;
    // The save adds this copy's net change to the stored balance: 130 + 40 - 20 = 150. Records
    // merge member by member, keeping the better value: Song01 gets 3 stars from here and 900
    // points from the other copy. Song02 is taken over, and Song03 is added after it.
    ConfigManager::SaveUserData();
    const std::string expected =
        R"({"myCurrency":150,"dicSceneData":{"Song01":{"unlocked":false,"sceneName":"Song01","stars":3,"highScore":900},)"
        R"("Song02":{"unlocked":true,"sceneName":"Song02","stars":2,"highScore":50},)"
        R"("Song03":{"unlocked":true,"sceneName":"Song03","stars":0,"highScore":0}}})";
    EXPECT_EQ(PlayerPrefs::GetString("userDataKey"), expected);
    // What this copy holds is the merged progress, and its next save adds only what it does next.
    EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 150);
    EXPECT_EQ(ConfigManager::GetSceneData("Song02")->stars, 2);
    // After a merge the base must move to 150. If it stayed at 100, this save would count 51 as
    // new and store 201 instead of 151.
    ConfigManager::progress.myUserData->AddCurrency(1);
    ConfigManager::SaveUserData();
    EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 151);

    // A purchase is paid from the stored balance: the other copy spent most of it meanwhile.
    PlayerPrefs::SetString("userDataKey", R"({"myCurrency":10,"dicSceneData":{}})");
    ASSERT_TRUE(PlayerPrefs::Save());
    // Memory says 151, but the stored 10 decides, so the purchase is refused. Even then the
    // balance in memory is brought down to the stored one.
    EXPECT_FALSE(ConfigManager::SpendCurrency(50));
    EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 10);
    // Spending the whole balance is allowed and leaves 0.
    EXPECT_TRUE(ConfigManager::SpendCurrency(10));
    EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 0);
    // There is no save call before this reopen, so the balance of 0 read below shows that
    // SpendCurrency stored the payment itself.
    PlayerPrefs::Close();
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    UserData stored;
    std::string error;
    ASSERT_TRUE(ConfigManager::GetUserDataFromString(PlayerPrefs::GetString("userDataKey"), stored, error)) << error;
    EXPECT_EQ(stored.myCurrency, 0);
    // The text planted above had no records, yet the three held in memory are stored again: a
    // record absent from the store is not taken as deleted.
    EXPECT_EQ(stored.dicSceneData.size(), 3u);
}

// Two copies' records of one level merge to the best of each member, whichever copy holds it.
TEST(ProgressMerge, EachRecordKeepsTheBestStarsAndScoreOfBothCopiesAndStaysUnlocked) {
    struct Rec {
        bool unlocked;
        int stars, highScore;
    };
    struct Case {
        const char* name;
        std::optional<Rec> stored, mine;
        Rec merged;
    };
    const Case cases[] = {
        {"the stored copy has the better stars, this one the better score", Rec{false, 3, 100}, Rec{true, 1, 900}, {true, 3, 900}},
        {"this copy has the better stars, the stored one the better score", Rec{true, 1, 900}, Rec{false, 3, 100}, {true, 3, 900}},
        {"equal records", Rec{true, 2, 500}, Rec{true, 2, 500}, {true, 2, 500}},
        {"only this copy played the level", std::nullopt, Rec{false, 2, 50}, {false, 2, 50}},
        {"only the stored copy played it", Rec{true, 1, 70}, std::nullopt, {true, 1, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserData stored, mine;
        stored.myCurrency = mine.myCurrency = 10;
        if (c.stored) stored.dicSceneData.Set("Song01", SceneData("Song01", c.stored->stars, c.stored->highScore));
        if (c.stored) stored.dicSceneData.Find("Song01")->unlocked = c.stored->unlocked;
        if (c.mine) mine.dicSceneData.Set("Song01", SceneData("Song01", c.mine->stars, c.mine->highScore));
        if (c.mine) mine.dicSceneData.Find("Song01")->unlocked = c.mine->unlocked;
        const UserData merged = ConfigManager::MergeUserData(stored, mine, 10);
        const SceneData* rec = merged.dicSceneData.Find("Song01");
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->stars, c.merged.stars);
        EXPECT_EQ(rec->highScore, c.merged.highScore);
        EXPECT_EQ(rec->unlocked, c.merged.unlocked);
        EXPECT_EQ(merged.myCurrency, 10) << "nothing was earned or spent";
    }
}

TEST_F(ProgressTest, SaveBeforeLoadNeverReplacesStoredProgress) {
    PlayerPrefs::SetString("userDataKey", R"({"myCurrency":500,"dicSceneData":{}})");
    testsupport::LogCapture errors;
    ConfigManager::SaveUserData();
    EXPECT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(PlayerPrefs::GetString("userDataKey"), R"({"myCurrency":500,"dicSceneData":{}})");
    ConfigManager::LoadUserData();
    EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 500);
}

TEST_F(ProgressTest, SurvivesRestartAndAKillDuringAGame) {
    PlayerPrefs::Close();
    // First process: a game ends with a reward and a record, then the process ends normally.
    int status = testsupport::RunInChild([&] {
        PlayerPrefs::Open(dir);
        ConfigManager::LoadUserData();
        ConfigManager::progress.myUserData->AddCurrency(40);
        ConfigManager::SaveUserData();
        bool a, b;
        ConfigManager::UpdateScore(2, 300, "OdeToJoy", a, b, true);
        PlayerPrefs::Close();
    });
    ASSERT_TRUE(WIFEXITED(status));
    // Second process: loads that progress, saves another game, then is killed in the middle of the next
    // one with a change not yet saved.
    status = testsupport::RunInChild([&] {
        PlayerPrefs::Open(dir);
        ConfigManager::LoadUserData();
        if (ConfigManager::progress.myUserData->myCurrency != 40) ::_exit(3);
        ConfigManager::progress.myUserData->AddCurrency(10);
        ConfigManager::SaveUserData();
        ConfigManager::progress.myUserData->AddCurrency(1000);  // mid-game, never saved
        PlayerPrefs::SetString("userDataKey", ConfigManager::GetStrUserData(*ConfigManager::progress.myUserData));
        ::raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the second process did not see the first one's progress";
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    cadence::ResetClassWideState();
    ConfigManager::LoadUserData();
    EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 50);
    ASSERT_NE(ConfigManager::GetSceneData("OdeToJoy"), nullptr);
    EXPECT_EQ(ConfigManager::GetSceneData("OdeToJoy")->highScore, 300);
}
