#include "app/PlaySession.h"
#include "app/ScopedSignals.h"

#include "app/Autoplayer.h"
#include "app/ExitCodes.h"
#include "app/ScreenDriver.h"
#include "app/Startup.h"
#include "app/TextOut.h"
#include "app/Version.h"

#include "data/ConfigManager.h"
#include "data/PlayerLibrary.h"
#include "gameplay/BattleManager.h"
#include "level/LevelSession.h"
#include "platform/FrameLoop.h"
#include "platform/Input.h"
#include "platform/InputFile.h"
#include "platform/Log.h"
#include "platform/PlayerPrefs.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/net/WebRequest.h"
#include "screens/MainScreen.h"
#include "song/PlaybackManager.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <signal.h>
#include <limits>
#include <optional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <fstream>
#include <iostream>
#include <sstream>

namespace cadence {

std::string ResolveCdn(const CommonOptions& opts, const Environment& env, std::string* error) {
    if (!opts.cdn.empty()) return opts.cdn;
    if (!opts.settingsFile.empty()) {
        std::string text, readError;
        const bool read = engine::ReadFileLimited(opts.settingsFile, engine::limits::kSettings, "a settings file", text, readError);
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (!read && error) {
            *error = readError + "; using the shipped content";
        } else if ((j.is_discarded() || !j.is_object()) && error) {
            *error = opts.settingsFile + ": not a JSON object; using the shipped content";
        } else if (j.is_object() && j.contains("cdn")) {
            if (j["cdn"].is_string() && !j["cdn"].get<std::string>().empty()) return j["cdn"].get<std::string>();
            if (error) *error = opts.settingsFile + ": member \"cdn\" must be a non-empty text; using the shipped content";
        }
    }
    return env.shippedCdn;
}

// Every run of the game, headless or not, fetches its levels from the resolved content address.
void ConfigureDownloads() {
    std::string error;
    PlaybackManager::SetPrefixUrl(ResolveCdn(Options(), Env(), &error));
    if (!error.empty()) engine::Debug::LogError(error);
    ConfigManager::SetRandomSeed(Options().seed);
}

namespace {

nlohmann::ordered_json ToJson(const RoadGame& r) {
    nlohmann::ordered_json j;
    j["level"] = r.level;
    // A game on Easy reads as games did before there were difficulties.
    if (r.tab != NoteTab::Easy) j["tab"] = DifficultyName(r.tab);
    j["win"] = r.win;
    j["score"] = r.score;
    j["stars"] = r.stars;
    j["currencyReward"] = r.currencyReward;
    j["percentComplete"] = r.percentComplete;
    j["frames"] = r.frames;
    j["time"] = r.time;
    j["timer"] = r.timer;
    j["revived"] = r.revived;
    // What the end screen showed.
    const auto s = r.Shown();
    j["result"] = s.value("result", std::string());
    j["title"] = s.value("title", std::string());
    j["shownScore"] = s.contains("score") ? s["score"] : nlohmann::ordered_json(nullptr);
    j["shownStars"] = s.value("stars", 0);
    j["newRecord"] = s.value("newRecord", false);
    j["currencyEarned"] = s.contains("currencyEarned") ? s["currencyEarned"] : nlohmann::ordered_json(nullptr);
    j["currencyTotal"] = s.contains("currencyTotal") ? s["currencyTotal"] : nlohmann::ordered_json(nullptr);
    j["suggestions"] = s.contains("suggestions") ? s["suggestions"] : nlohmann::ordered_json::array();
    j["reviveOffered"] = s.value("reviveOffered", false);
    j["shownRewards"] = s.value("rewards", std::string());
    j["bestStreak"] = s.contains("bestStreak") ? s["bestStreak"] : nlohmann::ordered_json(nullptr);
    // What it cost and what came after.
    j["balanceBefore"] = r.balanceBefore;
    j["balanceAfter"] = r.balanceAfter;
    j["pricePaid"] = r.pricePaid;
    j["unlockedBy"] = r.unlockedBy;
    j["then"] = r.then;
    j["pauses"] = r.pauses;
    j["left"] = r.left;
    return j;
}

bool LevelSceneExists(const std::string& name) {
    return !PlayerLibrary::SceneFile(name).empty() || !engine::Resources::FindAssetFile("Scenes/" + name + ".json").empty();
}

// The level asked for must be one the main screen can list; said before anything starts.
int CheckLevel(const std::string& level) {
    if (level.empty() || level == "random") {
        if (ConfigManager::catalogue.dicSceneCfg.empty()) {
            std::cerr << "cadencerun: the catalogue has no levels to play\n";
            return exitcode::kBadContent;
        }
        return 0;
    }
    if (!ConfigManager::catalogue.dicSceneCfg.Find(level)) {
        // A catalogued level whose entry cannot be read (read whole only now) is a content fault too.
        if (std::string problem = ConfigManager::catalogue.dicSceneCfg.Problem(level); !problem.empty()) {
            std::cerr << "cadencerun: level \"" << level << "\" cannot be played: " << problem << "\n";
            return exitcode::kBadContent;
        }
        // A level of the player's library that is there but broken is a content fault, not a typo.
        if (std::string problem = PlayerLibrary::Problem(level); !problem.empty()) {
            std::cerr << "cadencerun: level \"" << level << "\" of your song library cannot be played: " << problem << "\n";
            return exitcode::kBadContent;
        }
        std::cerr << "cadencerun: level \"" << level << "\" is not in the catalogue (Config/SceneCfg)";
        if (!ConfigManager::catalogue.dicSceneCfg.empty()) {
            std::cerr << "; levels:";
            for (const auto& [name, c] : ConfigManager::catalogue.dicSceneCfg) std::cerr << " " << name;
        }
        std::cerr << "\n";
        return exitcode::kUsage;
    }
    if (!LevelSceneExists(level)) {
        std::cerr << "cadencerun: level \"" << level << "\" has no scene file Scenes/" << level << ".json\n";
        return exitcode::kBadContent;
    }
    return 0;
}

// SIGINT and SIGTERM during a headless run: the frame under way finishes, then the run ends the normal
// way (progress saved, summary written) and exits with kSignalBase + the signal. A second signal of the same
// kind is not caught: it ends the process at once.
volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void OnStopSignal(int sig) {
    g_stopSignal = sig;
    engine::WebRequest::CancelFromSignal();  // a download in flight must not hold the stop up
}

class StopSignals {
public:
    StopSignals() : installed_((g_stopSignal = 0, OnStopSignal)) {}

private:
    ScopedStopSignals installed_;
};

bool StopAsked() { return g_stopSignal != 0; }

// A driven run (headless, scripted, autoplayed) gives up on a content server it cannot reach after a few
// minutes; a player at the window keeps trying. CADENCERUN_RETRY_WAIT (the first wait) and
// CADENCERUN_RETRY_GIVE_UP (the total), in seconds, shorten them for tests.
void ConfigureRetries(bool driven) {
    PlaybackManager::retries.Reset();
    auto seconds = [](const char* name, double& into) {
        const char* text = std::getenv(name);
        if (!text || !*text) return;
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (*end == '\0' && std::isfinite(v) && v > 0) into = v;
        else engine::Debug::LogWarning(std::string(name) + "=" + text + " is not a number of seconds above 0; ignored");
    };
    seconds("CADENCERUN_RETRY_WAIT", PlaybackManager::retries.firstWait);
    double giveUp = 180;
    seconds("CADENCERUN_RETRY_GIVE_UP", giveUp);
    PlaybackManager::retries.giveUpAfter = driven ? giveUp : 0;
}

// The trace the user asked for, closed; a trace that lost events fails the run.
int CloseTrace(const PlayOptions& opts) {
    if (opts.traceFile.empty()) return 0;
    std::string error;
    if (engine::Trace::Close(&error)) return 0;
    std::cerr << "cadencerun: " << error << "\n";
    return exitcode::kFailed;
}

}  // namespace

int RunPlaySession(const PlayOptions& opts, Frontend* frontend) {
    auto& world = engine::World::Get();
    std::optional<StopSignals> stopSignals;
    if (!frontend) stopSignals.emplace();  // a window has its own way to close
    // A person at a window with nothing asked of the session plays the game themselves.
    const bool autoplayAsked = opts.autoplay || opts.autoplayMiss >= 0;
    const bool playerAlone = frontend && frontend->Interactive() && opts.level.empty() && !autoplayAsked && opts.inputFile.empty();

    // A content address no request could ever fetch is the command line's (or the settings') mistake.
    if (std::string why; !engine::WebRequest::CheckAddress(PlaybackManager::content.prefixUrl, why)) {
        std::cerr << "cadencerun: the content address " << PlaybackManager::content.prefixUrl << " cannot be used: " << why << "\n";
        return exitcode::kUsage;
    }
    ConfigureRetries(!playerAlone);
    // --tab: every level of the run on that difficulty, whatever the song list's choice for it.
    LevelSession::AskTab(opts.tab);

    // The catalogue is read here only to check the asked level; the start scene's own start-up reads it
    // again together with the progress, as the built game does.
    ConfigManager::LoadCfg();
    std::string level = opts.level;
    if (!playerAlone) {
        if (int rc = CheckLevel(level)) return rc;
        if (level.empty()) level = ConfigManager::catalogue.dicSceneCfg.begin()->first;
    }

    if (!opts.traceFile.empty()) {
        std::string error;
        if (!engine::Trace::Open(opts.traceFile, &error)) {
            std::cerr << "cadencerun: cannot write the trace " << opts.traceFile << ": " << error << "\n";
            return exitcode::kFailed;
        }
    }

    // A recorded input file plays everything, clicks included: the session only watches. Otherwise the
    // session's taps are laid over the autoplayer (or over nothing), so --record captures them too.
    const bool watch = !opts.inputFile.empty();
    std::shared_ptr<ClickInput> clicks;
    const std::shared_ptr<engine::InputSource> givenSource = engine::Input::source();
    if (!watch && !playerAlone) {
        std::shared_ptr<engine::InputSource> inner;
        if (autoplayAsked) inner = std::make_shared<Autoplayer>(opts.autoplayMiss >= 0 ? opts.autoplayMiss : 0.0, Options().seed);
        else if (frontend) inner = givenSource;  // the window's own pointer
        clicks = std::make_shared<ClickInput>(inner);
        engine::Input::SetSource(clicks);
    }

    engine::Time::Reset();
    // Headless real time is game time, so a run repeats exactly; a window keeps the wall clock.
    if (!frontend) engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
    const double dt = 1.0 / opts.fps;
    // Without --frames a game that never finishes (a course the runner cannot leave) stops after ten
    // minutes of game per asked game.
    const bool frameLimitAsked = opts.frames >= 0;
    // A person at the window asked for one level (or replays such a session): its end screen stays
    // until they leave it, and the session lasts until the window closes. --linger keeps its timing.
    const bool stayForPlayer = frontend && frontend->Interactive() && !autoplayAsked && opts.linger <= 0 && opts.then.empty() &&
                               opts.games == 1;
    const long long frameLimit = frameLimitAsked ? opts.frames
                                 : stayForPlayer ? std::numeric_limits<long long>::max()
                                                 : static_cast<long long>(opts.fps * 600.0) * opts.games;

    engine::Trace::Write("session_start", {{"level", playerAlone ? "" : level}, {"games", opts.games}, {"then", opts.then},
                                           {"watch", watch}});
    // The game starts as the built game does: the start-up scene, its own start-up objects, its main screen.
    world.LoadScene(0);

    engine::FrameLoop loop(dt, frontend);
    auto stepFrame = [&] { return loop.Step(); };

    auto finish = [&]() {
        engine::Time::SetRealtimeClock(nullptr);
        if (clicks) engine::Input::SetSource(givenSource);
    };

    if (playerAlone) {
        // The player plays until the window closes, or for the asked number of frames (scripted runs).
        while ((opts.frames < 0 || loop.frames() < opts.frames) && !StopAsked() && stepFrame()) {
        }
        engine::Trace::Write("session_end", {{"games", 0}, {"frames", loop.frames()}, {"finished", true}});
        finish();
        const int traceRc = CloseTrace(opts);
        return g_stopSignal ? exitcode::kSignalBase + g_stopSignal : traceRc;
    }

    RoadOptions road;
    road.level = level;
    road.then = opts.then;
    road.games = opts.games;
    road.drive = !watch;
    road.seed = Options().seed;
    road.fps = opts.fps;
    road.fixedFrames = !frontend;
    road.pauseAt = opts.pauseAt;
    road.pauseThen = opts.pauseThen;
    road.pauseBy = opts.pauseBy;
    road.stayForPlayer = stayForPlayer;
    ScreenDriver driver(road, clicks);

    while (loop.frames() < frameLimit && !driver.done() && !StopAsked()) {
        if (!stepFrame()) break;
        driver.AfterFrame(loop.frames(), frontend ? engine::Time::unscaledDeltaTime : dt);
    }
    // The last screen keeps running a while when asked, with nobody pressing anything (a withdrawn
    // revive offer, a refusal's popup closing).
    if (driver.done() && opts.linger > 0) {
        const long long until = loop.frames() + static_cast<long long>(std::llround(opts.linger * opts.fps));
        while (loop.frames() < until && (!frameLimitAsked || loop.frames() < frameLimit) && !StopAsked())
            if (!stepFrame()) break;
    }
    const int stopSignal = g_stopSignal;
    if (stopSignal) {
        std::cerr << "cadencerun: stopped by signal " << stopSignal << " after " << loop.frames() << " frames\n";
        engine::PlayerPrefs::Save();
    }

    finish();
    const auto& results = driver.games();
    int complete = 0;
    for (const auto& g : results)
        if (!g.shown.empty() || g.left) ++complete;
    const bool finished = complete >= opts.games;
    nlohmann::ordered_json endFields = {{"games", complete}, {"frames", loop.frames()}, {"finished", finished},
                                        {"balance", ConfigManager::progress.myUserData ? ConfigManager::progress.myUserData->myCurrency : 0}};
    if (stopSignal) endFields["signal"] = stopSignal;
    engine::Trace::Write("session_end", std::move(endFields));

    bool summaryLost = false;
    if (opts.json) {
        nlohmann::ordered_json out;
        const RoadGame* lastShown = nullptr;
        for (const auto& g : results)
            if (!g.shown.empty() || g.left) lastShown = &g;
        if (lastShown) out = ToJson(*lastShown);
        else {
            RoadGame none;
            none.level = driver.currentLevel().empty() ? level : driver.currentLevel();
            out = ToJson(none);
        }
        out["finished"] = finished;
        out["frames"] = lastShown ? lastShown->frames : loop.frames();
        out["totalFrames"] = loop.frames();
        out["balance"] = ConfigManager::progress.myUserData ? ConfigManager::progress.myUserData->myCurrency : 0;
        if (driver.failure()) out["error"] = driver.failureMessage();
        if (stopSignal) out["signal"] = stopSignal;
        nlohmann::ordered_json games = nlohmann::ordered_json::array();
        for (const auto& r : results)
            if (!r.shown.empty() || r.left) games.push_back(ToJson(r));
        out["games"] = games;
        out["version"] = VersionText();
        TextOut text(stdout);
        text << out.dump() << '\n';
        // The summary is what was asked for: a full disk or a closed pipe fails the run.
        if (!text.FlushStdout()) summaryLost = true;
    }
    const int traceRc = CloseTrace(opts);
    if (stopSignal) return exitcode::kSignalBase + stopSignal;
    if (driver.failure()) {
        std::cerr << "cadencerun: " << driver.failureMessage() << "\n";
        return driver.failure();
    }
    if (finished || frameLimitAsked || loop.closed()) return summaryLost && traceRc == exitcode::kOk ? exitcode::kFailed : traceRc;
    std::cerr << "cadencerun: " << (driver.currentLevel().empty() ? level : driver.currentLevel()) << ": stopped after " << loop.frames()
              << " frames with " << complete << " of " << opts.games << " game(s) finished\n";
    return exitcode::kUnfinished;
}

}  // namespace cadence
