#include "app/PlaySession.h"

#include "app/Autoplayer.h"

#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "screens/MainScreen.h"
#include "song/PlaybackManager.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <thread>
#include <fstream>
#include <iostream>
#include <sstream>

namespace cadence {

std::string ResolveCdn(const CommonOptions& opts, const Environment& env, std::string* error) {
    if (!opts.cdn.empty()) return opts.cdn;
    if (!opts.settingsFile.empty()) {
        std::ifstream in(opts.settingsFile);
        std::ostringstream ss;
        ss << in.rdbuf();
        nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
        if (!in && error) {
            *error = opts.settingsFile + ": cannot be read; using the shipped content";
        } else if ((j.is_discarded() || !j.is_object()) && error) {
            *error = opts.settingsFile + ": not a JSON object; using the shipped content";
        } else if (j.is_object() && j.contains("cdn")) {
            if (j["cdn"].is_string() && !j["cdn"].get<std::string>().empty()) return j["cdn"].get<std::string>();
            if (error) *error = opts.settingsFile + ": member \"cdn\" must be a non-empty text; using the shipped content";
        }
    }
    return env.shippedCdn;
}

namespace {

// Every run of the game, headless or not, fetches its levels from the resolved content address.
const bool g_hook = [] {
    AddStartupHook([] {
        std::string error;
        PlaybackManager::SetPrefixUrl(ResolveCdn(Options(), Env(), &error));
        if (!error.empty()) engine::Debug::LogError(error);
        ConfigManager::SetRandomSeed(Options().seed);
    });
    return true;
}();

struct GameResult {
    std::string level;
    bool win = false;
    int score = 0;
    int stars = 0;
    int currencyReward = 0;
    float percentComplete = 0;
    long long frames = 0;
    double time = 0;
    float timer = 0;
    bool revived = false;
};

nlohmann::ordered_json ToJson(const GameResult& r) {
    nlohmann::ordered_json j;
    j["level"] = r.level;
    j["win"] = r.win;
    j["score"] = r.score;
    j["stars"] = r.stars;
    j["currencyReward"] = r.currencyReward;
    j["percentComplete"] = r.percentComplete;
    j["frames"] = r.frames;
    j["time"] = r.time;
    j["timer"] = r.timer;
    j["revived"] = r.revived;
    return j;
}


bool LevelSceneExists(const std::string& name) {
    return !engine::Resources::FindAssetFile("Scenes/" + name + ".json").empty();
}

}  // namespace

int RunPlaySession(const PlayOptions& opts, Frontend* frontend) {
    auto& world = engine::World::Get();

    // The catalogue and the progress, as the interface root loads them at start-up.
    if (!ConfigManager::loaded) {
        ConfigManager::loaded = true;
        ConfigManager::LoadCfg();
        ConfigManager::LoadUserData();
    }
    std::string level = opts.level;
    if (level.empty()) {
        if (ConfigManager::dicSceneCfg.empty()) {
            std::cerr << "cadencerun: the catalogue has no levels to play\n";
            return 2;
        }
        level = ConfigManager::dicSceneCfg.begin()->first;
    }
    const SceneCfg* cfg = ConfigManager::dicSceneCfg.Find(level);
    if (!cfg) {
        std::cerr << "cadencerun: level \"" << level << "\" is not in the catalogue (Config/SceneCfg)";
        if (!ConfigManager::dicSceneCfg.empty()) {
            std::cerr << "; levels:";
            for (const auto& [name, c] : ConfigManager::dicSceneCfg) std::cerr << " " << name;
        }
        std::cerr << "\n";
        return 2;
    }
    if (!LevelSceneExists(level)) {
        std::cerr << "cadencerun: level \"" << level << "\" has no scene file Scenes/" << level << ".json\n";
        return 2;
    }

    if (!opts.traceFile.empty()) {
        std::string error;
        if (!engine::Trace::Open(opts.traceFile, &error)) {
            std::cerr << "cadencerun: cannot write the trace " << opts.traceFile << ": " << error << "\n";
            return 2;
        }
    }

    if (opts.autoplay || opts.autoplayMiss >= 0)
        engine::Input::SetSource(std::make_shared<Autoplayer>(opts.autoplayMiss >= 0 ? opts.autoplayMiss : 0.0,
                                                              Options().seed));

    // A headless game is played as the built game plays it: the build flags of the screen manager's
    // start-up are set, so results, rewards and records are stored like a player's.
    BattleManager::SetOnFlags();
    MainScreen::curSceneName = level;
    MainScreen::curSceneID = cfg->id;

    engine::Time::Reset();
    // Headless real time is game time, so a run repeats exactly; a window keeps the wall clock.
    if (!frontend) engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
    const double dt = 1.0 / opts.fps;
    // Without --frames a game that never finishes (a course the runner cannot leave) stops after ten
    // minutes of game per asked game.
    const bool frameLimitAsked = opts.frames >= 0;
    const long long frameLimit = frameLimitAsked ? opts.frames : static_cast<long long>(opts.fps * 600.0) * opts.games;

    std::vector<GameResult> results;
    engine::Trace::Write("session_start", {{"level", level}, {"games", opts.games}, {"then", opts.then}});
    // The level scene is opened directly, so the outside services the start-up scene would start
    // (analytics, remote settings, ads) are started here; they keep their object across loads.
    if (engine::GameObject* services = engine::Resources::Load("Prefabs/Services/GameInitialManager"))
        engine::Instantiate(services);
    world.LoadScene(level);

    long long frame = 0;
    long long gameStartFrame = 0;
    int shownAtStart = BattleManager::resultShownCount;
    int lastTenth = -1;
    bool nextIsRevive = false;
    bool waitingForLevel = false;  // after "home": the start scene runs, then the level is opened again
    long long homeFrames = 0;

    // One frame: the front-end (a window) gives its real frame time and draws; headless steps fixed frames.
    bool closed = false;
    auto stepFrame = [&]() -> bool {
        double frameDt = dt;
        if (frontend && !frontend->BeginFrame(frameDt)) {
            closed = true;
            return false;
        }
        world.Step(frameDt);
        if (frontend) frontend->EndFrame();
        ++frame;
        return true;
    };

    while (frame < frameLimit && static_cast<int>(results.size()) < opts.games) {
        if (!stepFrame()) break;
        if (waitingForLevel) {
            if (++homeFrames >= static_cast<long long>(opts.fps)) {
                waitingForLevel = false;
                MainScreen::curSceneName = level;
                world.LoadScene(level);
                gameStartFrame = frame;
                lastTenth = -1;
            }
            continue;
        }
        BattleManager* bm = BattleManager::instance.get();
        if (!bm) continue;
        if (bm->GameOnProgress() && bm->totalDuration > 0) {
            int tenth = static_cast<int>(std::floor(bm->curPercentDuration / 10.0));
            if (tenth != lastTenth) {
                lastTenth = tenth;
                std::cerr << "cadencerun: " << level << " game " << results.size() + 1 << ": " << bm->curPercentDuration
                          << "% score " << bm->score << " stamina " << bm->curStamina << " rewards "
                          << bm->curRewardEaten << "\n";
            }
        }
        if (BattleManager::resultShownCount == shownAtStart) continue;
        shownAtStart = BattleManager::resultShownCount;

        GameResult r;
        r.level = level;
        r.win = bm->myGameState != GameState::Lose;
        r.score = bm->score;
        r.stars = bm->stars;
        r.currencyReward = BattleManager::currencyReward;
        r.percentComplete = BattleManager::percentComplete;
        r.frames = frame - gameStartFrame;
        r.time = static_cast<double>(r.frames) * dt;
        r.timer = bm->timer;
        r.revived = nextIsRevive;
        results.push_back(r);
        std::cerr << "cadencerun: " << level << " game " << results.size() << ": " << (r.win ? "won" : "lost")
                  << ", score " << r.score << ", " << r.stars << " star(s), " << std::lround(r.percentComplete * 100)
                  << "% of the rewards, currency +" << r.currencyReward << "\n";

        const bool more = static_cast<int>(results.size()) < opts.games;
        nextIsRevive = false;
        if (opts.then == "home") {
            BattleManager::GoMain();
            waitingForLevel = more;
            homeFrames = 0;
            if (!more) {
                // Let the start scene come up so its start-up runs once, as after a real "home".
                for (int i = 0; i < static_cast<int>(opts.fps); ++i)
                    if (!stepFrame()) break;
            }
            continue;
        }
        if (!more) break;
        if (opts.then == "revive" && bm->NeedRevive()) {
            BattleManager::SetRevive(true);
            nextIsRevive = true;
        }
        BattleManager::PlayAgain();
        gameStartFrame = frame;
        lastTenth = -1;
    }

    engine::Time::SetRealtimeClock(nullptr);
    if (opts.autoplay || opts.autoplayMiss >= 0) engine::Input::SetSource(nullptr);
    const bool finished = static_cast<int>(results.size()) >= opts.games;
    engine::Trace::Write("session_end", {{"games", results.size()}, {"frames", frame}, {"finished", finished}});

    if (opts.json) {
        nlohmann::ordered_json out;
        if (!results.empty()) out = ToJson(results.back());
        else out = ToJson(GameResult{level});
        out["finished"] = finished;
        out["frames"] = results.empty() ? frame : results.back().frames;
        out["totalFrames"] = frame;
        nlohmann::ordered_json games = nlohmann::ordered_json::array();
        for (const auto& r : results) games.push_back(ToJson(r));
        out["games"] = games;
        std::cout << out.dump() << "\n";
    }
    if (!opts.traceFile.empty()) engine::Trace::Close();
    if (finished || frameLimitAsked || closed) return 0;
    std::cerr << "cadencerun: " << level << ": stopped after " << frame << " frames with " << results.size() << " of "
              << opts.games << " game(s) finished\n";
    return 3;
}

}  // namespace cadence
