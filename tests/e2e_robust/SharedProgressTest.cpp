// Copies of the game sharing one data directory, and a store that is damaged, locked or cannot be
// written: the real binary must keep every copy's progress, start over beside a damaged store, and say
// so (with a failing exit) when progress cannot reach the disk.
#include "support/RunTools.h"
#include "data/ConfigManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

using namespace runtools;

namespace {

const std::string kLevel = "OdeToJoy";  // open from the start, so every game can be the same level

struct Played {
    long long granted = 0;
    std::map<std::string, std::pair<int, int>> best;  // level -> (stars, score)
};

void AddTrace(const fs::path& trace, Played& p) {
    for (const Json& e : TraceEvents(trace, "game_end")) {
        p.granted += e.value("currencyReward", 0);
        auto& b = p.best[e.value("level", "")];
        b.first = std::max(b.first, e.value("stars", 0));
        b.second = std::max(b.second, e.value("score", 0));
    }
}

std::vector<std::string> PlayArgs(const fs::path& data, const fs::path& trace, int games, const std::string& miss,
                                  const std::string& seed) {
    return {"play", "--headless", "--level", kLevel, "--games", std::to_string(games), "--then", "retry",
            "--autoplay-miss", miss, "--seed", seed, "--json", "--trace", trace.string(), "--data-dir", data.string(),
            "--log-level", "error"};
}

UserData Stored(const fs::path& data) {
    std::string text;
    UserData d;
    std::string error;
    EXPECT_TRUE(StoredProgressText(data, text));
    EXPECT_TRUE(ConfigManager::GetUserDataFromString(text, d, error)) << error << "\n" << text;
    return d;
}

class SharedProgress : public testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("cadence-shared");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
        else std::printf("kept %s for a look\n", dir.string().c_str());
    }
    fs::path dir;
};

TEST_F(SharedProgress, TwoCopiesPlayingAtOnceKeepEachOthersCoinsAndRecords) {
    const fs::path data = dir / "data";
    Child a(PlayArgs(data, dir / "a.jsonl", 8, "0.1", "3"), dir, "a");
    Child b(PlayArgs(data, dir / "b.jsonl", 8, "0.5", "4"), dir, "b");
    ASSERT_TRUE(a.Wait(std::chrono::minutes(5)) && b.Wait(std::chrono::minutes(5)));
    ASSERT_EQ(a.exitCode(), 0) << a.err();
    ASSERT_EQ(b.exitCode(), 0) << b.err();
    Played played;
    AddTrace(dir / "a.jsonl", played);
    AddTrace(dir / "b.jsonl", played);
    ASSERT_GT(played.granted, 0);

    const UserData d = Stored(data);
    EXPECT_EQ(d.myCurrency, std::min<long long>(played.granted, ConfigManager::maxCurrency));
    const SceneData* rec = d.dicSceneData.Find(kLevel);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->stars, played.best[kLevel].first);
    EXPECT_EQ(rec->highScore, played.best[kLevel].second);
}

// A store of the game's shape whose first page says it is no kind of page: SQLite reads it as a
// database and finds it damaged (SQLITE_CORRUPT, where garbage is SQLITE_NOTADB).
std::string StoreWithADamagedPage(const fs::path& scratch) {
    const fs::path file = scratch / "damaged-page.sqlite3";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::string bytes = Slurp(file);
    if (bytes.size() > 100) bytes[100] = 0;  // the page type of the schema's page
    return bytes;
}

TEST_F(SharedProgress, ADamagedStoreIsSetAsideAndTheNextRunsKeepTheirProgress) {
    const struct {
        const char* name;
        std::string file;
    } cases[] = {{"not a database", std::string(5000, 'Z')}, {"a database with a damaged page", StoreWithADamagedPage(dir)}};
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        const fs::path data = dir / "data";
        fs::remove_all(data);
        fs::create_directories(data);
        ASSERT_GT(damage.file.size(), 100u);
        std::ofstream(data / "prefs.sqlite3", std::ios::binary) << damage.file;

        Played played;
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            const std::string tag = std::string(damage.name).substr(0, 3) + std::to_string(run);
            const fs::path trace = dir / (tag + ".jsonl");
            Child c(PlayArgs(data, trace, 1, "0.2", std::to_string(run)), dir, tag);
            ASSERT_TRUE(c.Wait(std::chrono::minutes(5)));
            ASSERT_EQ(c.exitCode(), 0) << c.err();
            const bool damagedSaid = c.err().find("prefs.sqlite3 is damaged") != std::string::npos;
            EXPECT_EQ(damagedSaid, run == 1) << c.err();
            if (run == 1) {
                EXPECT_NE(c.err().find("kept as " + (data / "prefs.sqlite3.damaged").string()), std::string::npos) << c.err();
                EXPECT_NE(Slurp(data / "cadencerun.log").find("is damaged"), std::string::npos);
            }
            AddTrace(trace, played);
            const Json result = Json::parse(c.out(), nullptr, false);
            ASSERT_TRUE(result.is_object()) << c.out();
            EXPECT_EQ(result.value("balance", -1), played.granted);
        }
        EXPECT_EQ(Slurp(data / "prefs.sqlite3.damaged"), damage.file);
        EXPECT_EQ(Stored(data).myCurrency, played.granted);
    }
}

TEST_F(SharedProgress, AStoreLockedByAnotherProcessIsWaitedFor) {
    const fs::path data = dir / "data";
    {
        Child first(PlayArgs(data, dir / "first.jsonl", 1, "0", "1"), dir, "first");
        ASSERT_TRUE(first.Wait(std::chrono::minutes(5)));
        ASSERT_EQ(first.exitCode(), 0) << first.err();
    }
    Played played;
    AddTrace(dir / "first.jsonl", played);
    // Another process holds the store for a second while the game starts and reads it.
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open((data / "prefs.sqlite3").c_str(), &blocker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Child second(PlayArgs(data, dir / "second.jsonl", 1, "0.3", "2"), dir, "second");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
    ASSERT_TRUE(second.Wait(std::chrono::minutes(5)));
    EXPECT_EQ(second.exitCode(), 0) << second.err();
    AddTrace(dir / "second.jsonl", played);
    EXPECT_EQ(Stored(data).myCurrency, played.granted);
}

// A save is on the disk when it returns: the store and its journal are synced, as the game's own
// system calls show (strace lists them with the file each one names).
TEST_F(SharedProgress, EverySaveIsSyncedToTheDisk) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    const fs::path data = dir / "data", calls = dir / "syncs.txt";
    // The sanitizer build's leak checker cannot run under ptrace and aborts the traced game at its exit:
    // leaks are the other tests' business, this one counts system calls.
    std::string cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -y -e trace=fsync,fdatasync -o " +
                      calls.string() + " " + CADENCE_BINARY;
    for (const std::string& a : PlayArgs(data, dir / "trace.jsonl", 1, "0", "1")) cmd += " '" + a + "'";
    const int status = std::system((cmd + " >/dev/null 2>" + (dir / "err.txt").string()).c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(dir / "err.txt");
    int store = 0, journal = 0;
    std::istringstream lines(Slurp(calls));
    for (std::string line; std::getline(lines, line);) {
        store += line.find("/prefs.sqlite3>") != std::string::npos;
        journal += line.find("/prefs.sqlite3-journal>") != std::string::npos;
    }
    // A game saves at its start and its end at least; each save syncs the journal, then the store.
    EXPECT_GE(store, 2) << Slurp(calls);
    EXPECT_GE(journal, 2) << Slurp(calls);
}

// Runs the game through the shell with `limits` applied to it alone; its exit code and stderr.
std::pair<int, std::string> RunLimited(const std::string& limits, const std::string& args, const fs::path& dir) {
    const fs::path err = dir / "limited.err";
    const std::string cmd = "bash -c 'set -o pipefail; ( " + limits + " exec " + CADENCE_BINARY + " " + args +
                            " ) 2>&1 >/dev/null | cat >" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(err)};
}

TEST_F(SharedProgress, ProgressThatCannotReachTheDiskFailsTheRunWithAClearMessage) {
    const fs::path data = dir / "data";
    {
        Child first(PlayArgs(data, dir / "first.jsonl", 1, "0", "1"), dir, "first");
        ASSERT_TRUE(first.Wait(std::chrono::minutes(5)));
        ASSERT_EQ(first.exitCode(), 0) << first.err();
    }
    struct Case {
        const char* name;
        std::string limits, dataDir, mention;
    };
    const Case cases[] = {
        // No file may grow: every save fails as on a full disk.
        {"full disk", "ulimit -f 0; trap \"\" XFSZ;", data.string(), "cannot save the preferences"},
        // A directory where no file can be made.
        {"unwritable directory", "", "/proc/self/fdinfo", "cannot open the preferences store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [rc, err] = RunLimited(c.limits, "play --headless --level " + kLevel + " --autoplay --data-dir " + c.dataDir, dir);
        EXPECT_NE(rc, 0) << err;
        EXPECT_NE(err.find("cadencerun: progress and preferences were not saved"), std::string::npos) << err;
        EXPECT_NE(err.find(c.mention), std::string::npos) << err;
    }
    // What the first run saved is untouched.
    Played played;
    AddTrace(dir / "first.jsonl", played);
    EXPECT_EQ(Stored(data).myCurrency, played.granted);
}

}  // namespace
