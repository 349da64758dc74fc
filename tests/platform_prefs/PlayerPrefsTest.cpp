// The preferences store holds the player's progress: what matters is that a saved value survives the
// process, an unsaved one does not half-appear, and nothing a key contains can reach the SQL.
#include "platform/Log.h"
#include "platform/PlayerPrefs.h"
#include "support/Fork.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using testsupport::LogCapture;

namespace {

class PlayerPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerPrefs::Close();
        dir = tmp.str();
    }
    void TearDown() override {
        PlayerPrefs::Close();
    }
    void Reopen() {
        PlayerPrefs::Close();
        ASSERT_TRUE(PlayerPrefs::Open(dir));
    }
    testsupport::TempDir tmp{"cadence-prefs"};
    std::string dir;
};

TEST_F(PlayerPrefsTest, SavedValuesSurviveARestartOfTheProcess) {
    int status = testsupport::RunInChild([&] {
        if (!PlayerPrefs::Open(dir + "/nested/data")) ::_exit(2);
        PlayerPrefs::SetString("userDataKey", R"({"myCurrency":120})");
        PlayerPrefs::SetInt("ads_impression", 7);
        PlayerPrefs::SetFloat("play_time", 12.5f);
        ::_exit(PlayerPrefs::Save() ? 0 : 3);  // no Close: only what Save wrote counts
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    ASSERT_TRUE(PlayerPrefs::Open(dir + "/nested/data"));
    EXPECT_EQ(PlayerPrefs::GetString("userDataKey"), R"({"myCurrency":120})");
    EXPECT_EQ(PlayerPrefs::GetInt("ads_impression"), 7);
    EXPECT_EQ(PlayerPrefs::GetFloat("play_time"), 12.5f);
}

TEST_F(PlayerPrefsTest, KilledBetweenTwoSavesKeepsTheFirstAndNotTheSecond) {
    int status = testsupport::RunInChild([&] {
        if (!PlayerPrefs::Open(dir)) ::_exit(2);
        PlayerPrefs::SetString("userDataKey", "first");
        if (!PlayerPrefs::Save()) ::_exit(3);
        PlayerPrefs::SetString("userDataKey", "second");
        PlayerPrefs::SetInt("unsaved", 1);
        ::kill(::getpid(), SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    ASSERT_TRUE(PlayerPrefs::Open(dir));
    EXPECT_EQ(PlayerPrefs::GetString("userDataKey"), "first");
    EXPECT_FALSE(PlayerPrefs::HasKey("unsaved"));
}

// A kill can land in the middle of a Save: the two values written together must still agree.
TEST_F(PlayerPrefsTest, AKillDuringSavesNeverLeavesAHalfWrittenSave) {
    // The delays spread the kill over different moments of the save loop. All rounds share one
    // directory, so from the second round on the child opens a store that a killed process left
    // behind.
    for (int delayMs : {0, 1, 3, 7, 15, 30}) {
        // The pipe tells the parent that the first Save has finished; without it, a kill after 0
        // ms could land before there is anything to read.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            if (!PlayerPrefs::Open(dir)) ::_exit(2);
            // The loop has no end of its own: the child leaves by the kill or by a failed Save.
            for (int i = 1;; ++i) {
                PlayerPrefs::SetInt("coins", i);
                // Both keys carry the same number, so a torn save shows as a mismatch, such as
                // coins 8 beside the text "7".
                PlayerPrefs::SetString("coins_text", std::to_string(i));
                if (!PlayerPrefs::Save()) ::_exit(3);
                // One byte after the first successful Save is enough. The negation and cast
                // discard the result without a compiler warning.
                if (i == 1) (void)!::write(ready[1], "x", 1);
            }
        }
        ::close(ready[1]);
        char c;
        // Blocks until the first Save is done. The parent has closed its own writing end, so if
        // the child dies early this read returns 0 and the test fails instead of hanging.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << status;

        ASSERT_TRUE(PlayerPrefs::Open(dir));
        // The default of -1 cannot be mistaken for a saved count, since those start at 1.
        int coins = PlayerPrefs::GetInt("coins", -1);
        EXPECT_GE(coins, 1);
        EXPECT_EQ(PlayerPrefs::GetString("coins_text"), std::to_string(coins)) << "after " << delayMs << " ms";
        // The next round forks again, and an SQLite connection must not be carried across a fork.
        PlayerPrefs::Close();
    }
}

TEST_F(PlayerPrefsTest, AKeyHoldsOneTypeAndOtherTypesGiveTheDefault) {
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    PlayerPrefs::SetInt("i", 7);
    PlayerPrefs::SetFloat("f", 2.0f);  // a whole float must stay a float, not become an int on disk
    PlayerPrefs::SetString("s", "12");
    PlayerPrefs::SetInt("changed", 1);
    // The last Set decides the type as well as the value: the earlier int under this key must be
    // gone, not merely hidden.
    PlayerPrefs::SetString("changed", "now text");

    // The first pass reads values that have not been to the disk; the Reopen at its end makes the
    // second pass read them from the file.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "in memory" : "after reopening");
        EXPECT_EQ(PlayerPrefs::GetInt("i", -1), 7);
        // The default 1.5 differs from 7, so a silent conversion from int to float would be
        // caught.
        EXPECT_EQ(PlayerPrefs::GetFloat("i", 1.5f), 1.5f);
        EXPECT_EQ(PlayerPrefs::GetString("i", "d"), "d");
        EXPECT_EQ(PlayerPrefs::GetFloat("f", -1), 2.0f);
        EXPECT_EQ(PlayerPrefs::GetInt("f", -1), -1);
        EXPECT_EQ(PlayerPrefs::GetString("s"), "12");
        // The text "12" would parse as a number, which makes it a good probe for unwanted
        // conversion.
        EXPECT_EQ(PlayerPrefs::GetInt("s", -1), -1);
        EXPECT_EQ(PlayerPrefs::GetInt("changed", -1), -1);
        EXPECT_EQ(PlayerPrefs::GetString("changed"), "now text");
        EXPECT_TRUE(PlayerPrefs::HasKey("i"));
        EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
        EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
        EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
        Reopen();
    }
}

TEST_F(PlayerPrefsTest, ATextWhoseKindWasEditedKeepsItsText) {
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    PlayerPrefs::SetString("asInt", R"({"myCurrency": 125})");
    PlayerPrefs::SetString("asNewer", "kept too");
    PlayerPrefs::Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/prefs.sqlite3").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET kind = 'int' WHERE key = 'asInt'; UPDATE prefs SET kind = 'blob2' WHERE key = 'asNewer'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Read as the text it is, and still that text after the next save.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(PlayerPrefs::Open(dir));
        EXPECT_EQ(PlayerPrefs::GetString("asInt"), R"({"myCurrency": 125})");
        EXPECT_EQ(PlayerPrefs::GetString("asNewer"), "kept too");
        PlayerPrefs::SetInt("other", pass);
        PlayerPrefs::Save();
        PlayerPrefs::Close();
    }
}

TEST_F(PlayerPrefsTest, ExtremeValuesComeBackExactly) {
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    PlayerPrefs::SetInt("min", INT_MIN);
    PlayerPrefs::SetInt("max", INT_MAX);
    // The smallest positive float becomes zero if it is rounded or flushed anywhere on the way.
    PlayerPrefs::SetFloat("tiny", std::numeric_limits<float>::denorm_min());
    // One third has no exact binary or short decimal form, so storing it with too few digits would
    // bring back a neighbouring float.
    PlayerPrefs::SetFloat("third", 1.0f / 3.0f);
    PlayerPrefs::SetFloat("inf", std::numeric_limits<float>::infinity());
    // SQLite stores a NaN bound as a double as NULL, so this value needs care that the other
    // floats do not.
    PlayerPrefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    PlayerPrefs::SetString("empty", "");
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("min"), INT_MIN);
    EXPECT_EQ(PlayerPrefs::GetInt("max"), INT_MAX);
    EXPECT_EQ(PlayerPrefs::GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(PlayerPrefs::GetFloat("third"), 1.0f / 3.0f);
    EXPECT_EQ(PlayerPrefs::GetFloat("inf"), std::numeric_limits<float>::infinity());
    // NaN is unequal to itself, so it cannot be compared with EXPECT_EQ; the default of 0 makes a
    // lost key fail too.
    EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan", 0.0f)));
    EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
    // The default "d" tells a stored empty string from an absent one.
    EXPECT_EQ(PlayerPrefs::GetString("empty", "d"), "");
}

TEST_F(PlayerPrefsTest, KeysAndValuesWithQuotesAndSqlAreStoredAsTheyAre) {
    // The key with a NUL gives its length, 3 + 1 + 6 = 10 bytes, because a plain C string would
    // end at the NUL.
    const std::vector<std::string> keys = {
        "it's",
        "say \"hi\"",
        "x'); DROP TABLE prefs; --",
        "\" OR 1=1 --",
        "",
        "日本語のキー",
        std::string("nul\0inside", 10),
        "%s%n?1",
    };
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    // Each key's value is the next key in the list, and the last one takes the first, so each
    // string is tried both as a key and as a value.
    for (size_t i = 0; i < keys.size(); ++i) PlayerPrefs::SetString(keys[i], keys[(i + 1) % keys.size()]);
    // A harmless row that would disappear with the table if one of the strings ran as SQL.
    PlayerPrefs::SetInt("canary", 99);
    Reopen();
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(PlayerPrefs::GetString(keys[i], "missing"), keys[(i + 1) % keys.size()]) << "key #" << i;
    EXPECT_FALSE(PlayerPrefs::HasKey("nul"));  // the key is not cut at its NUL byte
    EXPECT_EQ(PlayerPrefs::GetInt("canary"), 99);
    // Deleting takes the key down another path than storing, so the hostile key is tried there as
    // well.
    PlayerPrefs::DeleteKey("x'); DROP TABLE prefs; --");
    Reopen();
    EXPECT_FALSE(PlayerPrefs::HasKey("x'); DROP TABLE prefs; --"));
    EXPECT_EQ(PlayerPrefs::GetInt("canary"), 99);
}

TEST_F(PlayerPrefsTest, DeletesAreSavedLikeAnyOtherChange) {
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("b", 2);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::DeleteKey("a");
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));  // at once, before any Save
    Reopen();
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);

    // At this point "b" exists in the file from an earlier save, so DeleteAll has to clear stored
    // rows and not just pending changes.
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt("c", 3);  // set after DeleteAll in the same save survives it
    Reopen();
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    EXPECT_EQ(PlayerPrefs::GetInt("c"), 3);
}

TEST_F(PlayerPrefsTest, CloseWritesWhatWasNotSavedAndValuesSetBeforeOpenAreKept) {
    // The store is closed here, so this value and the deletion below can only wait in memory until
    // Open.
    PlayerPrefs::SetString("early", "before open");
    PlayerPrefs::DeleteKey("stored");
    {
        // What the store already holds loses to what the game set before Open.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir + "/prefs.sqlite3").c_str(), &db), SQLITE_OK);
        // The table has the columns that Open accepts; a prefs table with other columns would be
        // set aside as damaged.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value);"
                               "INSERT INTO prefs VALUES ('early','string','old'), ('stored','int',5),"
                               "('other','int',6)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    EXPECT_EQ(PlayerPrefs::GetString("early"), "before open");
    EXPECT_FALSE(PlayerPrefs::HasKey("stored"));
    // A stored key that was not touched before Open is loaded as usual.
    EXPECT_EQ(PlayerPrefs::GetInt("other"), 6);
    PlayerPrefs::SetInt("late", 4);
    Reopen();  // Close without a Save in between
    EXPECT_EQ(PlayerPrefs::GetString("early"), "before open");
    EXPECT_FALSE(PlayerPrefs::HasKey("stored"));
    EXPECT_EQ(PlayerPrefs::GetInt("late"), 4);
}

TEST_F(PlayerPrefsTest, AFailedSaveKeepsTheChangesForTheNextSave) {
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    PlayerPrefs::SetInt("kept", 1);
    ASSERT_TRUE(PlayerPrefs::Save());

    // Another connection holds the file locked, as a second copy of the game could.
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/prefs.sqlite3").c_str(), &blocker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    PlayerPrefs::SetInt("kept", 2);
    {
        LogCapture log;
        EXPECT_FALSE(PlayerPrefs::Save());
        EXPECT_NE(log.all().find(dir + "/prefs.sqlite3"), std::string::npos) << log.all();
        EXPECT_NE(log.all().find("locked"), std::string::npos) << log.all();
    }
    EXPECT_EQ(PlayerPrefs::GetInt("kept"), 2);
    ASSERT_EQ(sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(blocker);

    EXPECT_TRUE(PlayerPrefs::Save());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("kept"), 2);
}

TEST_F(PlayerPrefsTest, ADamagedStoreIsSetAsideAndANewOneStarted) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not a database", [](const std::string& f) { std::ofstream(f) << std::string(4096, 'Z'); }, "not a database"},
        {"a directory", [](const std::string& f) { fs::create_directories(f + "/inside"); }, "directory"},
        {"a table of another shape",
         [](const std::string& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE prefs (name TEXT, amount INTEGER); INSERT INTO prefs VALUES ('coins', 7)",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "other columns"},
    };
    const std::string file = dir + "/prefs.sqlite3";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        PlayerPrefs::Close();
        fs::remove(file);
        c.damage(file);
        const std::string keptAs = file + (i == 0 ? ".damaged" : ".damaged." + std::to_string(i + 1));
        const bool wasFile = fs::is_regular_file(file);
        std::string before;
        if (wasFile) {
            std::ifstream in(file, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(in), {});
        }
        {
            LogCapture log;
            ASSERT_TRUE(PlayerPrefs::Open(dir));
            ASSERT_EQ(log.errors.size(), 1u) << log.all();
            EXPECT_NE(log.errors[0].find(file + " is damaged"), std::string::npos) << log.errors[0];
            EXPECT_NE(log.errors[0].find(c.reason), std::string::npos) << log.errors[0];
            EXPECT_NE(log.errors[0].find("kept as " + keptAs), std::string::npos) << log.errors[0];
        }
        // Kept as it was, for the player to rescue; every earlier one is kept too.
        if (wasFile) {
            std::ifstream in(keptAs, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
        } else {
            EXPECT_TRUE(fs::is_directory(keptAs + "/inside"));
        }
        EXPECT_TRUE(fs::exists(file + ".damaged"));
        // The new store saves, and a later run reads what was saved.
        PlayerPrefs::SetInt("coins", 5 + static_cast<int>(i));
        EXPECT_TRUE(PlayerPrefs::Save());
        EXPECT_EQ(PlayerPrefs::failure(), "");
        Reopen();
        EXPECT_EQ(PlayerPrefs::GetInt("coins"), 5 + static_cast<int>(i));
    }
}

TEST_F(PlayerPrefsTest, AStoreThatCannotBeOpenedIsReportedAndTheGameGoesOnInMemory) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> prepare;  // returns the data dir to open
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"data dir is a file",
         [](const std::string& d) {
             std::ofstream(d + "/plainfile") << "x";
             return d + "/plainfile";
         },
         "directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dataDir = c.prepare(dir);
        {
            LogCapture log;
            EXPECT_FALSE(PlayerPrefs::Open(dataDir));
            ASSERT_EQ(log.errors.size(), 1u) << log.all();
            EXPECT_NE(log.errors[0].find(dataDir + "/prefs.sqlite3"), std::string::npos) << log.errors[0];
            EXPECT_NE(log.errors[0].find(c.reason), std::string::npos) << log.errors[0];
        }
        EXPECT_FALSE(PlayerPrefs::isOpen());
        PlayerPrefs::SetInt("coins", 5);
        EXPECT_EQ(PlayerPrefs::GetInt("coins"), 5);
        EXPECT_FALSE(PlayerPrefs::Save());  // honest: nothing reached the disk
        PlayerPrefs::Close();
        // Kept after Close, so the run can still say its changes were never saved.
        EXPECT_NE(PlayerPrefs::failure().find(dataDir + "/prefs.sqlite3"), std::string::npos) << PlayerPrefs::failure();
    }
}

}  // namespace
