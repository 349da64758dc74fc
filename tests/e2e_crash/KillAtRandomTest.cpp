// Runs killed with SIGKILL at random moments (seeded) must never cost the player their progress: the
// saved progress always loads the normal way (never through the unreadable-progress path) and holds at
// least what the last save that finished held. A kill lands at a random line of the run's own trace (the
// trace is written line by line as the game goes), so it falls inside the run however fast the machine
// is; most runs must really end by the kill, or the test would pass without testing anything.
//   CADENCE_CRASH_RUNS=100 CADENCE_CRASH_SEED=7 ./test_e2e_crash     (CI runs fewer)
#include "support/RunTools.h"
#include "data/ConfigManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

using namespace runtools;

namespace {

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

struct Saved {
    long long currency = 0;
    size_t records = 0;
    std::map<std::string, std::pair<int, int>> best;  // level -> (stars, highScore)
};

// What the run's trace says was on disk for certain: each "progress_saved" with onDisk is a save that
// finished; a "record" counts once a save after it finished.
void ApplyFinishedSaves(const fs::path& trace, Saved& s) {
    std::map<std::string, std::pair<int, int>> pending;
    for (const Json& e : TraceEvents(trace)) {
        const std::string ev = e.value("event", "");
        if (ev == "record") {
            pending[e.value("level", "")] = {e.value("stars", 0), e.value("highScore", 0)};
        } else if (ev == "progress_saved" && e.value("onDisk", false)) {
            s.currency = e.value("currency", 0LL);
            s.records = std::max(s.records, e.value("records", size_t(0)));
            for (auto& [level, v] : pending) {
                auto& b = s.best[level];
                b.first = std::max(b.first, v.first);
                b.second = std::max(b.second, v.second);
            }
            pending.clear();
        }
    }
}

// Waits until the run's trace holds `lines` lines; false when the run ended first (or hung for minutes).
bool RunReachesLine(Child& run, const fs::path& trace, size_t lines) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    size_t seen = 0;
    std::streamoff read = 0;
    while (seen < lines) {
        if (run.Wait(std::chrono::milliseconds(0)) || std::chrono::steady_clock::now() > giveUp) return false;
        std::ifstream in(trace, std::ios::binary);
        if (in && in.seekg(read)) {
            const std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            seen += size_t(std::count(more.begin(), more.end(), '\n'));
            read += std::streamoff(more.size());
        }
        if (seen < lines) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(KillAtRandom, SavedProgressAlwaysLoadsAndKeepsEveryFinishedSave) {
    const int runs = EnvInt("CADENCE_CRASH_RUNS", 24);
    const unsigned seed = static_cast<unsigned>(EnvInt("CADENCE_CRASH_SEED", 20261223));
    const fs::path dir = MakeTempDir("cadence-crash");
    ASSERT_FALSE(dir.empty());
    const fs::path data = dir / "data";
    std::mt19937 rng(seed);

    auto args = [&](const std::string& tag, int games, double miss, const char* then) {
        return std::vector<std::string>{"play", "--headless", "--level", "OdeToJoy", "--autoplay-miss",
                                        std::to_string(miss), "--games", std::to_string(games), "--then", then,
                                        "--trace", (dir / (tag + ".jsonl")).string(), "--data-dir", data.string(),
                                        "--seed", std::to_string(rng()), "--log-level", "error"};
    };

    // One full run first: its trace's length is where the kills may land.
    Saved saved;
    size_t runLines = 0;
    {
        Child first(args("calibrate", 2, 0.1, "retry"), dir, "calibrate");
        ASSERT_TRUE(first.Wait(std::chrono::minutes(5)));
        ASSERT_EQ(first.exitCode(), 0) << first.err();
        ApplyFinishedSaves(dir / "calibrate.jsonl", saved);
        const std::string trace = Slurp(dir / "calibrate.jsonl");
        runLines = size_t(std::count(trace.begin(), trace.end(), '\n'));
    }
    ASSERT_GT(saved.currency, 0) << "the calibration run saved nothing";
    ASSERT_GT(runLines, 10u) << "the calibration run wrote next to no trace";

    int killed = 0, loadedNormally = 0;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + " (seed " + std::to_string(seed) + ")");
        const std::string tag = "run" + std::to_string(i);
        const double miss = std::uniform_real_distribution<double>(0.0, 0.6)(rng);
        const char* then = (rng() % 2) ? "retry" : "home";
        // Line 0 kills the run as soon as it starts. A run that misses more writes fewer lines than the
        // calibration run and may end before its line: it then counts as finished, not as killed.
        const size_t killAtLine = std::uniform_int_distribution<size_t>(0, runLines - 1)(rng);
        const fs::path trace = dir / (tag + ".jsonl");
        Child run(args(tag, 2, miss, then), dir, tag);
        ASSERT_TRUE(run.started());
        if (RunReachesLine(run, trace, killAtLine)) run.Kill(SIGKILL);
        ASSERT_TRUE(run.Wait(std::chrono::minutes(5))) << "the run neither ended nor could be killed";
        if (run.signal() == SIGKILL) {
            ++killed;
        } else {
            // Not killed: it finished on its own, before its line came (or in the moment before the kill).
            ASSERT_EQ(run.signal(), 0) << "the run ended by signal " << run.signal() << ": " << run.err();
            ASSERT_EQ(run.exitCode(), 0) << run.err();
        }
        EXPECT_TRUE(TraceEvents(trace, "progress_unreadable").empty()) << "the saved progress could not be read";
        if (!TraceEvents(trace, "progress_loaded").empty()) ++loadedNormally;
        ApplyFinishedSaves(trace, saved);

        // Read what is on disk now, the way the game reads it.
        std::string text;
        ASSERT_TRUE(StoredProgressText(data, text)) << "the progress is gone";
        UserData d;
        std::string error;
        ASSERT_TRUE(ConfigManager::GetUserDataFromString(text, d, error)) << error << "\n" << text;
        EXPECT_GE(d.myCurrency, saved.currency) << text;
        EXPECT_GE(d.dicSceneData.size(), saved.records) << text;
        for (const auto& [level, b] : saved.best) {
            const SceneData* rec = d.dicSceneData.Find(level);
            ASSERT_NE(rec, nullptr) << level << " lost its record: " << text;
            EXPECT_GE(rec->stars, b.first) << level;
            EXPECT_GE(rec->highScore, b.second) << level;
        }
        if (testing::Test::HasFailure()) break;
    }

    // Runs that all finished before their kill would pass while testing nothing of a kill.
    EXPECT_GE(killed, (runs + 1) / 2) << "only " << killed << " of " << runs
                                      << " runs were ended by SIGKILL; the others finished before their kill point";

    // A last full run loads what the killed ones left and plays on.
    Child last(args("last", 1, 0.0, "home"), dir, "last");
    ASSERT_TRUE(last.Wait(std::chrono::minutes(5)));
    ASSERT_EQ(last.exitCode(), 0) << last.err();
    EXPECT_FALSE(TraceEvents(dir / "last.jsonl", "progress_loaded").empty());
    EXPECT_TRUE(TraceEvents(dir / "last.jsonl", "progress_unreadable").empty());
    engine::PlayerPrefs::Open(data.string());
    EXPECT_FALSE(engine::PlayerPrefs::HasKey(ConfigManager::strKeyUnreadableUserData)) << "progress was parked as unreadable";
    engine::PlayerPrefs::Close();
    const std::string log = Slurp(data / "cadencerun.log");
    EXPECT_EQ(log.find("cannot be read"), std::string::npos) << "the log reports unreadable progress";
    std::printf("kill-at-random: %d runs, %d killed, %d ran to the end, %d loaded stored progress, seed %u, %zu trace lines "
                "in a full run\n",
                runs, killed, runs - killed, loadedNormally, seed, runLines);
    if (!testing::Test::HasFailure()) fs::remove_all(dir);
}
