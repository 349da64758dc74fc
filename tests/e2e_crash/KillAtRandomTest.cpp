// Runs killed with SIGKILL at random moments (seeded) must never cost the player their progress: the
// saved progress always loads the normal way (never through the unreadable-progress path) and holds at
// least what the last save that finished held.
//   CADENCE_CRASH_RUNS=100 CADENCE_CRASH_SEED=7 ./test_e2e_crash     (CI runs fewer)
#include "support/RunTools.h"
#include "data/ConfigManager.h"

#include <gtest/gtest.h>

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

    // One full run first: it measures how long a run lasts, so the kills land anywhere inside one.
    Saved saved;
    const auto t0 = std::chrono::steady_clock::now();
    {
        Child first(args("calibrate", 2, 0.1, "retry"), dir, "calibrate");
        ASSERT_TRUE(first.Wait(std::chrono::minutes(5)));
        ASSERT_EQ(first.exitCode(), 0) << first.err();
        ApplyFinishedSaves(dir / "calibrate.jsonl", saved);
    }
    const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_GT(saved.currency, 0) << "the calibration run saved nothing";

    int killed = 0, loadedNormally = 0;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + " (seed " + std::to_string(seed) + ")");
        const std::string tag = "run" + std::to_string(i);
        const double miss = std::uniform_real_distribution<double>(0.0, 0.6)(rng);
        const char* then = (rng() % 2) ? "retry" : "home";
        const auto killAt = std::chrono::milliseconds(std::uniform_int_distribution<long long>(0, runMs)(rng));
        Child run(args(tag, 2, miss, then), dir, tag);
        ASSERT_TRUE(run.started());
        if (!run.Wait(killAt)) {
            run.Kill(SIGKILL);
            ASSERT_TRUE(run.Wait(std::chrono::seconds(30)));
            ++killed;
        } else {
            ASSERT_EQ(run.exitCode(), 0) << run.err();
        }
        const fs::path trace = dir / (tag + ".jsonl");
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
    std::printf("kill-at-random: %d runs, %d killed, %d loaded stored progress, seed %u, run length %lld ms\n", runs,
                killed, loadedNormally, seed, static_cast<long long>(runMs));
    if (!testing::Test::HasFailure()) fs::remove_all(dir);
}
