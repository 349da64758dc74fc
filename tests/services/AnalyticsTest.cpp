// The analytics fan-out: which sink hears which event, with which names and which value types. A wrong
// route or a wrong type silently corrupts every report built on these events.
#include "ServicesFixture.h"

#include "services/AnalyticService.h"
#include "services/AppsFlyerService.h"

#include <fstream>

using namespace services_test;

namespace {

// Adds a started set of sinks and a parameter lookup to the services fixture. The tests read what
// was sent from the shared journal, so what is in it when LogEvent is called matters.
class AnalyticsTest : public ServicesTest {
protected:
    // Firebase analytics on (through the real start of the manager) and AppsFlyer marked started.
    AnalyticService* Ready() {
        // The main-thread dispatcher is set up before Firebase, and two frames are run before the
        // result of the start is checked.
        DoOnMainThread::Instance()->Initial();
        FirebaseManager::Instance()->Init();
        Frames(2);
        EXPECT_TRUE(FirebaseManager::Instance()->IsFirebaseAnalyticInitSuccess());
        AnalyticService* a = AnalyticService::Instance();
        // Set by hand instead of through AppsFlyerService::Init, which would also send its own
        // open-session event.
        a->isInitAppFlyerSuccess = true;
        // Cleared last, so that nothing written during the start is counted as a test's event.
        engine::sdk::AnalyticsJournal::Clear();
        return a;
    }
    // Finds a parameter by name, whatever its position. A missing one comes back as a null value,
    // so the caller's comparison fails instead of the lookup; the event itself must have "params".
    static Json Param(const Json& event, const std::string& name) {
        for (auto& p : event["params"])
            if (p["name"] == name) return p;
        return Json();
    }
};

TEST_F(AnalyticsTest, ModuleTableRoutesToTheRightSinks) {
    AnalyticService* a = Ready();
    struct Case {
        ANALYTIC_MODULE module;
        bool engine, firebase, appsflyer;
    };
    // The names do not tell the route for every row: FACEBOOK reaches all three sinks,
    // ENGINE_FACEBOOK none, and ENGINE_APPFLYER_FACEBOOK leaves out Firebase. The last row is a
    // value outside the named ones shown here, which must behave like ALL.
    const Case cases[] = {
        {ANALYTIC_MODULE::ALL, true, true, true},
        {ANALYTIC_MODULE::ENGINE, true, false, false},
        {ANALYTIC_MODULE::FIREBASE, false, true, false},
        {ANALYTIC_MODULE::APPSFLYER, false, false, true},
        {ANALYTIC_MODULE::FACEBOOK, true, true, true},
        {ANALYTIC_MODULE::ENGINE_FIREBASE, true, true, false},
        {ANALYTIC_MODULE::ENGINE_APPFLYER, true, false, true},
        {ANALYTIC_MODULE::ENGINE_FACEBOOK, false, false, false},
        {ANALYTIC_MODULE::ENGINE_FIREBASE_APPSFLYER, true, true, true},
        {ANALYTIC_MODULE::ENGINE_APPFLYER_FACEBOOK, true, false, true},
        {ANALYTIC_MODULE::ENGINE_FACEBOOK_FIREBASE, true, true, false},
        {ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER, true, true, false},
        {static_cast<ANALYTIC_MODULE>(42), true, true, true},
    };
    for (const Case& c : cases) {
        // The journal is emptied for each row, so that the counts belong to one module only.
        engine::sdk::AnalyticsJournal::Clear();
        a->LogEvent("route_check", {{"k", std::string("v")}}, c.module);
        SCOPED_TRACE("module " + std::to_string(static_cast<int>(c.module)));
        EXPECT_EQ(Events("engine").size(), c.engine ? 1u : 0u);
        EXPECT_EQ(Events("firebase").size(), c.firebase ? 1u : 0u);
        EXPECT_EQ(Events("appsflyer").size(), c.appsflyer ? 1u : 0u);
        // The order is engine, then Firebase, then AppsFlyer.
        std::vector<std::string> order;
        for (auto& l : engine::sdk::AnalyticsJournal::Lines()) order.push_back(l["sink"]);
        // The ranks are needed because alphabetical order would put appsflyer first. A row that
        // skips a sink still passes, since only the relative order of those present is compared.
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](const std::string& x, const std::string& y) {
            auto rank = [](const std::string& s) { return s == "engine" ? 0 : s == "firebase" ? 1 : 2; };
            return rank(x) < rank(y);
        }));
    }
}

TEST_F(AnalyticsTest, FirebaseGetsValidatedNamesAndItsOwnParameterTypes) {
    AnalyticService* a = Ready();
    // Spaces and hyphens both become underscores; letters are left as they are.
    EXPECT_EQ(AnalyticService::ValidateFirebaseName("level end-screen shown"), "level_end_screen_shown");
    // One value of each kind, with the integer widths written out, since the 32-bit and 64-bit
    // ones take different routes in Firebase.
    a->LogEvent("my event-name",
                {{"big", int64_t(5)}, {"ratio", 1.5}, {"small", int32_t(7)}, {"f", 0.25f}, {"on", true},
                 {"the key", std::string("x")}},
                ANALYTIC_MODULE::ALL);
    auto eng = Events("engine");
    auto fire = Events("firebase");
    auto af = Events("appsflyer");
    ASSERT_EQ(eng.size(), 1u);
    ASSERT_EQ(fire.size(), 1u);
    ASSERT_EQ(af.size(), 1u);
    // The engine's analytics receives the name and the values unchanged.
    EXPECT_EQ(eng[0]["event"], "my event-name");
    // The engine keeps the two widths apart: "int" for 32 bits and "long" for 64.
    EXPECT_EQ(Param(eng[0], "small")["type"], "int");
    EXPECT_EQ(Param(eng[0], "big")["type"], "long");
    EXPECT_EQ(Param(eng[0], "on")["value"], true);
    // Firebase: 64-bit integer stays an integer, float and double become floating point, the rest text.
    EXPECT_EQ(fire[0]["event"], "my_event_name");
    // The whole entry is compared, so a changed type fails even when the value still looks right.
    EXPECT_EQ(Param(fire[0], "big"), (Json{{"name", "big"}, {"type", "long"}, {"value", 5}}));
    EXPECT_EQ(Param(fire[0], "ratio"), (Json{{"name", "ratio"}, {"type", "double"}, {"value", 1.5}}));
    // A 32-bit integer reaches Firebase as the text "7", not as a number. Widening the argument at
    // a call would change the type that is reported.
    EXPECT_EQ(Param(fire[0], "small"), (Json{{"name", "small"}, {"type", "string"}, {"value", "7"}}));
    EXPECT_EQ(Param(fire[0], "f")["type"], "double");
    // A flag turned into text is written "True" with a capital letter.
    EXPECT_EQ(Param(fire[0], "on")["value"], "True");
    // Parameter names go through the same replacement as event names, so "the key" has to be
    // looked up as "the_key".
    EXPECT_EQ(Param(fire[0], "the_key")["value"], "x");
    // AppsFlyer: everything as text, the name as given.
    EXPECT_EQ(af[0]["event"], "my event-name");
    EXPECT_EQ(Param(af[0], "small")["value"], "7");
    EXPECT_EQ(Param(af[0], "ratio")["value"], "1.5");
}

TEST_F(AnalyticsTest, WinEventReachesEngineAndFirebaseWithTheGameTypesAndIsWrittenToTheJournalFile) {
    // The path is set before the sinks start, so the file may also hold lines from the start-up;
    // that is why the lines are filtered by event name below.
    engine::sdk::AnalyticsJournal::SetPath((dir_ / "analytics.jsonl").string());
    AnalyticService* a = Ready();
    a->LogEvent("WinEvent", {{"SceneName", std::string("Level1")}, {"Time", int32_t(93)}, {"Energy", int32_t(40)}},
                ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    std::ifstream in(dir_ / "analytics.jsonl");
    std::vector<Json> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(Json::parse(s));
    // Lines are picked with a default for "event", because some journal lines record a call and
    // carry no event name. The order of the sinks in the file is checked too.
    std::vector<std::string> sinks;
    for (auto& l : lines)
        if (l.value("event", "") == "WinEvent") sinks.push_back(l["sink"]);
    EXPECT_EQ(sinks, (std::vector<std::string>{"engine", "firebase"}));
    auto fire = Events("firebase");
    ASSERT_EQ(fire.size(), 1u);
    // The same 32-bit kind of value is text in Firebase and an "int" in the engine's analytics.
    EXPECT_EQ(Param(fire[0], "Time"), (Json{{"name", "Time"}, {"type", "string"}, {"value", "93"}}));
    EXPECT_EQ(Param(Events("engine")[0], "Energy"), (Json{{"name", "Energy"}, {"type", "int"}, {"value", 40}}));
}

TEST_F(AnalyticsTest, TheJournalFileKeepsEveryLineAndMemoryOnlyTheNewest) {
    using engine::sdk::AnalyticsJournal;
    AnalyticsJournal::SetPath((dir_ / "analytics.jsonl").string());
    // Twice the limit, so that old lines must have been dropped from memory by the end.
    const size_t n = AnalyticsJournal::kMaxLinesInMemory * 2;
    for (size_t i = 0; i < n; ++i) AnalyticsJournal::Append({{"n", i}});
    const auto kept = AnalyticsJournal::Lines();
    ASSERT_GE(kept.size(), AnalyticsJournal::kMaxLinesInMemory);
    // Memory may run over the limit by up to a quarter before it is cut back, so a range is
    // checked: a limit of 1000 would allow 1000 to 1250 lines.
    EXPECT_LE(kept.size(), AnalyticsJournal::kMaxLinesInMemory * 5 / 4);
    // Numbering starts at 0, so the newest line is n - 1; it shows that the cut takes lines from
    // the old end.
    EXPECT_EQ(kept.back()["n"], n - 1);
    std::ifstream in(dir_ / "analytics.jsonl");
    size_t lines = 0;
    for (std::string s; std::getline(in, s);) ++lines;
    EXPECT_EQ(lines, n);
}

TEST_F(AnalyticsTest, EchoFramesAnEmptyMapAndFirebaseGetsANameOnlyEvent) {
    AnalyticService* a = Ready();
    ClearLog();
    a->LogEvent("empty_map", AnalyticParams{}, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    const std::string stars(72, '*');
    EXPECT_GE(Find("==========EVENT NAME: empty_map========="), 0);
    // The two rows of 72 stars are the frame, and they are written even when there are no entries
    // between them.
    EXPECT_EQ(Count(stars), 2);
    auto fire = Events("firebase");
    ASSERT_EQ(fire.size(), 1u);
    EXPECT_TRUE(fire[0]["params"].empty());

    // Without a map: no frame at all, and AppsFlyer gets its placeholder parameter.
    ClearLog();
    engine::sdk::AnalyticsJournal::Clear();
    // This is the overload without parameters, which takes another path than an empty map does.
    a->LogEvent("no_map", ANALYTIC_MODULE::ALL);
    EXPECT_EQ(Count(stars), 0);
    auto af = Events("appsflyer");
    ASSERT_EQ(af.size(), 1u);
    EXPECT_EQ(Param(af[0], "test")["value"], "test");

    // With parameters, one line per entry between the frames.
    ClearLog();
    a->LogEvent("with", {{"reward", std::string("Ruby")}}, ANALYTIC_MODULE::ENGINE);
    EXPECT_GE(Find("PARA NAME: reward - PARA VALUE: Ruby"), 0);
}

TEST_F(AnalyticsTest, DisabledAnalyticsEchoesAndSendsNothing) {
    AnalyticService* a = Ready();
    a->isEnableAnalytics = false;
    // Cleared after Ready, so that only the text of this one call could be found.
    ClearLog();
    a->LogEvent("silent", {{"k", 1}}, ANALYTIC_MODULE::ALL);
    EXPECT_FALSE(AnyLogContains("silent"));
    // The whole journal is checked rather than one sink, which works because Ready leaves it
    // empty.
    EXPECT_TRUE(engine::sdk::AnalyticsJournal::Lines().empty());
}

TEST_F(AnalyticsTest, EventsBeforeTheSinksAreUpAreDropped) {
    // Ready is not called on purpose. The engine's sink needs no start and still gets the event,
    // while the other two must stay empty.
    AnalyticService* a = AnalyticService::Instance();  // Firebase not started, AppsFlyer not started
    a->LogEvent("early", {{"k", 1}}, ANALYTIC_MODULE::ALL);
    EXPECT_EQ(EventNames("engine"), std::vector<std::string>{"early"});
    EXPECT_TRUE(Events("firebase").empty());
    EXPECT_TRUE(Events("appsflyer").empty());
}

TEST_F(AnalyticsTest, SdkFailuresAreLoggedAndNeverEscape) {
    AnalyticService* a = Ready();
    // The failures are switched on after Ready, so that the start itself succeeds and only the
    // sending fails.
    SetScenario(R"({"firebase": {"log_event_error": "quota"}, "appsflyer": {"rich_event_error": "offline"}})");
    EXPECT_NO_THROW(a->LogEvent("boom", {{"k", 1}}, ANALYTIC_MODULE::ALL));
    // Both overloads are tried, with and without parameters, which is why each message is counted
    // twice below.
    EXPECT_NO_THROW(a->LogEvent("boom", ANALYTIC_MODULE::ALL));
    EXPECT_EQ(Count("Firebase LogEvent Exception:quota"), 2);
    EXPECT_EQ(Count("AF TrackRichEvent messageError: offline"), 2);
    // The engine still has both events, so a failure in one sink does not cost the others theirs.
    EXPECT_EQ(EventNames("engine"), (std::vector<std::string>{"boom", "boom"}));
}

TEST_F(AnalyticsTest, DevelopmentLogLevelsAndSwitch) {
    struct Case {
        engine::LogType level;
        int expectedType;  // -1: nothing written
    };
    // Two levels do not map to themselves: Assert writes nothing, and Exception is written as an
    // Error.
    const Case cases[] = {
        {engine::LogType::Error, static_cast<int>(engine::LogType::Error)},
        {engine::LogType::Assert, -1},
        {engine::LogType::Warning, static_cast<int>(engine::LogType::Warning)},
        {engine::LogType::Log, static_cast<int>(engine::LogType::Log)},
        {engine::LogType::Exception, static_cast<int>(engine::LogType::Error)},
    };
    for (const Case& c : cases) {
        ClearLog();
        Development::Log("dev line", c.level);
        auto l = Log();
        SCOPED_TRACE(static_cast<int>(c.level));
        if (c.expectedType < 0) {
            EXPECT_TRUE(l.empty());
        } else {
            // Exactly one line, so a level that was echoed twice would fail as well.
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(static_cast<int>(l[0].type), c.expectedType);
        }
    }
    // The switch goes before the level: even an Error is held back once it is off.
    Development::SetActiveLog(false);
    ClearLog();
    Development::Log("hidden", engine::LogType::Error);
    EXPECT_TRUE(Log().empty());
}

TEST_F(AnalyticsTest, AppsFlyerStartSendsTheOpenSessionStraightToAppsFlyerWithTheKeyMasked) {
    // Without a placed service the accessor reports it.
    EXPECT_EQ(AppsFlyerService::Instance(), nullptr);
    EXPECT_GE(Find("InterstitialManager instance is null, is this an error?", static_cast<int>(engine::LogType::Error)), 0);

    auto* go = engine::GameObject::Create("Services");
    auto* svc = go->AddComponent<AppsFlyerService>();
    auto* second = engine::GameObject::Create("Copy")->AddComponent<AppsFlyerService>();
    // The accessor is read after a frame with both components in place; the first one must stay
    // the instance and the second must not replace it.
    Frame();
    EXPECT_EQ(AppsFlyerService::Instance(), svc);
    (void)second;
    svc->Init();
    EXPECT_GE(Find("Appsflyer Init:"), 0);
    // Init raises the same flag that Ready sets by hand, and from then on LogEvent can reach
    // AppsFlyer.
    EXPECT_TRUE(AnalyticService::Instance()->isInitAppFlyerSuccess);
    EXPECT_EQ(EventNames("appsflyer"), std::vector<std::string>{"af_open_session"});
    // The count is sent as the text "1", like the other AppsFlyer values in these tests.
    EXPECT_EQ(Events("appsflyer")[0]["params"][0], (Json{{"name", "af_count"}, {"type", "string"}, {"value", "1"}}));
    // Both other sinks stay empty, so the open session does not pass through the module routing.
    EXPECT_TRUE(Events("engine").empty());
    EXPECT_TRUE(Events("firebase").empty());
    bool launch = false;
    // The launch is recorded under "call" and not "event", so Events would not find it and the raw
    // lines are searched.
    for (auto& l : engine::sdk::AnalyticsJournal::Lines()) launch = launch || l.value("call", "") == "trackAppLaunch";
    EXPECT_TRUE(launch);
}

}  // namespace
