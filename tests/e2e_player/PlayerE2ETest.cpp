// What a player does besides steering, through the real binary headless: pausing and going on, leaving
// a paused game for the song list, and the developer keys that only developer builds have.
#include "support/E2E.h"

#include <algorithm>
#include <utility>

namespace {

using e2e::Json;

Json Summary(const e2e::RunResult& r) {
    Json j = Json::parse(r.out, nullptr, false);
    return j.is_object() ? j : Json::object();
}

// Every change of the time scale in a trace: the new value and who made it.
using Scales = std::vector<std::pair<double, std::string>>;
Scales TimeScales(const std::filesystem::path& trace) {
    Scales out;
    for (const auto& e : e2e::TraceEvents(trace, "time_scale")) out.emplace_back(e["scale"].get<double>(), e["by"].get<std::string>());
    return out;
}

std::string Common(const testsupport::TempDir& dir, const std::string& data) {
    return "--data-dir " + (dir / data).string() + " --log-level error";
}

// A game paused by its pause button and resumed from the popup plays to the end; its recording replays
// to the same result, pause and countdown included.
TEST(PlayerE2E, PausedAndResumedGameReplaysToTheSameResult) {
    testsupport::TempDir dir;
    const std::string rec = (dir / "input.jsonl").string();
    auto first = e2e::Cadence("play --headless --level OdeToJoy --autoplay --pause-at 6 --json --record " + rec + " --trace " +
                                  (dir / "a.jsonl").string() + " " + Common(dir, "a"),
                              dir.path());
    ASSERT_EQ(first.rc, 0) << first.err;
    Json a = Summary(first);
    ASSERT_EQ(a["games"].size(), 1u);
    EXPECT_EQ(a["games"][0]["pauses"], 1);
    EXPECT_TRUE(a["games"][0]["win"].get<bool>());

    auto pauses = e2e::TraceEvents(dir / "a.jsonl", "pause");
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0]["by"], "button");
    EXPECT_GE(pauses[0]["timer"].get<double>(), 6.0);
    auto resumes = e2e::TraceEvents(dir / "a.jsonl", "resume");
    ASSERT_EQ(resumes.size(), 1u);
    // The clock stood through the pause and the countdown; the song goes on from it.
    EXPECT_EQ(resumes[0]["timer"], pauses[0]["timer"]);
    EXPECT_NEAR(resumes[0]["position"].get<double>(), resumes[0]["timer"].get<double>(), 1e-4);
    std::vector<std::string> labels;
    for (const auto& e : e2e::TraceEvents(dir / "a.jsonl", "countdown")) labels.push_back(e["label"]);
    EXPECT_EQ(labels, (std::vector<std::string>{"3", "2", "1", "Start!"}));
    bool popup = false;
    for (const auto& e : e2e::TraceEvents(dir / "a.jsonl", "popup")) popup |= e["kind"] == "PausePopup" && e["text"] == "Paused";
    EXPECT_TRUE(popup);
    // The trace says who stopped the world and who started it again.
    EXPECT_EQ(TimeScales(dir / "a.jsonl"), (Scales{{0, "BattleManager.pause"}, {1, "BattleManager.resume"}}));

    auto again = e2e::Cadence("play --headless --level OdeToJoy --json --input " + rec + " " + Common(dir, "b"), dir.path());
    ASSERT_EQ(again.rc, 0) << again.err;
    Json b = Summary(again);
    ASSERT_EQ(b["games"].size(), 1u);
    for (const char* k : {"level", "win", "score", "stars", "currencyReward", "frames", "pauses", "balanceAfter"})
        EXPECT_EQ(a["games"][0][k], b["games"][0][k]) << k;
}

// Songs from the pause popup: back on the song list, no result, nothing stored; Restart plays the
// level again from its start and that game counts.
TEST(PlayerE2E, LeavingAPausedGame) {
    testsupport::TempDir dir;
    auto songs = e2e::Cadence("play --headless --level OdeToJoy --autoplay --pause-at 3 --pause-then songs --json --trace " +
                                  (dir / "s.jsonl").string() + " " + Common(dir, "s"),
                              dir.path());
    ASSERT_EQ(songs.rc, 0) << songs.err;
    Json s = Summary(songs);
    ASSERT_EQ(s["games"].size(), 1u);
    EXPECT_TRUE(s["games"][0]["left"].get<bool>());
    EXPECT_EQ(s["balance"], s["games"][0]["balanceBefore"]);
    EXPECT_TRUE(e2e::TraceEvents(dir / "s.jsonl", "game_end").empty());
    EXPECT_TRUE(e2e::TraceEvents(dir / "s.jsonl", "analytics_game_event").empty());
    auto screens = e2e::TraceEvents(dir / "s.jsonl", "song_list");
    EXPECT_GE(screens.size(), 2u);  // the list again after the game
    Json progress = e2e::StoredProgress(dir / "s");
    if (progress.is_object() && progress.contains("dicSceneData") && progress["dicSceneData"].contains("OdeToJoy")) {
        EXPECT_EQ(progress["dicSceneData"]["OdeToJoy"].value("stars", 0), 0);
    }
    EXPECT_EQ(progress.value("myCurrency", 0), 0);
    EXPECT_EQ(TimeScales(dir / "s.jsonl"), (Scales{{0, "BattleManager.pause"}, {1, "BattleManager.leave_pause"}}));

    auto restart = e2e::Cadence("play --headless --level OdeToJoy --autoplay --pause-at 3 --pause-then restart --json --trace " +
                                    (dir / "r.jsonl").string() + " " + Common(dir, "r"),
                                dir.path());
    ASSERT_EQ(restart.rc, 0) << restart.err;
    Json r = Summary(restart);
    ASSERT_EQ(r["games"].size(), 1u);
    EXPECT_TRUE(r["games"][0]["win"].get<bool>());
    EXPECT_EQ(e2e::TraceEvents(dir / "r.jsonl", "game_end").size(), 1u);
    EXPECT_EQ(e2e::TraceEvents(dir / "r.jsonl", "prepare").size(), 2u);
}

// End held in the middle of a recorded game: nothing with the shipped build settings, an instant win
// when the developer tools are on.
TEST(PlayerE2E, DeveloperKeysActOnlyWithTheDeveloperTools) {
    testsupport::TempDir dir;
    const std::string rec = (dir / "input.jsonl").string();
    auto plain = e2e::Cadence("play --headless --level OdeToJoy --autoplay --json --record " + rec + " " + Common(dir, "a"), dir.path());
    ASSERT_EQ(plain.rc, 0) << plain.err;
    Json a = Summary(plain);
    ASSERT_EQ(a["games"].size(), 1u);

    // The game's first frames: the level opened some frames before the end.
    const long long total = a["totalFrames"], frames = a["games"][0]["frames"];
    const long long at = total - frames + 600;
    std::vector<std::string> lines;
    {
        std::istringstream in(e2e::Slurp(rec));
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) lines.push_back(line);
    }
    std::vector<std::string> withKeys;
    bool added = false;
    for (const auto& l : lines) {
        if (!added && Json::parse(l)["frame"].get<long long>() >= at) {
            withKeys.push_back("{\"frame\": " + std::to_string(at) + ", \"keys\": [\"End\", \"Home\", \"K\"]}");
            withKeys.push_back("{\"frame\": " + std::to_string(at + 30) + ", \"keys\": []}");
            added = true;
        }
        withKeys.push_back(l);
    }
    ASSERT_TRUE(added);
    std::string text;
    for (const auto& l : withKeys) text += l + "\n";
    e2e::WriteFile(dir / "keys.jsonl", text);

    Json settings = Json::parse(e2e::Slurp(e2e::fs::path(CADENCE_SOURCE_DIR) / "assets/BuildGame/BuildSetting.json"));
    settings["enable_gm_tool"] = true;
    e2e::WriteFile(dir / "dev.json", settings.dump());

    struct Case {
        const char* name;
        std::string extra;
        bool sameAsPlain;
    };
    for (const Case& c : {Case{"shipped settings", "", true}, Case{"developer tools on", "--settings " + (dir / "dev.json").string(), false}}) {
        SCOPED_TRACE(c.name);
        auto r = e2e::Cadence("play --headless --level OdeToJoy --json --input " + (dir / "keys.jsonl").string() + " " + c.extra + " " +
                                  Common(dir, c.sameAsPlain ? "b" : "c"),
                              dir.path());
        ASSERT_EQ(r.rc, 0) << r.err;
        Json b = Summary(r);
        ASSERT_EQ(b["games"].size(), 1u);
        if (c.sameAsPlain) {
            for (const char* k : {"win", "score", "frames"}) EXPECT_EQ(a["games"][0][k], b["games"][0][k]) << k;
        } else {
            EXPECT_TRUE(b["games"][0]["win"].get<bool>());  // End comes first: a win
            EXPECT_LT(b["games"][0]["frames"].get<long long>(), frames);
        }
    }
}

}  // namespace

namespace {

// A test copy of the content with twelve levels (each a copy of OdeToJoy under its own name and song
// files), so the song list is longer than its window.
struct TwelveLevels {
    testsupport::TempDir dir;
    std::string assets, cdn;
    std::vector<std::string> names;

    TwelveLevels() {
        namespace fs = e2e::fs;
        const fs::path src(CADENCE_SOURCE_DIR);
        const fs::path a = dir / "assets", c = dir / "cdn";
        fs::create_directories(a / "Resources/Config");
        fs::create_directories(a / "Scenes");
        fs::create_directories(c);
        Json shipped = Json::parse(e2e::Slurp(src / "assets/Resources/Config/SceneCfg.json"));
        Json catalogue = Json::object();
        Json scenes = Json::array({"Start"});
        for (int i = 1; i <= 12; ++i) {
            const std::string name = std::string("Level") + (i < 10 ? "0" : "") + std::to_string(i);
            names.push_back(name);
            Json cfg = shipped["OdeToJoy"];
            cfg["id"] = i;
            cfg["sceneName"] = name;
            cfg["title"] = "Song number " + std::to_string(i);
            cfg["myUnlockType"] = 2;
            cfg["unlockAtStart"] = true;
            catalogue[name] = cfg;
            scenes.push_back(name);
            fs::copy_file(src / "assets/Scenes/OdeToJoy.json", a / "Scenes" / (name + ".json"));
            fs::create_symlink(src / "cdn/OdeToJoy.bin", c / (name + ".bin"));
            fs::create_symlink(src / "cdn/OdeToJoy.mp3", c / (name + ".mp3"));
        }
        e2e::WriteFile(a / "Resources/Config/SceneCfg.json", catalogue.dump(1));
        e2e::WriteFile(a / "BuildScenes.json", Json{{"scenes", scenes}}.dump());
        assets = a.string();
        cdn = "file://" + c.string() + "/";
    }
};

}  // namespace

// Every one of twelve levels is reached on the song list (the road turns the wheel over the list until
// the entry lies whole in its window) and played through.
TEST(PlayerE2E, EveryLevelOfALongSongListIsReachedByScrollingAndPlayed) {
    TwelveLevels content;
    for (size_t i = 0; i < content.names.size(); ++i) {
        const std::string& level = content.names[i];
        SCOPED_TRACE(level);
        const auto trace = content.dir / (level + ".jsonl");
        auto r = e2e::Cadence("play --headless --assets " + content.assets + " --cdn " + content.cdn + " --level " + level +
                                  " --autoplay --json --trace " + trace.string() + " " + Common(content.dir, "d" + level),
                              content.dir.path());
        ASSERT_EQ(r.rc, 0) << r.err;
        Json s = Summary(r);
        ASSERT_EQ(s["games"].size(), 1u);
        EXPECT_EQ(s["games"][0]["level"], level);
        EXPECT_TRUE(s["games"][0]["win"].get<bool>());
        auto lists = e2e::TraceEvents(trace, "song_list");
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists[0]["levels"].size(), 12u);
        // The first four fit the window; the others are scrolled to.
        EXPECT_EQ(e2e::TraceEvents(trace, "road_scroll").empty(), i < 4);
    }
}

// Without the scrolling the twelfth entry lies below the screen: the road refuses to press it and says
// why, instead of pressing a point no player could.
TEST(PlayerE2E, TheRoadRefusesToPressWhatIsOffTheScreen) {
    TwelveLevels content;
    Json screen = Json::parse(e2e::Slurp(e2e::fs::path(CADENCE_SOURCE_DIR) / "assets/Resources/GUI/Screen/MainScreen.json"));
    for (auto& child : screen["children"])
        if (child["name"] == "List") {
            Json kept = Json::array();
            for (auto& c : child["components"])
                if (c["type"] != "UIScrollView" && c["type"] != "UIPanel") kept.push_back(c);
            child["components"] = kept;
        }
    e2e::fs::create_directories(e2e::fs::path(content.assets) / "Resources/GUI/Screen");
    e2e::WriteFile(e2e::fs::path(content.assets) / "Resources/GUI/Screen/MainScreen.json", screen.dump());
    auto r = e2e::Cadence("play --headless --assets " + content.assets + " --cdn " + content.cdn +
                              " --level Level12 --autoplay --json " + Common(content.dir, "d"),
                          content.dir.path());
    EXPECT_EQ(r.rc, 3) << r.err;
    EXPECT_NE(r.err.find("outside the"), std::string::npos) << r.err;
    EXPECT_TRUE(Summary(r)["games"].empty());
}
