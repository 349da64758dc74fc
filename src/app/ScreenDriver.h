#pragma once
// Plays the game through its screens the way a person does: from the main screen it finds a level's
// entry, buys or unlocks it when it is locked, plays it, reads the end screen and presses retry, revive
// or home. Every press is a pointer press and release at the widget's screen point, fed through the
// engine's input and the toolkit's hit testing, so a recording of the run replays it click for click.
#include "data/NoteTab.h"
#include "platform/Input.h"
#include "platform/Math.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

class BattleManager;

namespace engine {
class GameObject;
}

namespace cadence {

// An input source that lays taps over another source (the autoplayer, or nothing). A tap takes three
// frames: the pointer moves to the point with the button up, is pressed, and is released there.
class ClickInput : public engine::InputSource {
public:
    explicit ClickInput(std::shared_ptr<engine::InputSource> inner) : inner_(std::move(inner)) {}
    void Poll(engine::InputFrame& next, int frameIndex) override;
    void Tap(engine::Vector2 screenPoint);
    // Turns the mouse wheel `notches` with the pointer at the point, for one frame.
    void Wheel(engine::Vector2 screenPoint, float notches);
    // Presses a key for one frame, or takes the window's focus away for `frames` frames.
    void Key(engine::KeyCode key) { key_ = key; }
    void LoseFocus(int frames) { unfocused_ = frames; }
    bool busy() const { return point_.has_value() || wheel_ != 0 || key_ != engine::KeyCode::None || unfocused_ > 0; }

private:
    std::shared_ptr<engine::InputSource> inner_;
    std::optional<engine::Vector2> point_;
    int phase_ = 0;
    engine::Vector2 wheelPoint_{0, 0};
    float wheel_ = 0;
    engine::KeyCode key_ = engine::KeyCode::None;
    bool keyDown_ = false;
    int unfocused_ = 0;
};

// What one game showed and cost.
struct RoadGame {
    std::string level;
    NoteTab tab = NoteTab::Easy;  // the difficulty played
    bool win = false;
    int score = 0;
    int stars = 0;
    int currencyReward = 0;
    float percentComplete = 0;
    long long frames = 0;
    double time = 0;
    float timer = 0;
    bool revived = false;
    // EndScreen::ShownResults as JSON text ("" until the end screen showed): kept as text because a
    // session of a thousand games keeps every game's, and a JSON object costs ten times its text.
    std::string shown;
    bool reviveOffered = false;  // what the end screen showed, read on every frame it stays up
    nlohmann::ordered_json Shown() const {
        return shown.empty() ? nlohmann::ordered_json::object() : nlohmann::ordered_json::parse(shown);
    }
    int balanceBefore = 0;  // before the entry was pressed (or the game before this one ended)
    int balanceAfter = 0;   // as the end screen shows it
    int pricePaid = 0;
    std::string unlockedBy;  // "coins" | "ad" | ""
    std::string then;        // what was pressed after it: "retry" | "revive" | "home" | "songs" | ""
    int pauses = 0;          // times the game was paused
    bool left = false;       // left for the song list from the pause popup: no result, no end screen
};

struct RoadOptions {
    std::string level;    // catalogue key, or "random"
    std::string then;     // retry | revive | home | random ("" = retry)
    int games = 1;
    bool drive = true;    // false: a recorded input plays; only watch and count the games
    unsigned long long seed = 1;
    double fps = 60;
    bool fixedFrames = true;  // headless: a game's time is its frames at fps; a window sums its frame times
    double pauseAt = -1;      // press pause when the game clock reaches this, once a game (-1: never)
    std::string pauseThen;    // then, a second later: resume | restart | songs ("" = resume)
    std::string pauseBy;      // how: button | escape | focus ("" = button)
    // A person plays at the window: the road only opens the level, then watches; the session goes on
    // past the last end screen until the player closes the window.
    bool stayForPlayer = false;
};

class ScreenDriver {
public:
    ScreenDriver(RoadOptions opts, std::shared_ptr<ClickInput> clicks);

    // Called after every stepped frame.
    void AfterFrame(long long frame, double dt);

    bool done() const { return done_; }
    // Non-zero when the road cannot go on (a level the player cannot afford, an ad that never paid);
    // the message says what and where.
    int failure() const { return failure_; }
    const std::string& failureMessage() const { return failureMessage_; }
    const std::vector<RoadGame>& games() const { return games_; }
    // The level being gone for or played ("" while a random pick is still to be made).
    const std::string& currentLevel() const { return level_; }

private:
    enum class Phase { WaitMain, WaitBuyRefusal, WaitGame, InGame, WaitEndScreen, WaitNext, WaitHomeLast, Done };

    void OnMainScreen(long long frame, double dt);
    void OnEndScreen(long long frame);
    void DrivePause(BattleManager* bm, double dt);
    // The game was left for the song list from the pause popup.
    void OnGameLeft();
    bool PickLevel();
    // Presses `go` once it stands still under the pointer's hit test; true on the frame the tap starts.
    bool TapWhenSettled(engine::GameObject* go, const std::string& why);
    // Turns the wheel over the list `go` is in until `go` lies whole in the list's window; true once it
    // does (at once when it is in no list).
    bool ScrollIntoView(engine::GameObject* go);
    void Fail(int code, const std::string& message);
    // A random road leaves a level it cannot unlock (the trace line says why) and picks another.
    void SkipToAnotherLevel(nlohmann::ordered_json skip);
    std::string ChooseThen(bool reviveOffered, bool lastGame);

    RoadOptions opts_;
    std::shared_ptr<ClickInput> clicks_;
    std::mt19937_64 rng_;
    Phase phase_ = Phase::WaitMain;
    bool done_ = false;
    int failure_ = 0;
    std::string failureMessage_;

    std::string level_;
    std::vector<std::string> excluded_;  // random levels that cannot be had this visit of the main screen
    int balanceBefore_ = 0;
    int pendingPrice_ = 0;
    std::string pendingUnlock_;
    bool nextRevived_ = false;
    int bmId_ = 0;
    long long gameStartFrame_ = 0;
    double gameTime_ = 0;
    int shownCount_ = 0;
    double phaseTime_ = 0;  // game seconds in the current phase
    engine::Vector2 lastPoint_{-1, -1};
    int settledFrames_ = 0;
    const engine::GameObject* settling_ = nullptr;
    std::vector<RoadGame> games_;
    int lastTenth_ = -1;
    int coveredFrames_ = 0;  // frames the settled target lay under another widget
    float lastScrollOffset_ = -1;
    int pauseStage_ = 0;     // 0: to press pause, 1: paused, waiting to press the popup's button, 2: done
    double pausedFor_ = 0;
    int pauseSeen_ = 0;      // BattleManager::counts.pauseCount already counted
    int leftSeen_ = 0;       // BattleManager::counts.leftToSongsCount already handled
};

}  // namespace cadence
