// Start-up of the outside services from the build settings, and the Firebase chain that answers on
// worker threads and reaches the game only through the main-thread queue. These run under
// ThreadSanitizer too (see the report in the services notes).
#include "ServicesFixture.h"

#include "services/AnalyticService.h"
#include "services/AppsFlyerService.h"
#include "services/GameInitialManager.h"
#include "services/UserPropertiesTracker.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace services_test;
namespace fb = engine::sdk::firebase;

namespace {

// Starts the services from a settings file written for each case, steps frames, and reads the
// outcome from the log, the journal and the recorded ad keys. The scenario is set before the
// services start, since it decides what Firebase answers. Boot() then writes the file, points the
// manager at it and instantiates the prefab. Services other than Firebase wait 0.1 seconds, about
// six frames, so most tests step twelve or more before checking. The last test leaves the manager
// out and drives the Firebase answers by the frame clock alone.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class StartupTest : public ServicesTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it resets class-wide state; the hook is installed
        // after that, so the reset cannot undo it.
        ServicesTest::SetUp();
        GameInitialManager::SetAdsInitializer([this](const std::string& key, UserPropertiesTracker* t) {
            adsKeys_.push_back(key);
            adsTracker_ = t;
        });
    }
    void TearDown() override {
        // The hook refers to this fixture, so it must be gone before the fixture is.
        GameInitialManager::SetAdsInitializer(nullptr);
        GameInitialManager::SetSettingsFile("");
        ServicesTest::TearDown();
    }
    // The services object as the start-up scene holds it, reading `settings` (nullptr: no file at all).
    GameInitialManager* Boot(const char* settings) {
        fs::path file = dir_ / "BuildSetting.json";
        // Tests that loop over several settings share one directory. Without the removal, a case
        // meant to have no file would read the one from an earlier case.
        fs::remove(file);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the manager reads it.
        if (settings) std::ofstream(file) << settings;
        GameInitialManager::SetSettingsFile(file.string());
        engine::GameObject* tpl = engine::Resources::Load("Prefabs/Services/GameInitialManager");
        // A fatal assertion cannot be used in a function that returns a value, so this one only
        // records the failure.
        EXPECT_NE(tpl, nullptr);
        return engine::Instantiate(tpl)->GetComponent<GameInitialManager>();
    }
    std::string AllText() {
        std::string all;
        for (auto& l : Log()) all += l.text + "\n";
        for (auto& j : engine::sdk::AnalyticsJournal::Lines()) all += j.dump() + "\n";
        return all;
    }
    std::vector<std::string> adsKeys_;
    UserPropertiesTracker* adsTracker_ = nullptr;
};

TEST_F(StartupTest, ShippedSettingsFileCarriesEveryKey) {
    std::string text = ReadFile(fs::path(CADENCE_SOURCE_DIR) / "assets/BuildGame/BuildSetting.json");
    Json file = Json::parse(text);
    // A default object written as JSON gives the full key list, so no separate list has to be kept
    // in step with the struct.
    Json all = Json::parse(engine::ToJsonText(InitialSettingData{}));
    for (auto it = all.begin(); it != all.end(); ++it) EXPECT_TRUE(file.contains(it.key())) << it.key();
    // The reverse direction catches a misspelt key in the file, which loading would otherwise pass
    // over without a word, as it does with unknown keys.
    for (auto it = file.begin(); it != file.end(); ++it) EXPECT_TRUE(all.contains(it.key())) << it.key();
}

TEST_F(StartupTest, FullStartInOrderWithDefaultsSetBeforeTheValuesAreReadBack) {
    std::string shipped = ReadFile(fs::path(CADENCE_SOURCE_DIR) / "assets/BuildGame/BuildSetting.json");
    GameInitialManager* gim = Boot(shipped.c_str());
    // Three frames are 0.05 seconds, short of the 0.1 second wait. The ten that follow bring the
    // total to about 0.22 seconds.
    Frames(3);
    EXPECT_FALSE(gim->errorConfig);
    EXPECT_TRUE(adsKeys_.empty()) << "services wait 0.1 seconds";
    Frames(10);

    // Find returns positions in the log, so comparing these numbers checks the order of the steps
    // and not only that they happened.
    int init = Find("Kestrune InitializeFirebase");
    int defaults = Find("GameInitialManager->SetDefaultValueForRemoteConfig", static_cast<int>(engine::LogType::Warning));
    int loaded = Find("RemoteConfig Remote data loaded and ready (last fetch time ");
    // The four parts come from two sources: "remote text" and 4 are in the fixture's remote
    // values, while 2 and "not setup variable" are defaults handed over by the manager. The line
    // is right only if both sets are in place.
    int readBack = Find("Get Remote Config ==>remote text,4,2,not setup variable");
    EXPECT_GE(init, 0);
    EXPECT_GE(Find("Firebase Messaging Initialized"), 0);
    EXPECT_GE(Find("RemoteConfig configured and ready!"), 0);
    EXPECT_GE(Find("GameInitialManager->OnRemoteConfigFetchComplete:True"), 0);
    // Stops here when a line is missing: a position of -1 would satisfy some of the order checks
    // below without proving anything.
    ASSERT_GE(defaults, 0);
    ASSERT_GE(readBack, 0);
    EXPECT_LT(init, defaults);
    EXPECT_LT(defaults, loaded);
    EXPECT_LT(loaded, readBack);

    EXPECT_GE(Find("GameInitialManager->GameInitialManager:InitialService", static_cast<int>(engine::LogType::Warning)), 0);
    EXPECT_GE(Find("GameInitialManager->Finish Initilal all third party services"), 0);
    EXPECT_EQ(adsKeys_, std::vector<std::string>{"sandbox-ironsrc-app-key-0001"});
    EXPECT_NE(adsTracker_, nullptr);
    EXPECT_TRUE(engine::sdk::AppsFlyer::started());
    EXPECT_EQ(EventNames("appsflyer"), std::vector<std::string>{"af_open_session"});
    bool keyed = false;
    for (auto& l : engine::sdk::AnalyticsJournal::Lines())
        if (l.value("call", "") == "initSDK") keyed = l["dev_key"] == engine::sdk::MaskSecret("sandbox-appsflyer-dev-key-0001");
    EXPECT_TRUE(keyed) << "AppsFlyer starts with the key of the build settings";
    EXPECT_EQ(fb::Messaging::SubscribedTopics(), std::vector<std::string>{"TestTopic"});
    EXPECT_GE(Find("Firebase Received Registration Token: "), 0);
    // No store answers, so neither the purchase line nor "iap_initial" appear.
    EXPECT_FALSE(AnyLogContains("InitIAPService:"));
    EXPECT_TRUE(EventNames("firebase").empty());

    // The keys and the token never reach a log or the journal in full.
    std::string all = AllText();
    // The search covers the log and the journal together, so a key written out in full by either
    // one fails here.
    EXPECT_EQ(all.find("sandbox-ironsrc-app-key-0001"), std::string::npos);
    EXPECT_EQ(all.find("sandbox-appsflyer-dev-key-0001"), std::string::npos);
    EXPECT_EQ(all.find("sample-registration-token"), std::string::npos);

    // A game's end event now reaches the engine and Firebase, not AppsFlyer.
    AnalyticService::Instance()->LogEvent("LoseEvent", {{"SceneName", std::string("Level2")}, {"Time", 12}, {"Energy", 0}},
                                          ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    EXPECT_EQ(EventNames("firebase"), std::vector<std::string>{"LoseEvent"});
    // Still only the session event from the start: the module choice kept the game's event away
    // from AppsFlyer.
    EXPECT_EQ(EventNames("appsflyer"), std::vector<std::string>{"af_open_session"});
}

TEST_F(StartupTest, EachFetchOutcomeLogsItsLineAndRaisesTheCallback) {
    struct Case {
        const char* fetch;
        const char* line;
        // What the callback receives. It is false only for "failed" and "cancelled"; a throttled
        // or pending fetch still reports true, so true does not mean that new values arrived.
        bool ok;
        // Whether the remote value can be read afterwards, which holds for "completed" alone.
        bool remoteActive;
    };
    const Case cases[] = {
        {"completed", "RemoteConfig Remote data loaded and ready (last fetch time ", true, true},
        {"throttled", "RemoteConfig Fetch throttled until ", true, false},
        {"failure", "RemoteConfig Fetch failed for unknown reason", true, false},
        {"pending", "RemoteConfig Latest Fetch call still pending.", true, false},
        {"failed", "RemoteConfig Fetch encountered an error.", false, false},
        {"cancelled", "RemoteConfig Fetch canceled.", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fetch);
        // Every case needs an empty log and a fresh Firebase, since a line left by an earlier case
        // would satisfy the search.
        ResetRun();
        SetScenario(std::string(R"({"firebase": {"dependency_delay_ms": 0, "fetch_delay_ms": 0, "fetch": ")") + c.fetch +
                    R"(", "remote_values": {"kes_test_value": "remote text"}}})");
        std::vector<bool> results;
        int id = FirebaseManager::onRemoteConfigFetchComplete.Add([&](bool ok) { results.push_back(ok); });
        // The answers reach the game through this queue, so it has to be running before Firebase
        // is started.
        DoOnMainThread::Instance()->Initial();
        FirebaseManager::Instance()->Init();
        // The chain takes more than one frame: an answer given by a worker is handled in a later
        // drain, and the fetch begins only after the dependency check has been answered.
        Frames(3);
        // The handler refers to a list that lives for one pass of the loop, so it has to go before
        // the next pass.
        FirebaseManager::onRemoteConfigFetchComplete.Remove(id);
        EXPECT_GE(Find(c.line), 0);
        EXPECT_EQ(results, std::vector<bool>{c.ok});
        EXPECT_EQ(AnyLogContains("Firebase RemoteConfig Fetch Error"), !c.ok);
        EXPECT_EQ(FirebaseManager::Instance()->GetStringValueRemoteConfig("kes_test_value") == "remote text", c.remoteActive);
    }
}

TEST_F(StartupTest, ThrottlingHoldsAndTheCacheSparesTheNetwork) {
    SetScenario(R"({"firebase": {"dependency_delay_ms": 0, "fetch_delay_ms": 0, "fetch": "throttled"}})");
    DoOnMainThread::Instance()->Initial();
    FirebaseManager* fm = FirebaseManager::Instance();
    fm->Init();
    Frames(3);
    // The service answers "completed" again, but the throttling window still holds.
    SetScenario(R"({"firebase": {"dependency_delay_ms": 0, "fetch_delay_ms": 0, "fetch": "completed"}})");
    fm->FetchRemoteDataData();
    Frames(2);
    // Both attempts end as throttled, and neither is counted as a network fetch, although the
    // scenario had changed in between.
    EXPECT_EQ(Count("RemoteConfig Fetch throttled until "), 2);
    EXPECT_EQ(fb::RemoteConfig::networkFetchCount(), 0);

    // Drops the throttling window. The scenario is left as it was, so the next start fetches with
    // "completed".
    fb::Reset();
    fm->Init();
    Frames(3);
    fm->FetchRemoteDataData();  // within the 12 hours of the cache
    Frames(2);
    EXPECT_EQ(fb::RemoteConfig::networkFetchCount(), 1);
    // With a lifetime of zero the stored values count as expired at once, so this fetch goes out
    // and the count rises from 1 to 2.
    fm->remoteConfigFetchTimeExpire = 0;
    fm->FetchRemoteDataData();
    Frames(2);
    EXPECT_EQ(fb::RemoteConfig::networkFetchCount(), 2);
}

TEST_F(StartupTest, UnavailableDependenciesLogOnceAndLeaveFirebaseOff) {
    SetScenario(R"({"firebase": {"dependency": "UnavailableMissing", "dependency_delay_ms": 0}})");
    GameInitialManager* gim = Boot(R"({"ironsrc_android_key": "key-for-ads-1"})");
    Frames(12);
    EXPECT_EQ(Count("Could not resolve all Firebase dependencies: UnavailableMissing"), 1);
    EXPECT_GE(Find("Could not resolve all Firebase dependencies", static_cast<int>(engine::LogType::Error)), 0);
    EXPECT_EQ(FirebaseManager::Instance()->dependencyStatus(), fb::DependencyStatus::UnavailableMissing);
    // The remote config defaults belong to the Firebase chain, so a failed dependency check means
    // that they are not set either.
    EXPECT_FALSE(AnyLogContains("SetDefaultValueForRemoteConfig"));
    EXPECT_FALSE(AnyLogContains("RemoteConfig Fetching data..."));
    EXPECT_FALSE(FirebaseManager::Instance()->IsFirebaseAnalyticInitSuccess());
    // The rest of the start still happens.
    EXPECT_FALSE(gim->errorConfig);
    EXPECT_EQ(adsKeys_.size(), 1u);
    AnalyticService::Instance()->LogEvent("WinEvent", {{"Time", 1}}, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    // One call with the same module choice now reaches the engine only: Firebase drops the event
    // while it is off, and the caller needs no check of its own.
    EXPECT_TRUE(Events("firebase").empty());
    EXPECT_EQ(EventNames("engine"), std::vector<std::string>{"WinEvent"});
}

TEST_F(StartupTest, UnusableSettingsStartNothingButFirebaseAndSayWhy) {
    // In order: no file, an empty file, JSON cut off in the middle, and two valid JSON texts that
    // are not objects. All five must end in the same error state.
    const char* bad[] = {nullptr, "", "{\"enable_gm_tool\": tru", "null", "[1, 2]"};
    const std::string cannot =
        "GameInitialManager->Kes Cannot Initial any Service dueto Error setting Json, please drag "
        "BuildGame/BuildSetting.json to GameInitialManager->settingJson";
    for (const char* text : bad) {
        SCOPED_TRACE(text ? text : "(no file)");
        ResetRun();
        // This list belongs to the fixture and ResetRun does not touch it, so it is emptied by
        // hand for each case.
        adsKeys_.clear();
        GameInitialManager* gim = Boot(text);
        Frames(2);
        EXPECT_TRUE(gim->errorConfig);
        // Unusable settings leave a null pointer, not a default object, so callers have to check
        // before reading.
        EXPECT_EQ(gim->InitSettingData(), nullptr);
        EXPECT_GE(Find("Kes GameInitialManager Exception:", static_cast<int>(engine::LogType::Error)), 0);
        EXPECT_FALSE(AnyLogContains(cannot)) << "written only after 0.1 seconds";
        Frames(10);
        // The parse error is logged at once, but this warning waits for the delayed start. Twelve
        // frames in all are enough for it, and it must come exactly once.
        EXPECT_EQ(Count(cannot), 1);
        EXPECT_GE(Find(cannot, static_cast<int>(engine::LogType::Warning)), 0);
        EXPECT_TRUE(adsKeys_.empty());
        EXPECT_FALSE(engine::sdk::AppsFlyer::started());
        EXPECT_FALSE(IAPService::IsInstanceValid());
        EXPECT_TRUE(Development::isActiveLog.load());
        // Firebase still comes up: it does not depend on the build settings.
        EXPECT_TRUE(FirebaseManager::Instance()->IsFirebaseAnalyticInitSuccess());
    }
}

TEST_F(StartupTest, LogSwitchOffSilencesEveryStartupLine) {
    GameInitialManager* gim = Boot(R"({"enable_log_analytics": false, "ironsrc_android_key": "key-for-ads-1"})");
    Frames(14);
    EXPECT_FALSE(gim->IsCanShowLog());
    EXPECT_EQ(Count("GameInitialManager->"), 0);
    EXPECT_EQ(Count("Get Remote Config ==>"), 0);
    EXPECT_FALSE(Development::isActiveLog.load());
    // The switch silences the lines only; the ad service is still started with its key.
    EXPECT_EQ(adsKeys_.size(), 1u);
    // The defaults were still handed over.
    EXPECT_EQ(FirebaseManager::Instance()->GetStringValueRemoteConfig("variable_not_setup_in_remote_config"),
              "not setup variable");
}

TEST_F(StartupTest, SettingsWithOnlyTheAdKeyKeepTheDefaults) {
    // Holds a single known key and one the struct does not have. The unknown one is ignored
    // without an error, and every missing one keeps its default.
    GameInitialManager* gim = Boot(R"({"ironsrc_android_key": "only-this-key", "some_future_key": 5})");
    Frames(12);
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(gim->InitSettingData(), nullptr);
    const InitialSettingData& s = *gim->InitSettingData();
    EXPECT_TRUE(s.is_banner_active);
    EXPECT_TRUE(s.is_intertitial_reward_active);
    EXPECT_EQ(s.appsflyer_dev_key, "");
    EXPECT_EQ(s.ios_build_version, "1.0.0");
    EXPECT_EQ(s.android_scripting_define_symbol, "RECEIPT_VALIDATION;SUBSCRIPTION_MANAGER");
    EXPECT_TRUE(s.consumable_product_ids.empty());
    EXPECT_EQ(adsKeys_, std::vector<std::string>{"only-this-key"});
    EXPECT_TRUE(engine::sdk::AppsFlyer::started());
    EXPECT_TRUE(Development::isActiveLog.load());
    EXPECT_FALSE(AnyLogContains("Kes GameInitialManager Exception:"));
}

TEST_F(StartupTest, AWrongTypedSettingIsReportedAndKeepsItsDefault) {
    GameInitialManager* gim = Boot(R"({"enable_gm_tool": "yes", "ironsrc_android_key": "abc-key-xyz"})");
    Frames(12);
    // A wrong type in one field is not an unusable file: the error is logged, that field keeps
    // false, and the ad key after it is still read and used.
    EXPECT_FALSE(gim->errorConfig);
    int e = Find("Kes GameInitialManager Exception:", static_cast<int>(engine::LogType::Error));
    ASSERT_GE(e, 0);
    // The message must name the setting, so that whoever edits the file can find it.
    EXPECT_NE(Log()[static_cast<size_t>(e)].text.find("enable_gm_tool"), std::string::npos);
    EXPECT_FALSE(gim->InitSettingData()->enable_gm_tool);
    EXPECT_EQ(adsKeys_.size(), 1u);
}

TEST_F(StartupTest, DeveloperConsoleIsHiddenAtStartAndShownOnlyWhenAsked) {
    for (bool enable : {false, true}) {
        SCOPED_TRACE(enable);
        ResetRun();
        auto* console = engine::GameObject::Create("GMCommand");
        GameInitialManager* gim = Boot(enable ? R"({"enable_gm_tool": true})" : R"({"enable_gm_tool": false})");
        // Assigned after instantiation but before the first frame, so the manager already has the
        // console when it starts.
        gim->gmCommand = engine::Ref<engine::GameObject>(console);
        // The console is hidden in the first frame whatever the setting says. Only the delayed
        // start, eleven frames later, shows it when the setting is true.
        Frames(1);
        EXPECT_FALSE(console->activeSelf());
        Frames(11);
        EXPECT_EQ(console->activeSelf(), enable);
    }
}

TEST_F(StartupTest, WithoutRemoteConfigTheDefaultsAreStillSetButNoFetchEnds) {
    GameInitialManager* gim = Boot(R"({})");
    FirebaseManager* fm = gim->GetComponent<FirebaseManager>();
    ASSERT_NE(fm, nullptr);
    // Switched off on the new object before any frame runs, so the start-up chain already sees the
    // flag.
    fm->enableFirebaseRemoteConfig = false;
    Frames(12);
    EXPECT_GE(Find("GameInitialManager->SetDefaultValueForRemoteConfig"), 0);
    EXPECT_FALSE(AnyLogContains("OnRemoteConfigFetchComplete"));
    EXPECT_FALSE(AnyLogContains("RemoteConfig Fetching data..."));
    EXPECT_EQ(fm->GetStringValueRemoteConfig("kes_test_value"), "default value");
    // The scenario offers 4 for this key, but nothing was fetched, so the default of 1 stands.
    EXPECT_EQ(fm->GetIntValueRemoteConfig("default_max_games_between_interstitial_ads"), 1);
    EXPECT_FLOAT_EQ(fm->GetFloatValueRemoteConfig("delay_in_seconds_between_interstitial_ads"), 2.0f);
    // The text "default value" does not read as a true value, so the result is false and no error
    // is raised.
    EXPECT_FALSE(fm->GetBoolValueRemoteConfig("kes_test_value"));
    fm->DisplayAllKeys();
    EXPECT_GE(Find("RemoteConfig Current Keys:"), 0);
    // One line for each default, the four keys whose values the manager prints after a fetch.
    EXPECT_EQ(Count("Firebase Remotes Key:"), 4);
}

TEST_F(StartupTest, MessagesAreLoggedOnTheMainThreadAndTheTokenNever) {
    SetScenario(R"({"firebase": {"dependency_delay_ms": 0, "fetch_delay_ms": 0, "token_delay_ms": 0,
        "token": "secret-token-42",
        "messages": [{"delay_ms": 0, "title": "Hi", "body": "There", "from": "/topics/TestTopic",
                      "link": "https://example.invalid/x", "data": {"k": "v", "n": 2}},
                     {"delay_ms": 0, "from": "sender-only"}]}})");
    Boot(R"({})");
    Frames(6);
    // Data entries are indented by two spaces and the number 2 is written as text. The second
    // message has only a sender, and its line must come after all those of the first.
    std::vector<std::string> want = {"title: Hi", "body: There", "from: /topics/TestTopic", "link: https://example.invalid/x",
                                     "data:", "  k: v", "  n: 2", "from: sender-only"};
    int last = -1;
    for (auto& w : want) {
        int i = -1;
        auto l = Log();
        // Each search starts behind the previous match, so the lines must appear in the listed
        // order, though other lines may stand between them.
        for (size_t j = static_cast<size_t>(last + 1); j < l.size(); ++j)
            if (l[j].text == w) {
                i = static_cast<int>(j);
                break;
            }
        EXPECT_GT(i, last) << w;
        // A missing line leaves i at -1; keeping the larger value lets the remaining lines still
        // be checked from the last match.
        last = std::max(last, i);
    }
    EXPECT_EQ(Count("Firebase Received Registration Token: "), 1);
    EXPECT_FALSE(AnyLogContains("secret-token-42"));
}

TEST_F(StartupTest, ReloadingTheStartSceneDoesNotStartTheServicesTwice) {
    Boot(R"({"ironsrc_android_key": "key-for-ads-1"})");
    Frames(12);
    GameInitialManager* second = Boot(R"({"ironsrc_android_key": "key-for-ads-1"})");
    // The second object removes itself, so the raw pointer must not be used after the frames. The
    // reference turns empty and shows that it is gone.
    engine::Ref<GameInitialManager> ref(second);
    Frames(12);
    EXPECT_FALSE(ref);
    EXPECT_EQ(adsKeys_.size(), 1u);
    EXPECT_EQ(engine::World::Get().FindObjectsOfType<UserPropertiesTracker>().size(), 1u);
    EXPECT_EQ(Count("Kestrune InitializeFirebase"), 1);
}

}  // namespace

// Driven by the frame loop's clock, an answer comes when the clock reaches its delay and never with real
// time: a headless game played faster than real time gets the same answers on the same frames.
TEST_F(StartupTest, OnTheFrameClockAnswersComeAtTheirClockTimeAndNeverWithRealTime) {
    // The message has to wait for the token, and the token for the dependency check, so the three
    // delays add up.
    SetScenario(R"({"firebase": {"dependency_delay_ms": 30, "token_delay_ms": 50,
                    "messages": [{"delay_ms": 200, "title": "Hi"}]}})");
    struct Off {
        ~Off() {
            // The clock mode is class-wide. Leaving the test drops waiting answers and goes back
            // to real time, or later tests would wait for ticks that nobody sends.
            fb::Reset();
            fb::SetFrameClock(false);
        }
    } off;
    // Atomic because the answers may raise these on worker threads.
    std::atomic<int> dependency{0}, tokens{0}, messages{0};
    // Kept as a function because each reset drops the handlers. The dependency check is requested
    // last, so both handlers are in place before the first answer can set off the others.
    auto start = [&] {
        fb::SetFrameClock(true);
        fb::Messaging::SetTokenRegistrationOnInitEnabled(true);
        fb::Messaging::AddTokenReceived([&](const std::string&) { ++tokens; });
        fb::Messaging::AddMessageReceived([&](const fb::FirebaseMessage&) { ++messages; });
        fb::App::CheckAndFixDependenciesAsync([&](fb::DependencyStatus) { ++dependency; });
    };
    start();
    // Twice the 30 ms delay passes in real time; with the frame clock standing still, the answer
    // must not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // longer than the check's delay in real time
    EXPECT_EQ(dependency.load(), 0);
    // Each answer is in by the time the tick that reaches it returns; what it starts counts from then.
    struct Step {
        double clock;
        int dependency, tokens, messages;
    };
    // The steps sit just before and just after each due time. The check is due at 0.03 and
    // answered by the tick at 0.0301. The token's 50 ms count from that tick, so it is due at
    // 0.0801, and the message's 200 ms count from there, so it is due at 0.2801.
    for (const Step& s : {Step{0.0299, 0, 0, 0}, Step{0.0301, 1, 0, 0}, Step{0.0799, 1, 0, 0}, Step{0.0801, 1, 1, 0},
                          Step{0.2799, 1, 1, 0}, Step{0.2801, 1, 1, 1}}) {
        SCOPED_TRACE(s.clock);
        fb::AdvanceFrameClock(s.clock);
        // Read directly after the tick without waiting, so the tick itself must not return before
        // the answers due in it have been given.
        EXPECT_EQ(dependency.load(), s.dependency);
        EXPECT_EQ(tokens.load(), s.tokens);
        EXPECT_EQ(messages.load(), s.messages);
    }

    // A long frame answers everything due within it, chained answers too, however late their threads
    // start; a reset while answers wait gives them up with no tick to come.
    fb::Reset();
    dependency = tokens = messages = 0;
    start();
    // The chain needs 30 + 50 + 200 = 280 ms, so one tick of ten seconds must carry all three
    // answers, including those started during the tick.
    fb::AdvanceFrameClock(10.0);
    EXPECT_EQ(dependency.load(), 1);
    EXPECT_EQ(tokens.load(), 1);
    EXPECT_EQ(messages.load(), 1);
    fb::Reset();
    start();
    // The check just started is given up before any tick. The count stays at 1 from the previous
    // run; an answer that slipped through would make it 2.
    fb::Reset();
    EXPECT_EQ(dependency.load(), 1);
}
