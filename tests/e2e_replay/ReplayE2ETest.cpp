// Golden replays: recorded headless runs of every shipped level (retry, revive and home after each
// game) are played back from their input files and must give the same trace and the same result
// summary, line for line, as when they were recorded. A reshaping of the code that changes what a
// player or a trace can see fails here.
//
// With CADENCE_REPLAY_RECORD=1 in the environment the test records instead (scripts/record-replays.sh):
// it plays each run with the autoplayer, keeps the taps and the finger with --record, replays the input
// file and checks that the replay saw what the recorded run saw, then writes the input, the trace and
// the summary into recordings/.
#include "support/E2E.h"

#include "platform/PlayerPrefs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const fs::path kRecordings = fs::path(CADENCE_TEST_DIR) / "recordings";

struct Replay {
    std::string name, level, then, finger;
    int games = 1;
    Json progress;  // the stored progress the run starts from (null: a fresh data directory)
};

std::vector<Replay> LoadManifest() {
    std::vector<Replay> out;
    Json list = Json::parse(e2e::Slurp(kRecordings / "replays.json"), nullptr, false);
    if (!list.is_array()) return out;
    for (const auto& e : list) {
        Replay r;
        r.name = e.value("name", "");
        r.level = e.value("level", "");
        r.then = e.value("then", "retry");
        r.finger = e.value("finger", "--autoplay");
        r.games = e.value("games", 1);
        if (e.contains("progress")) r.progress = e["progress"];
        out.push_back(std::move(r));
    }
    return out;
}

bool Recording() {
    const char* v = std::getenv("CADENCE_REPLAY_RECORD");
    return v && std::string(v) == "1";
}

void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) s.replace(at, what.size(), with);
}

// What differs by machine: where the checkout and the scratch folder lie.
std::string Normalise(std::string text, const fs::path& dataDir) {
    ReplaceAll(text, "file://" + fs::absolute(fs::path(CADENCE_SOURCE_DIR) / "cdn").generic_string() + "/", "@CDN@/");
    ReplaceAll(text, dataDir.string(), "@DATA@");
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The summary is one JSON object; it is kept indented so a difference shows as the member that moved.
// Which build played (its version and commit) is not what the game did.
std::string SummaryText(const std::string& out) {
    Json j = Json::parse(out, nullptr, false);
    if (j.is_discarded()) return "not JSON: " + out;
    if (j.is_object()) j.erase("version");
    return j.dump(1) + "\n";
}

void ExpectSameLines(const std::string& what, const std::string& expected, const std::string& actual) {
    const auto e = Lines(expected), a = Lines(actual);
    for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        const std::string el = i < e.size() ? e[i] : "<no line>", al = i < a.size() ? a[i] : "<no line>";
        if (el != al) {
            ADD_FAILURE() << what << " differs first at line " << (i + 1) << " (" << e.size() << " lines expected, "
                          << a.size() << " got)\n  expected: " << el << "\n  got:      " << al;
            return;
        }
    }
}

void PrintTo(const Replay& r, std::ostream* os) { *os << r.name; }

class ReplayE2E : public testing::TestWithParam<Replay> {
protected:
    // One run of the binary from the replay's starting progress; `finger` says who plays.
    struct Run {
        e2e::RunResult result;
        std::string trace, summary;
    };
    Run Play(const std::string& finger, const std::string& tag) {
        const Replay& r = GetParam();
        const fs::path data = scratch / (tag + "-data"), trace = scratch / (tag + "-trace.jsonl");
        fs::create_directories(data);
        if (!r.progress.is_null()) {
            EXPECT_TRUE(engine::PlayerPrefs::Open(data.string()));
            engine::PlayerPrefs::SetString("userDataKey", r.progress.dump());
            engine::PlayerPrefs::Save();
            engine::PlayerPrefs::Close();
        }
        Run run;
        run.result = e2e::Cadence("play --headless --level " + r.level + " --games " + std::to_string(r.games) + " --then " +
                                      r.then + " --seed 7 --json --log-level error " + finger + " --trace " + trace.string() +
                                      " --data-dir " + data.string(),
                                  scratch.path());
        run.trace = Normalise(e2e::Slurp(trace), data);
        run.summary = Normalise(SummaryText(run.result.out), data);
        return run;
    }

    testsupport::TempDir scratch;
};

// What only the run that pressed the buttons itself writes: its presses and unlocks, whether it watched,
// what it pressed after each game, and the frames it ran on after the last game (a press of home). A
// replay of its input file must agree with it on everything else, up to where the replay stops.
std::string WithoutDriverLines(const std::string& trace) {
    std::string out;
    for (const auto& line : Lines(trace)) {
        Json j = Json::parse(line, nullptr, false);
        const std::string event = j.is_discarded() ? "" : j.value("event", "");
        if (event.rfind("road_", 0) == 0 || event == "session_end") continue;
        if (event == "session_start") j.erase("watch");
        out += (j.is_discarded() ? line : j.dump()) + "\n";
    }
    return out;
}
std::string WithoutThen(const std::string& summary) {
    Json j = Json::parse(summary, nullptr, false);
    if (j.is_discarded()) return summary;
    for (const char* driverOnly : {"then", "unlockedBy", "pricePaid", "totalFrames"}) {
        j.erase(driverOnly);
        if (j.contains("games"))
            for (auto& g : j["games"]) g.erase(driverOnly);
    }
    return j.dump(1);
}

TEST_P(ReplayE2E, ReplaysToTheRecordedTraceAndSummary) {
    const Replay& r = GetParam();
    const fs::path input = kRecordings / (r.name + ".input.jsonl");
    const fs::path traceFile = kRecordings / (r.name + ".trace.jsonl");
    const fs::path summaryFile = kRecordings / (r.name + ".summary.json");

    if (Recording()) {
        const fs::path recorded = scratch / "input.jsonl";
        Run live = Play(r.finger + " --record " + recorded.string(), "live");
        ASSERT_EQ(live.result.rc, 0) << live.result.err;
        Run replay = Play("--input " + recorded.string(), "replay");
        ASSERT_EQ(replay.result.rc, 0) << replay.result.err;
        std::string liveTrace = WithoutDriverLines(live.trace);
        const std::string replayTrace = WithoutDriverLines(replay.trace);
        liveTrace = liveTrace.substr(0, std::min(liveTrace.size(), replayTrace.size()));
        ExpectSameLines("the replay's trace against the recorded run's", liveTrace, replayTrace);
        ExpectSameLines("the replay's summary against the recorded run's", WithoutThen(live.summary), WithoutThen(replay.summary));
        Json summary = Json::parse(replay.summary, nullptr, false);
        ASSERT_TRUE(summary.is_object());
        EXPECT_TRUE(summary.value("finished", false)) << r.name << " did not finish its games";
        if (r.then == "revive") {
            // A revive run that never lost recorded nothing of the revive.
            bool revived = false;
            for (const auto& g : summary["games"]) revived = revived || g.value("revived", false);
            EXPECT_TRUE(revived) << r.name << ": no game was revived; let the autoplayer miss more";
        }
        if (testing::Test::HasFailure()) return;
        fs::copy_file(recorded, input, fs::copy_options::overwrite_existing);
        e2e::WriteFile(traceFile, replay.trace);
        e2e::WriteFile(summaryFile, replay.summary);
        return;
    }

    ASSERT_TRUE(fs::exists(input)) << input << " is missing: scripts/record-replays.sh " << r.name;
    Run replay = Play("--input " + input.string(), "replay");
    ASSERT_EQ(replay.result.rc, 0) << replay.result.err;
    ExpectSameLines(r.name + ": the trace", e2e::Slurp(traceFile), replay.trace);
    ExpectSameLines(r.name + ": the summary", e2e::Slurp(summaryFile), replay.summary);
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, ReplayE2E, testing::ValuesIn(LoadManifest()),
                         [](const testing::TestParamInfo<Replay>& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// Every level of the shipped catalogue has recordings, so a new level is not left out by accident.
TEST(ReplayManifest, CoversEveryShippedLevelWithRetryReviveAndHome) {
    Json cat = Json::parse(e2e::Slurp(fs::path(CADENCE_SOURCE_DIR) / "assets/Resources/Config/SceneCfg.json"), nullptr, false);
    ASSERT_TRUE(cat.is_object());
    const auto replays = LoadManifest();
    for (const auto& [level, cfg] : cat.items()) {
        for (const std::string then : {"retry", "revive", "home"}) {
            bool found = false;
            for (const auto& r : replays) found = found || (r.level == level && r.then == then);
            EXPECT_TRUE(found) << level << " has no recording with --then " << then;
        }
    }
}

}  // namespace
