#pragma once
// Shared set-up of the service tests: an empty world, a controllable real-time clock, a fresh data
// directory with its own preferences and analytics journal, quick stand-in SDKs, and the log captured
// from every thread (Firebase answers on worker threads).
#include "app/ClassWideState.h"
#include "platform/FrameLoop.h"
#include "platform/Log.h"
#include "platform/PlayerPrefs.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/sdk/AppsFlyer.h"
#include "platform/sdk/Firebase.h"
#include "platform/sdk/Scenario.h"
#include "platform/sdk/SdkCommon.h"
#include "services/Development.h"
#include "services/DoOnMainThread.h"
#include "services/FirebaseManager.h"
#include "services/IAPService.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace services_test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using LogLine = testsupport::LogCapture::Line;

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::World::Get().Reset();
        engine::Resources::ClearCache();  // templates are stored in the world: a reset frees them
        engine::Time::Reset();
        clock_ = 100.0;
        engine::Time::SetRealtimeClock([this] { return clock_.load(); });
        engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
        dir_ = tmp_.path();
        engine::Application::SetDataPath(dir_.string());
        engine::Application::SetPlaying(true);
        engine::PlayerPrefs::Open(dir_.string());
        engine::PlayerPrefs::DeleteAll();
        engine::sdk::AnalyticsJournal::SetPath("");
        engine::sdk::AnalyticsJournal::Clear();
        engine::sdk::firebase::Reset();
        engine::sdk::AppsFlyer::Reset();
        DoOnMainThread::ClearQueue();
        cadence::ResetClassWideState();
        SetScenario(R"({"firebase": {"dependency_delay_ms": 0, "fetch_delay_ms": 0, "token_delay_ms": 0,
                         "messages": [], "remote_values": {"kes_test_value": "remote text",
                         "default_max_games_between_interstitial_ads": 4}}})");
        log_.Clear();  // the test's own lines, not the set-up's
    }

    void TearDown() override {
        engine::World::Get().Reset();
        engine::Resources::ClearCache();
        engine::World::Get().sceneBuilder = nullptr;
        engine::sdk::firebase::Reset();
        engine::sdk::AppsFlyer::Reset();
        DoOnMainThread::ClearQueue();
        cadence::ResetClassWideState();  // the services' events and flags among the rest
        engine::Time::SetRealtimeClock(nullptr);
        engine::Time::Reset();
        engine::PlayerPrefs::Close();
        engine::sdk::AnalyticsJournal::Clear();
    }

    // A fresh world and stand-ins inside one test (for tables of cases).
    void ResetRun() {
        engine::World::Get().Reset();
        engine::Resources::ClearCache();
        engine::sdk::firebase::Reset();
        engine::sdk::AppsFlyer::Reset();
        DoOnMainThread::ClearQueue();
        engine::sdk::AnalyticsJournal::Clear();
        Development::SetActiveLog(true);
        ClearLog();
    }

    void SetScenario(const std::string& text) {
        std::vector<std::string> problems;
        engine::sdk::Scenario::SetCurrent(engine::sdk::Scenario::FromText(text, "test scenario", &problems));
        ASSERT_TRUE(problems.empty()) << problems.front();
    }

    // A frame, then every worker-thread answer given so far: the next frame's drain sees them all.
    void Frame() {
        engine::FrameLoop(1.0 / 60).Step();
        engine::sdk::firebase::WaitForWorkers();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    std::vector<LogLine> Log() { return log_.Lines(); }
    // Index of the first line containing `part` (of the given type when asked), -1 when none.
    int Find(const std::string& part, int type = -1) {
        auto l = Log();
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].text.find(part) != std::string::npos && (type < 0 || static_cast<int>(l[i].type) == type))
                return static_cast<int>(i);
        return -1;
    }
    int Count(const std::string& part) {
        int n = 0;
        for (auto& l : Log())
            if (l.text.find(part) != std::string::npos) ++n;
        return n;
    }
    bool AnyLogContains(const std::string& part) { return Find(part) >= 0; }
    void ClearLog() { log_.Clear(); }

    // Journal lines of one sink that carry an event.
    std::vector<Json> Events(const std::string& sink) {
        std::vector<Json> out;
        for (auto& l : engine::sdk::AnalyticsJournal::Lines())
            if (l.value("sink", "") == sink && l.contains("event")) out.push_back(l);
        return out;
    }
    std::vector<std::string> EventNames(const std::string& sink) {
        std::vector<std::string> out;
        for (auto& e : Events(sink)) out.push_back(e["event"].get<std::string>());
        return out;
    }

    std::atomic<double> clock_{100.0};
    testsupport::TempDir tmp_{"cadence-services"};
    fs::path dir_;
    testsupport::LogCapture log_;
};

}  // namespace services_test
