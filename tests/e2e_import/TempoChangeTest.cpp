// Songs that change tempo made into levels: half a minute at one tempo, then another. The import
// keeps where the tempo settled, the level runs faster where the song is faster (the road between two
// notes grows with the speed while every placement stays on its note), and the autoplayer wins with every
// obstacle acted on its beat. A scene whose curve is broken says so and plays at its base speed.
#include "app/ClassWideState.h"
#include "data/PlayerLibrary.h"
#include "screens/SceneBtn.h"
#include "screens/ScreensFixture.h"
#include "screens/SongFacts.h"
#include "support/ClickTrack.h"
#include "support/E2E.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace fs = std::filesystem;
using e2e::Json;

namespace {
struct Course {
    Json out;
    std::string err;
};

Course LayCourse(const std::string& level, const fs::path& data, const fs::path& dir) {
    const auto run = e2e::Cadence("course --level " + level + " --json --data-dir '" + data.string() + "'", dir);
    EXPECT_EQ(run.rc, 0) << run.err;
    return {Json::parse(run.out, nullptr, false), run.err};
}

// The course's speed the test expects: `slow` before the change, `fast` after it (none inside it).
struct Speeds {
    double changeFrom, changeTo, slow, fast;
};

// For each reward followed by the next placement, the road between them over the time between them is
// the speed the runner keeps there; counted on each side of the change.
std::pair<int, int> CheckFreeRunSpeeds(const Json& course, const Speeds& s) {
    int slow = 0, fast = 0;
    const Json& laid = course["placements"];
    for (size_t i = 1; i < laid.size(); ++i) {
        const Json &a = laid[i - 1], &b = laid[i];
        if (!a["nonDurationType"].get<bool>()) continue;
        const double t0 = a["timeToEnter"].get<double>(), t1 = b["timeToEnter"].get<double>();
        const double metres = b["spawnPosZ"].get<double>() - a["spawnPosZ"].get<double>();
        if (t1 <= s.changeFrom) {
            EXPECT_NEAR(metres, s.slow * (t1 - t0), 2e-3) << "from the note at " << t0;
            ++slow;
        } else if (t0 >= s.changeTo) {
            EXPECT_NEAR(metres, s.fast * (t1 - t0), 2e-3) << "from the note at " << t0;
            ++fast;
        }
    }
    return {slow, fast};
}

struct Played {
    Json summary;
    std::vector<Json> trace;
};

// The level autoplayed headless: won, every obstacle's action on its beat and every zone left at its
// end, every reward taken as the runner reaches its note.
Played PlayAndCheck(const std::string& level, const fs::path& data, const fs::path& dir, const Json& course) {
    const fs::path trace = dir / "trace.jsonl";
    fs::remove(trace);
    const auto run = e2e::Cadence("play --headless --level " + level + " --autoplay --json --data-dir '" + data.string() + "' --trace '" +
                                      trace.string() + "'",
                                  dir);
    EXPECT_EQ(run.rc, 0) << run.err;
    Played p;
    std::string last = run.out.substr(0, run.out.find_last_not_of('\n') + 1);
    last = last.substr(last.rfind('\n') + 1);
    p.summary = Json::parse(last, nullptr, false);
    EXPECT_TRUE(p.summary.is_object()) << run.out;
    EXPECT_TRUE(p.summary.value("win", false)) << run.out;
    EXPECT_EQ(p.summary.value("stars", 0), 3) << run.out;
    p.trace = e2e::TraceEvents(trace);
    std::vector<double> rewardNotes;
    for (const Json& pl : course["placements"])
        if (pl["nonDurationType"].get<bool>()) rewardNotes.push_back(pl["timeToEnter"].get<double>());
    const double frame = 1.0 / 60;
    int hooks = 0, exits = 0, rewards = 0;
    std::set<int> hooked;
    for (const Json& e : p.trace) {
        const std::string ev = e.value("event", "");
        if (ev == "stamina_hook" && hooked.insert(e.value("index", -1)).second) {
            ++hooks;
            EXPECT_LE(std::fabs(e["timer"].get<double>() - e["beat"].get<double>()), frame + 1e-4) << e.dump();
        } else if (ev == "zone_exit") {
            ++exits;
            EXPECT_LE(std::fabs(e["runner"][2].get<double>() - e["end"][2].get<double>()), 0.05) << e.dump();
        } else if (ev == "reward_eaten") {
            ++rewards;
            // Taken as the runner's body meets the reward, a little before the note (at 5 a second its
            // reach is 0.11-0.13 s of running); a runner behind or ahead of the course misses that.
            const double t = e["timer"].get<double>();
            auto next = std::lower_bound(rewardNotes.begin(), rewardNotes.end(), t);
            const double early = next == rewardNotes.end() ? 1e9 : *next - t;
            EXPECT_LE(early, 0.2) << "a reward taken at " << t << " s, the next reward's note " << early << " s later";
        }
    }
    EXPECT_GT(exits, 5);
    EXPECT_EQ(hooks, exits);
    EXPECT_EQ(rewards, course["numberOfRewards"].get<int>());
    return p;
}

// A click track of `first` beats a minute until 30 s, then `then` until 61.5 s, imported as `name`.
fs::path ImportClicks(const std::string& name, double first, double then, const fs::path& dir, double& jump) {
    clicktrack::Spec spec;
    spec.seconds = 62;
    for (double t = 0.5; t < 30; t += 60 / first) spec.beatTimes.push_back(t);
    jump = spec.beatTimes.back() + 60 / first;
    for (double t = jump; t < 61.5; t += 60 / then) spec.beatTimes.push_back(t);
    const fs::path wav = dir / (name + ".wav"), data = dir / "data";
    clicktrack::WriteWav(wav.string(), spec);
    const auto run = e2e::Cadence("import '" + wav.string() + "' --name " + name + " --data-dir '" + data.string() + "'", dir);
    EXPECT_EQ(run.rc, 0) << run.err;
    return data;
}
}  // namespace

// Songs that change tempo inside the band of tempos the shipped levels span (100 to 140), below it (a
// ballad from 65 to 94) and above it (150 to 190): each runs faster where it is faster, every placement
// on its note, and is won.
TEST(ImportTempo, ASongThatSpeedsUpRunsFasterWhereItIsFasterAndIsWon) {
    const struct {
        const char* name;
        double first, then;
        // How the tempo may be read (the beat at the clicks' own tempo, or at half of it where that lies
        // in the range people tap) and the speeds each reading gives.
        struct Reading {
            double level, slow, fast;
        };
        std::vector<Reading> readings;
    } songs[] = {
        {"Faster", 100, 140, {{1, 5, 6}}},
        {"Ballad", 65, 94, {{1, 5, 6.1}}},
        {"Racing", 150, 190, {{1, 6, 6.8}, {0.5, 5, 5.7}}},
    };
    testsupport::TempDir dir;
    for (const auto& song : songs) {
        SCOPED_TRACE(song.name);
        double jump = 0;
        const fs::path data = ImportClicks(song.name, song.first, song.then, dir.path(), jump);

        // The record keeps the tempo as it settled: from the first beat, and from the jump.
        const Json record = Json::parse(e2e::Slurp(data / "library" / song.name / "import.json"));
        ASSERT_EQ(record["tempo"].size(), 2u) << record["tempo"].dump();
        const double read = record["tempo"][0][1].get<double>();
        const auto reading = std::find_if(song.readings.begin(), song.readings.end(),
                                          [&](const auto& r) { return std::fabs(read - song.first * r.level) < 1.5; });
        ASSERT_NE(reading, song.readings.end()) << "read at " << read;
        EXPECT_NEAR(record["tempo"][1][0].get<double>(), jump, 0.05);
        EXPECT_NEAR(record["tempo"][1][1].get<double>(), song.then * reading->level, 1.5);

        const Course course = LayCourse(song.name, data, dir.path());
        ASSERT_TRUE(course.out.is_object()) << course.err;
        EXPECT_EQ(course.out["baseSpeed"].get<double>(), reading->slow);
        const Json& curve = course.out["speedCurve"];
        ASSERT_EQ(curve.size(), 2u) << course.out.dump();
        EXPECT_NEAR(curve[0][0].get<double>(), jump - 0.5, 0.06);
        EXPECT_EQ(curve[0][1].get<double>(), reading->slow);
        EXPECT_EQ(curve[1][1].get<double>(), reading->fast);
        const Speeds speeds{curve[0][0].get<double>(), curve[1][0].get<double>(), reading->slow, reading->fast};
        const auto [slow, fast] = CheckFreeRunSpeeds(course.out, speeds);
        EXPECT_GE(slow, 5);
        EXPECT_GE(fast, 5);
        PlayAndCheck(song.name, data, dir.path(), course.out);
    }
}

// A curve going back in time: said with the level, the member and the knot, and the level is laid and
// won at its base speed throughout.
TEST(ImportTempo, ALevelWhoseCurveIsBrokenSaysSoAndRunsAtItsBaseSpeed) {
    testsupport::TempDir dir;
    double jump = 0;
    const fs::path data = ImportClicks("Faster", 100, 140, dir.path(), jump);
    const fs::path sceneFile = data / "library" / "Faster" / "scene.json";
    Json scene = Json::parse(e2e::Slurp(sceneFile));
    scene["objects"][0]["overrides"]["BattleManager:BattleManager"]["speedCurve"] = Json::parse("[[30, 5], [20, 6]]");
    e2e::WriteFile(sceneFile, scene.dump(2));
    const Course flat = LayCourse("Faster", data, dir.path());
    EXPECT_FALSE(flat.out.contains("speedCurve"));
    EXPECT_NE(flat.err.find("level \"Faster\": its scene's BattleManager speedCurve[1]: the time 20 comes before the knot "
                            "ahead of it (30); the level runs at its base speed 5"),
              std::string::npos)
        << flat.err;
    EXPECT_GE(CheckFreeRunSpeeds(flat.out, {1e9, 1e9, 5, 5}).first, 10);
    PlayAndCheck("Faster", data, dir.path(), flat.out);
}

// The song list's card of a song whose tempo changes tells the range it runs over; a steady song's card
// its one tempo; a card whose findings are broken says so in the log and shows the chart's tempo.
class TempoCardTest : public screens_test::ScreensTest {};

TEST_F(TempoCardTest, TheCardOfASongThatChangesTempoShowsItsRange) {
    testsupport::TempDir dir;
    double jump = 0;
    const fs::path data = ImportClicks("Faster", 100, 140, dir.path(), jump);
    ImportClicks("Steady", 120, 120, dir.path(), jump);
    ImportClicks("Broken", 100, 140, dir.path(), jump);
    e2e::WriteFile(data / "library" / "Broken" / "import.json", R"({"tempo": [[0.5, 100], [30, "fast"]]})");
    PlayerLibrary::SetDataDir(data.string());
    cadence::ResetClassWideState();
    testsupport::LogCapture log;
    Boot();
    auto line = [](const char* level) {
        SceneBtn* card = MainScreen::Card(level);
        return card && card->infoLabel ? card->infoLabel->GetText() : std::string("no card");
    };
    EXPECT_NE(line("Faster").find("  \u00B7  100\u2013140 BPM  \u00B7  Imported"), std::string::npos) << line("Faster");
    EXPECT_NE(line("Steady").find("  \u00B7  120 BPM  \u00B7  Imported"), std::string::npos) << line("Steady");
    // The chart's one tempo, as every card showed it before.
    const std::string chartTempo = "  \u00B7  " + std::to_string(std::lround(SongFacts::Of("Broken").bpm)) + " BPM  \u00B7  Imported";
    EXPECT_NE(line("Broken").find(chartTempo), std::string::npos) << line("Broken");
    EXPECT_TRUE(log.Has("song card for Broken: " + (data / "library" / "Broken" / "import.json").string() +
                        ": tempo[1]: expected [seconds, bpm]"));
    PlayerLibrary::SetDataDir("");
    cadence::ResetClassWideState();
}
