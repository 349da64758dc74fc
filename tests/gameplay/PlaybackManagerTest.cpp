// Song loading: the download addresses, the notes, and a load that keeps retrying until the server
// answers with a real chart and a real song.
#include "app/ClassWideState.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/net/WebRequest.h"
#include "screens/MainScreen.h"
#include "screens/ScreensGameView.h"
#include "song/PlaybackManager.h"
#include "support/LogCapture.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Exercises PlaybackManager from its address, note and time-span helpers up to whole loads against
// an HTTP server running in the same process. In the load test the test thread pumps downloads and
// steps the world frame by frame while server threads answer, and the two sides meet in a request
// list and counters guarded by a mutex. Much of the state is static (config, battle flags, chosen
// level, address prefix), so the fixture puts it back around each test. A load needs its prefix
// and handlers set before MakeLevel() creates the objects that start asking.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PlaybackManagerTest : public testing::Test {
protected:
    void SetUp() override {
        GameView::Install(&ScreensGameView::Get());  // what the app installs at start-up
        engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
        engine::Time::Reset();
        engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
        cadence::ResetClassWideState();
        engine::Trace::CaptureToMemory(true);
        ASSERT_TRUE(ConfigManager::LoadConfig(R"({"OdeToJoy": {"id": 1}, "Song 01/é": {"id": 2}})"));
        Choose("OdeToJoy");
        savedPrefix = PlaybackManager::content.prefixUrl;
    }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::Resources::ClearCache();
        engine::WebRequest::ShutdownAll();
        engine::Time::SetRealtimeClock(nullptr);
        engine::Trace::CaptureToMemory(false);
        cadence::ResetClassWideState();
        PlaybackManager::content.prefixUrl = savedPrefix;
    }
    // The level handed down as the song list hands a chosen one.
    static void Choose(const std::string& level) {
        LevelSession::HandDown(LevelSession::Of(level, ConfigManager::catalogue.dicSceneCfg.Find(level)));
    }

    // The level scene's two objects, the level started from the main screen (the shipped build's
    // switch): the level name stays the one chosen, as no scene file is loaded here.
    void MakeLevel() {
        auto* go = engine::GameObject::Create("BattleManager");
        go->AddComponent<engine::AudioSource>();
        bm = go->AddComponent<BattleManager>();
        pm = engine::GameObject::Create("PlaybackManager")->AddComponent<PlaybackManager>();
    }
    // Frames, with the real time the download workers need between them.
    void RunUntil(const std::function<bool()>& done, int maxFrames = 4000) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            engine::WebRequest::PumpCompletions();
            engine::World::Get().Step(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string savedPrefix;
    // Both objects belong to the world. A World::Reset() ends them, so MakeLevel() has to run
    // again before either pointer is used.
    BattleManager* bm = nullptr;
    PlaybackManager* pm = nullptr;
};

}  // namespace

TEST_F(PlaybackManagerTest, AddressRules) {
    PlaybackManager::SetPrefixUrl("http://cdn.example/cadencerun");
    EXPECT_EQ(PlaybackManager::content.prefixUrl, "http://cdn.example/cadencerun/");
    PlaybackManager::SetPrefixUrl("");
    EXPECT_EQ(PlaybackManager::content.prefixUrl, "http://cdn.example/cadencerun/");

    struct Case {
        std::string level, bin, mp3;
    };
    const Case cases[] = {
        {"OdeToJoy", "http://cdn.example/cadencerun/OdeToJoy.bin", "http://cdn.example/cadencerun/OdeToJoy.mp3"},
        {"Song 01/é", "http://cdn.example/cadencerun/Song%2001%2F%C3%A9.bin",
         "http://cdn.example/cadencerun/Song%2001%2F%C3%A9.mp3"},
        {"NotInCatalogue", "http://cdn.example/cadencerun/default.bin", "http://cdn.example/cadencerun/default.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        engine::World::Get().Reset();
        Choose(c.level);
        PlaybackManager* p = engine::GameObject::Create("PlaybackManager")->AddComponent<PlaybackManager>();
        p->Prepare();
        EXPECT_EQ(p->strUrl, c.bin);
        EXPECT_EQ(p->strMp3Url, c.mp3);
    }
    // A level opened on its own takes its name from the active scene, and the loader reads that session.
    BattleManager::flags.startFromMain = false;
    engine::World::Get().SetBuildScenes({"Start"});
    Choose("stale");
    engine::GameObject::Create("BattleManager")->AddComponent<BattleManager>();
    PlaybackManager* own = engine::GameObject::Create("PlaybackManager")->AddComponent<PlaybackManager>();
    own->Prepare();
    EXPECT_EQ(LevelSession::Current()->levelName, engine::SceneManager::GetActiveSceneName());
    EXPECT_EQ(LevelSession::Current()->origin, LevelSession::Origin::OwnScene);
    EXPECT_EQ(own->Session()->levelName, engine::SceneManager::GetActiveSceneName());
}

TEST_F(PlaybackManagerTest, NotesBecomeSpawnTimesAndAreLoggedAsAJsonArray) {
    PlaybackManager p;
    p.ListSpawnTime = {9, 9};
    std::vector<NoteData> notes(3);
    notes[0].timeAppear = 0.5f;
    notes[1].timeAppear = 1.0f;
    notes[2].timeAppear = 1.25f;
    testsupport::LogCapture log;
    p.GetData(notes, 120);
    EXPECT_EQ(p.ListSpawnTime, (std::vector<float>{0.5f, 1.0f, 1.25f}));
    EXPECT_TRUE(log.Has("[0.5,1.0,1.25]"));
}

TEST_F(PlaybackManagerTest, TimeSpans) {
    struct Case {
        const char* text;
        long seconds;
    };
    // The first part is minutes and the second seconds: "3:07" is 3 * 60 + 7 = 187. A part that is
    // no number counts as 0, a lone "12" is twelve minutes, and a third part is ignored, so
    // "1:2:3" gives 62.
    const Case cases[] = {{"3:07", 187}, {"x:07", 7}, {"3:xx", 180}, {"12", 720}, {"", 0}, {"1:2:3", 62}};
    for (const auto& c : cases) EXPECT_EQ(PlaybackManager::GetTimeSpan(c.text).count(), c.seconds) << c.text;
}

TEST_F(PlaybackManagerTest, RetriesTheWholeLoadUntilTheServerAnswersAndStopsOnUnusableContent) {
    const fs::path cdn = fs::path(CADENCE_SOURCE_DIR) / "cdn";
    const std::string chart = ReadFile(cdn / "OdeToJoy.bin");
    const std::string song = ReadFile(cdn / "OdeToJoy.mp3");
    ASSERT_FALSE(chart.empty());
    ASSERT_FALSE(song.empty());

    // What the server does on each request, in order: a refused connection is the server not yet up.
    struct Case {
        const char* name;
        bool refuseFirst;
        int chartFailures;  // 404 pages before the chart
        int songFailures;   // undecodable "songs" before the song
        int attempts;
    };
    const Case cases[] = {
        {"refused, then answered", true, 0, 0, 2},
        // What the server did answer is the content's fault: said once, with the level and the reason, and
        // not asked again.
        {"a 404 page is no chart", false, 1, 0, 1},
        {"a page that is no song", false, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World::Get().Reset();
        engine::Resources::ClearCache();  // the reset took the loaded templates with it
        engine::Trace::CaptureToMemory(true);
        const int port = testsupport::ClosedPort();
        PlaybackManager::SetPrefixUrl("http://127.0.0.1:" + std::to_string(port) + "/cadencerun");
        std::mutex m;
        std::vector<std::string> requests;
        int chartLeft = c.chartFailures, songLeft = c.songFailures;
        testsupport::LoopbackServer loopback;
        httplib::Server& server = loopback.server;
        server.Get("/cadencerun/OdeToJoy.bin", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> l(m);
            requests.push_back(req.path);
            if (chartLeft-- > 0) {
                res.status = 404;
                res.set_content("<html>not here</html>", "text/html");
            } else {
                res.set_content(chart, "application/octet-stream");
            }
        });
        server.Get("/cadencerun/OdeToJoy.mp3", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> l(m);
            requests.push_back(req.path);
            if (songLeft-- > 0) res.set_content("<html>maintenance</html>", "text/html");
            else res.set_content(song, "audio/mpeg");
        });
        auto startServer = [&] { ASSERT_EQ(loopback.Start(port), port); };
        if (!c.refuseFirst) startServer();

        testsupport::LogCapture log;
        MakeLevel();
        if (c.refuseFirst) {
            RunUntil([&] { return pm->loadAttempt >= 1 && log.Has("cannot connect "); });
            ASSERT_TRUE(log.Has("cannot connect ")) << "the refused chart request was not reported";
            {
                std::lock_guard<std::mutex> l(m);
                EXPECT_TRUE(requests.empty());  // no song request in a failed attempt
            }
            EXPECT_EQ(bm->myGameState, GameState::Prepare);  // the game is not opened
            startServer();
        }
        const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/cadencerun/";
        if (c.chartFailures || c.songFailures) {
            RunUntil([&] { return !PlaybackManager::content.contentFault.empty(); });
            RunUntil([] { return false; }, 300);  // five seconds more: no retry comes
            EXPECT_EQ(pm->loadAttempt, 1);
            EXPECT_EQ(bm->myGameState, GameState::Prepare);
            const std::string want = c.chartFailures ? "OdeToJoy is unavailable: HTTP 404 for " + base + "OdeToJoy.bin"
                                                     : "OdeToJoy is unavailable: " + base + "OdeToJoy.mp3 is not a song";
            EXPECT_EQ(PlaybackManager::content.contentFault.substr(0, want.size()), want);
            EXPECT_TRUE(log.Has(want));
            EXPECT_FALSE(pm->HoldsDownload());
            loopback.Stop();
            continue;
        }
        RunUntil([&] { return bm->myGameState == GameState::Started; });
        EXPECT_EQ(bm->myGameState, GameState::Started);
        EXPECT_EQ(pm->loadAttempt, c.attempts);
        EXPECT_FALSE(pm->ListSpawnTime.empty());
        ASSERT_TRUE(pm->myClip);
        EXPECT_FLOAT_EQ(bm->totalDuration, static_cast<float>(pm->myClip->length()));
        EXPECT_FALSE(pm->HoldsDownload()) << "the downloaded bytes outlived their routine";
        EXPECT_TRUE(log.Has("cannot connect "));
        {
            std::lock_guard<std::mutex> l(m);
            // Chart before song in every attempt; a failed chart means no song request in that attempt.
            std::vector<std::string> expected;
            if (c.chartFailures) expected.push_back("/cadencerun/OdeToJoy.bin");
            if (c.songFailures) {
                expected.push_back("/cadencerun/OdeToJoy.bin");
                expected.push_back("/cadencerun/OdeToJoy.mp3");
            }
            expected.push_back("/cadencerun/OdeToJoy.bin");
            expected.push_back("/cadencerun/OdeToJoy.mp3");
            EXPECT_EQ(requests, expected);
        }
        loopback.Stop();
    }
}
