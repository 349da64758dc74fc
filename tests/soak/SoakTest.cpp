// Long play: many headless games over every level with seeded random miss rates and random end-screen
// choices, in one process and in many playing at the same time on one data directory. Nothing may crash
// or trip a sanitizer, and the progress must add up: the balance is the rewards granted minus the prices
// paid (both read from the traces), and each level's record is the best of its games.
//   CADENCE_SOAK_GAMES=200 CADENCE_SOAK_SEED=3 ./test_soak      (scripts/soak.sh; CI plays a few)
#include "support/RunTools.h"
#include "data/ConfigManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

using namespace runtools;

namespace {

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

struct Books {
    long long granted = 0, paid = 0;
    int games = 0, gameEnds = 0, purchases = 0;
    std::map<std::string, std::pair<int, int>> best;  // level -> (stars, score)
    std::map<std::string, int> gamesPerLevel;
    long long pricesInResults = 0;       // what the result summaries say was paid
    std::map<std::string, int> thens;    // end-screen choices made

    void Read(const fs::path& trace) {
        for (const Json& e : TraceEvents(trace)) {
            const std::string ev = e.value("event", "");
            if (ev == "game_end") {
                ++gameEnds;
                granted += e.value("currencyReward", 0);
                const std::string level = e.value("level", "");
                auto& b = best[level];
                b.first = std::max(b.first, e.value("stars", 0));
                b.second = std::max(b.second, e.value("score", 0));
                ++gamesPerLevel[level];
            } else if (ev == "buy_level" && e.value("ok", false)) {
                paid += e.value("cost", 0);
                ++purchases;
            }
        }
    }
};

// The binary's own choice of level and end-screen button, when it offers one.
bool HasRandomChoices() {
    static const int has = [] {
        const fs::path dir = MakeTempDir("cadence-soak-help");
        Child help({"play", "--help"}, dir, "help");
        help.Wait(std::chrono::seconds(30));
        const std::string text = help.out();
        fs::remove_all(dir);
        return text.find("random") != std::string::npos ? 1 : 0;
    }();
    return has == 1;
}

const std::vector<std::string>& Levels() {
    static const std::vector<std::string> levels = [] {
        std::vector<std::string> out;
        Json cat = Json::parse(Slurp(fs::path(CADENCE_SOURCE_DIR) / "assets/Resources/Config/SceneCfg.json"), nullptr, false);
        if (cat.is_object())
            for (auto it = cat.begin(); it != cat.end(); ++it) out.push_back(it.key());
        return out;
    }();
    return levels;
}

class Soak : public testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("cadence-soak");
        ASSERT_FALSE(dir.empty());
        ASSERT_FALSE(Levels().empty());
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
        else std::printf("soak: kept %s for a look\n", dir.string().c_str());
    }

    // The command line of one process playing `games` games, its trace under `tag`.
    std::vector<std::string> PlayArgs(const std::string& tag, int games, std::mt19937& rng) {
        const double miss = std::uniform_real_distribution<double>(0.0, 0.7)(rng);
        std::vector<std::string> args = {"play", "--headless", "--games", std::to_string(games), "--autoplay-miss",
                                         std::to_string(miss), "--json", "--trace", (dir / (tag + ".jsonl")).string(),
                                         "--data-dir", (dir / "data").string(), "--seed", std::to_string(rng()),
                                         "--log-level", "error"};
        if (HasRandomChoices()) {
            args.insert(args.end(), {"--level", "random", "--then", "random"});
        } else {
            // Without the binary's own random choices, each process gets one level and one end-screen
            // button from the seeded script.
            static const char* thens[] = {"retry", "revive", "home"};
            args.insert(args.end(), {"--level", Levels()[rng() % Levels().size()], "--then", thens[rng() % 3]});
        }
        return args;
    }

    // Waits for a process started with PlayArgs and adds its trace and result to the books.
    void Finish(Child& run, const std::string& tag, int games, Books& books) {
        ASSERT_TRUE(run.Wait(std::chrono::minutes(30))) << tag << " never ended";
        const std::string err = run.err();
        ASSERT_EQ(run.signal(), 0) << tag << " died of signal " << run.signal() << "\n" << err;
        EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        ASSERT_EQ(run.exitCode(), 0) << tag << "\n" << err;
        const Json result = Json::parse(run.out(), nullptr, false);
        ASSERT_TRUE(!result.is_discarded() && result.contains("games")) << run.out();
        EXPECT_EQ(result["games"].size(), static_cast<size_t>(games)) << tag << ": " << result.dump();
        books.games += static_cast<int>(result["games"].size());
        for (const Json& g : result["games"]) {
            books.pricesInResults += g.value("pricePaid", 0);
            ++books.thens[g.value("then", std::string("none"))];
        }
        books.Read(dir / (tag + ".jsonl"));
    }

    void Play(const std::string& tag, int games, std::mt19937& rng, Books& books) {
        Child run(PlayArgs(tag, games, rng), dir, tag);
        Finish(run, tag, games, books);
    }

    void ExpectProgressAddsUp(const Books& books) {
        std::string text;
        ASSERT_TRUE(StoredProgressText(dir / "data", text));
        UserData d;
        std::string error;
        ASSERT_TRUE(ConfigManager::GetUserDataFromString(text, d, error)) << error;
        EXPECT_EQ(d.myCurrency, std::min<long long>(books.granted - books.paid, ConfigManager::maxCurrency))
            << "granted " << books.granted << ", paid " << books.paid;
        for (const auto& [level, b] : books.best) {
            const SceneData* rec = d.dicSceneData.Find(level);
            ASSERT_NE(rec, nullptr) << level;
            EXPECT_EQ(rec->stars, b.first) << level;
            EXPECT_EQ(rec->highScore, b.second) << level;
        }
        for (const auto& [name, rec] : d.dicSceneData) {
            if (rec.highScore > 0 || rec.stars > 0) {
                EXPECT_TRUE(books.best.count(name)) << name << " has a record from no game";
            }
        }
        // The summaries and the traces agree on what was paid.
        EXPECT_EQ(books.pricesInResults, books.paid);
        std::string perLevel;
        for (const auto& [level, n] : books.gamesPerLevel) perLevel += " " + level + "=" + std::to_string(n);
        perLevel += ";";
        for (const auto& [then, n] : books.thens) perLevel += " " + (then.empty() ? std::string("last") : then) + "=" + std::to_string(n);
        std::printf("soak: %d games (%d game ends:%s), granted %lld, paid %lld in %d purchase(s), balance %d\n",
                    books.games, books.gameEnds, perLevel.c_str(), books.granted, books.paid, books.purchases, d.myCurrency);
    }

    fs::path dir;
};

}  // namespace

TEST_F(Soak, ManyProcessesShareOneProgress) {
    const int total = EnvInt("CADENCE_SOAK_GAMES", 6);
    std::mt19937 rng(static_cast<unsigned>(EnvInt("CADENCE_SOAK_SEED", 11)));
    // Up to this many copies of the game play at the same time on the one data directory, each saving
    // while the others do: the balance must still add up.
    const int atOnce = std::max(2, EnvInt("CADENCE_SOAK_PROCESSES", 4));
    Books books;
    int started = 0, played = 0;
    for (int wave = 0; played < total; ++wave) {
        struct Run {
            std::string tag;
            int games;
            std::unique_ptr<Child> child;
        };
        std::vector<Run> runs;
        for (int k = 0; k < atOnce && played < total; ++k) {
            const int games = std::min(total - played, 1 + static_cast<int>(rng() % 4));
            const std::string tag = "proc" + std::to_string(started++);
            runs.push_back({tag, games, std::make_unique<Child>(PlayArgs(tag, games, rng), dir, tag)});
            played += games;
        }
        for (Run& r : runs) {
            Finish(*r.child, r.tag, r.games, books);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_EQ(books.games, total);
    ExpectProgressAddsUp(books);
}

TEST_F(Soak, OneProcessPlaysThemAll) {
    const int total = EnvInt("CADENCE_SOAK_GAMES", 6);
    std::mt19937 rng(static_cast<unsigned>(EnvInt("CADENCE_SOAK_SEED", 11)) + 1);
    Books books;
    Play("single", total, rng, books);
    if (HasFatalFailure()) return;
    ExpectProgressAddsUp(books);
}
