// A headless game on the real binary: which events reach which analytics sink.
#include "platform/Json.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<engine::Json> Journal(const std::filesystem::path& file) {
    std::vector<engine::Json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto j = engine::Json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(j);
    }
    return out;
}

TEST(AnalyticsE2E, AHeadlessGameReportsItsResultToEngineAndFirebaseButNotAppsFlyer) {
    const testsupport::TempDir tmp("cadence-e2e-analytics");
    const auto dir = tmp / "data";
    std::string cmd = std::string(CADENCE_BINARY) + " play --headless --level OdeToJoy --autoplay --log-level none --data-dir " +
                      dir.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto lines = Journal(dir / "analytics.jsonl");
    ASSERT_FALSE(lines.empty());
    int winBySink[3] = {0, 0, 0};  // engine, firebase, appsflyer
    int openSession = 0, openSessionElsewhere = 0;
    for (const auto& j : lines) {
        std::string sink = j.value("sink", "");
        std::string event = j.value("event", "");
        if (event == "WinEvent" || event == "LoseEvent") {
            if (sink == "engine") ++winBySink[0];
            else if (sink == "firebase") ++winBySink[1];
            else if (sink == "appsflyer") ++winBySink[2];
            EXPECT_NE(j.dump().find("SceneName"), std::string::npos) << j.dump();
            EXPECT_NE(j.dump().find("Energy"), std::string::npos) << j.dump();
        }
        if (event == "af_open_session") (sink == "appsflyer" ? openSession : openSessionElsewhere)++;
    }
    EXPECT_EQ(winBySink[0], 1);
    EXPECT_EQ(winBySink[1], 1);
    EXPECT_EQ(winBySink[2], 0);
    EXPECT_EQ(openSession, 1);
    EXPECT_EQ(openSessionElsewhere, 0);
    // Attribution names the app as the build settings do: one identifier.
    std::ifstream settings(std::filesystem::path(CADENCE_SOURCE_DIR) / "assets/BuildGame/BuildSetting.json");
    const std::string bundle = engine::Json::parse(settings, nullptr, false).value("android_bundle_id", "");
    ASSERT_FALSE(bundle.empty());
    int appIds = 0;
    for (const auto& j : lines)
        if (j.contains("app_id")) {
            ++appIds;
            EXPECT_EQ(j["app_id"], bundle) << j.dump();
        }
    EXPECT_EQ(appIds, 1);
    // The developer key is in the journal only masked.
    std::ifstream in(dir / "analytics.jsonl");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all.find("sandbox"), std::string::npos);
}

// The stand-in SDKs' delays count game time in a headless run: a dependency check that takes two seconds
// answers two seconds into the game although the whole game plays in a fraction of that, and two runs
// report the same events in the same order.
TEST(AnalyticsE2E, SlowServiceAnswersCountGameTimeSoAHeadlessRunReportsTheSameOnAnyMachine) {
    const testsupport::TempDir tmp("cadence-e2e-slow-sdk");
    const auto& dir = tmp.path();
    const auto scenario = dir / "scenario.json";
    std::ofstream(scenario) << R"({"firebase": {"dependency_delay_ms": 2000, "fetch_delay_ms": 3000, "token_delay_ms": 500,
                                   "messages": [{"delay_ms": 1000, "title": "Hi"}]}})";
    auto run = [&](const std::string& name) {
        const auto data = dir / name;
        const std::string cmd = std::string(CADENCE_BINARY) + " play --headless --level OdeToJoy --autoplay --log-level none" +
                                " --sdk-scenario " + scenario.string() + " --data-dir " + data.string() + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::vector<std::string> events;
        for (const auto& j : Journal(data / "analytics.jsonl")) {
            if (!j.contains("sink")) continue;  // the run's header
            engine::Json e = j;
            e.erase("time");
            events.push_back(e.dump());
        }
        return events;
    };
    const auto first = run("first");
    const auto second = run("second");
    int firebaseWins = 0;
    for (const auto& e : first)
        if (e.find("\"firebase\"") != std::string::npos && e.find("\"WinEvent\"") != std::string::npos) ++firebaseWins;
    EXPECT_EQ(firebaseWins, 1);
    EXPECT_EQ(first, second);
}

}  // namespace
