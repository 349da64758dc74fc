#include "app/ScreenDriver.h"

#include "app/ExitCodes.h"
#include "app/TextOut.h"

#include "ads/AdsUtils.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "level/LevelSession.h"
#include "platform/GameObject.h"
#include "platform/Trace.h"
#include "platform/Screen.h"
#include "platform/World.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIScrollView.h"
#include "screens/EndScreen.h"
#include "screens/BattleScreen.h"
#include "screens/MainScreen.h"
#include "screens/PausePopup.h"
#include "screens/PopupManager.h"
#include "screens/SceneBtn.h"
#include "screens/ScreenManager.h"
#include "song/PlaybackManager.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace cadence {

namespace {

// A widget must stand still this many frames before it is pressed: screens slide and lists reposition
// as they open, and a press and release must land on the same widget.
constexpr int kSettleFrames = 6;
// How long an unlock by advertisement may leave the level locked and the screen idle before the road
// takes it as refused.
constexpr double kAdGiveUpSeconds = 2.0;
// A revive or retry whose next game never opens.
constexpr double kNextGameGiveUpSeconds = 120.0;
// A target under another widget this many frames running is never coming free.
constexpr int kCoveredGiveUpFrames = 600;
// The main screen has this long to list the level's entry.
constexpr double kMainScreenGiveUpSeconds = 60.0;

// Gives 0 while no user data is loaded, so a result of 0 does not tell an empty purse from missing
// data.
int Balance() { return ConfigManager::progress.myUserData ? ConfigManager::progress.myUserData->myCurrency : 0; }

// The words are more than display text: they are stored in pendingUnlock_, and AfterFrame compares
// that with "coins" and "ad" to decide which refusal to look for. Changing a word here means
// changing it there. The return after the switch covers a value outside the listed cases.
const char* UnlockName(UnlockType t) {
    switch (t) {
        case UnlockType::Ad: return "ad";
        case UnlockType::Currency: return "coins";
        case UnlockType::Unlocked: return "unlocked";
    }
    return "?";
}

// The end screen's button wired to one of its methods (content names the buttons; the wiring is what
// makes them the retry, home or revive button).
engine::GameObject* EndButton(const std::string& method) {
    EndScreen* es = EndScreen::instance.get();
    if (!es) return nullptr;
    // The argument true includes inactive children, so a button can be returned while it is
    // hidden; TapWhenSettled is what refuses to press it. An empty component name in the wiring is
    // accepted as the end screen's own.
    for (engine::UIButton* b : es->gameObject()->GetComponentsInChildren<engine::UIButton>(true))
        for (const auto& d : b->onClick)
            if (d.method == method && (d.component.empty() || d.component == "EndScreen")) return b->gameObject();
    return nullptr;
}

// The pause popup's button wired to one of its methods.
engine::GameObject* PauseButton(const std::string& method) {
    PausePopup* p = PausePopup::instance.get();
    if (!p) return nullptr;
    // Here the method name alone decides, without the component check EndButton makes, so the
    // first button wired to a method of that name is taken.
    for (engine::UIButton* b : p->gameObject()->GetComponentsInChildren<engine::UIButton>(true))
        for (const auto& d : b->onClick)
            if (d.method == method) return b->gameObject();
    return nullptr;
}

// The object being active is not enough: the screen manager must also name this screen as current,
// so a screen that is active while another one is current does not count.
bool EndScreenUp() {
    EndScreen* es = EndScreen::instance.get();
    return es && es->gameObject()->activeInHierarchy() && ScreenManager::instance().CurrentScreen() == GAME_SCREEN::EndScreen;
}

// Besides being the current screen, it must have no scene load, no advertisement request and no
// popup in progress. OnMainScreen relies on this before pressing, and AfterFrame uses it to tell a
// refused unlock from one still being worked on.
bool MainScreenIdle() {
    MainScreen* ms = MainScreen::instance.get();
    return ms && ms->gameObject()->activeInHierarchy() && ScreenManager::instance().CurrentScreen() == GAME_SCREEN::MainScreen &&
           !MainScreen::choice.isLoadingScene && !AdsUtils::request.isLoadingAds && !PopupManager::IsPopupMenuShowingNow();
}

// A game of `level` has opened when a level scene's BattleManager other than the last one is up.
BattleManager* NewGame(int lastId, const std::string& level) {
    // The id is compared because the BattleManager of the previous game can still be present for
    // some frames after a retry was pressed; without the check the old game would be counted a
    // second time.
    BattleManager* bm = BattleManager::instance.get();
    if (!bm || bm->GetInstanceID() == lastId) return nullptr;
    const std::string scene = engine::SceneManager::GetActiveSceneName();
    const auto& built = engine::World::Get().buildScenes();
    // The first build scene is the start-up scene and does not count as a level. When the list of
    // build scenes is empty this cannot be told, and any named scene passes.
    if (scene.empty() || (!built.empty() && scene == built.front())) return nullptr;
    if (!level.empty() && scene != level) return nullptr;
    return bm;
}

}  // namespace

// ---- ClickInput ----

void ClickInput::Poll(engine::InputFrame& next, int frameIndex) {
    if (inner_) inner_->Poll(next, frameIndex);
    // A key goes down for one frame and up the next; the focus comes back after its frames.
    if (keyDown_) {
        // Release is handled before press, so one poll does only one of them: the first poll after
        // a key is queued inserts it and the second takes it out again, in case the frame passed
        // in still holds it.
        next.keys.erase(key_);
        keyDown_ = false;
        key_ = engine::KeyCode::None;
    } else if (key_ != engine::KeyCode::None) {
        next.keys.insert(key_);
        keyDown_ = true;
    }
    // With a count of 60, 59 polls report the window as unfocused and the 60th reports the focus
    // as back. Until then the early return holds back a queued wheel turn or tap, which stays
    // stored and starts once the window has focus again.
    if (unfocused_ > 0) {
        next.focused = --unfocused_ == 0;
        if (unfocused_ > 0) return;
    }
    // A waiting tap goes first, because both need the pointer and moving it between press and
    // release would spoil the tap. The wheel turn is handed over in a single poll and then zeroed,
    // so it is not applied twice.
    if (wheel_ != 0 && !point_) {
        next.pointer = wheelPoint_;
        next.wheel = wheel_;
        wheel_ = 0;
        return;
    }
    if (!point_) return;
    next.pointer = *point_;
    // A tap takes three polls: phase 0 moves the pointer there unpressed, phase 1 holds it down,
    // phase 2 lets go at the same point. The increment below then makes 3, which clears the point
    // and ends the tap.
    next.pointerHeld = phase_ == 1;
    if (++phase_ > 2) {
        point_.reset();
        phase_ = 0;
    }
}

// Replaces a turn that has not been delivered instead of adding to it, so callers check busy()
// first, as ScrollIntoView does.
void ClickInput::Wheel(engine::Vector2 screenPoint, float notches) {
    wheelPoint_ = screenPoint;
    wheel_ = notches;
}

// Starts again from the unpressed phase and overwrites a tap under way, which would lose that
// tap's release. TapWhenSettled avoids this by returning early while busy.
void ClickInput::Tap(engine::Vector2 screenPoint) {
    point_ = screenPoint;
    phase_ = 0;
}

// ---- ScreenDriver ----

ScreenDriver::ScreenDriver(RoadOptions opts, std::shared_ptr<ClickInput> clicks)
    : opts_(std::move(opts)), clicks_(std::move(clicks)), rng_(opts_.seed ^ 0x5eed0f7e0adULL) {
    // The counts may already be above zero when the driver is made. Taking them as the starting
    // point keeps earlier results, pauses and exits from being read as events of the first game.
    shownCount_ = BattleManager::counts.resultShownCount;
    pauseSeen_ = BattleManager::counts.pauseCount;
    leftSeen_ = BattleManager::counts.leftToSongsCount;
    phase_ = opts_.drive ? Phase::WaitMain : Phase::WaitGame;
    // An empty level_ means that one has still to be drawn, and OnMainScreen calls PickLevel when
    // it sees that. The word "random" is therefore not stored as a level name.
    if (opts_.level != "random") level_ = opts_.level;
    balanceBefore_ = Balance();
}

// Gives up on level_ and goes back to the main screen for another draw. The name has to enter
// excluded_ before it is cleared, or the same level could be drawn again. Clearing pendingUnlock_
// keeps the failed unlock from being credited to the next game.
void ScreenDriver::SkipToAnotherLevel(nlohmann::ordered_json skip) {
    engine::Trace::Write("road_skip", std::move(skip));
    excluded_.push_back(level_);
    level_.clear();
    pendingUnlock_.clear();
    phase_ = Phase::WaitMain;
    phaseTime_ = 0;
}

// Records the failure and stops the machine, but throws nothing: the calling code runs on, so
// callers return or break right after it. AfterFrame does nothing more once done_ is set.
void ScreenDriver::Fail(int code, const std::string& message) {
    failure_ = code;
    failureMessage_ = message;
    done_ = true;
    phase_ = Phase::Done;
    engine::Trace::Write("road_failed", {{"level", level_}, {"error", message}});
}

// To be called each frame until it returns true, which happens only on the frame the tap is
// queued; callers change phase on that result. False means "not yet" or that Fail was called. A
// null or inactive target is simply waited for.
bool ScreenDriver::TapWhenSettled(engine::GameObject* go, const std::string& why) {
    if (clicks_->busy()) return false;
    if (!go || !go->activeInHierarchy()) {
        settling_ = nullptr;
        return false;
    }
    engine::Vector2 p = engine::UIRoot::ScreenPointOf(go);
    // The points are compared exactly, so the smallest movement restarts the count. The first call
    // at a point sets it to 0 and the next six raise it to 6, so the press comes on the seventh
    // call at the earliest. The covered count restarts only for a different target, so a widget
    // that keeps moving under a popup is still given up in the end.
    if (settling_ != go || p != lastPoint_) {
        if (settling_ != go) coveredFrames_ = 0;
        settling_ = go;
        lastPoint_ = p;
        settledFrames_ = 0;
        return false;
    }
    if (++settledFrames_ < kSettleFrames) return false;
    // A player cannot press what is off the screen.
    const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
    if (p.x < 0 || p.y < 0 || p.x > w || p.y > h) {
        Fail(exitcode::kUnfinished, "the road will not press \"" + go->name + "\" (" + why + "): its point (" + std::to_string(std::lround(p.x)) + ", " +
                    std::to_string(std::lround(p.y)) + ") is outside the " + std::to_string(std::lround(w)) + " x " +
                    std::to_string(std::lround(h)) + " screen");
        return false;
    }
    // Something on top (a popup, its dimmed background) would take the press instead: wait for it to
    // go, and give up when it stays.
    const engine::GameObject* hit = engine::UIRoot::HitTest(p);
    // A hit on a descendant, such as a label inside the button, counts as the target. Otherwise
    // the wait goes on while the widget stays settled, and the 601st covered frame fails the run,
    // about ten seconds at 60 frames per second.
    if (!hit || !hit->transform()->IsChildOf(go->transform())) {
        if (++coveredFrames_ > kCoveredGiveUpFrames)
            Fail(exitcode::kUnfinished, "the road will not press \"" + go->name + "\" (" + why + "): it lies under " +
                        (hit ? "\"" + hit->name + "\"" : std::string("nothing that takes a press")));
        return false;
    }
    coveredFrames_ = 0;
    clicks_->Tap(p);
    // Forgetting the target makes the next press of the same widget go through the whole settling
    // wait again.
    settling_ = nullptr;
    engine::Trace::Write("road_click", {{"why", why}, {"target", go->name}, {"point", {p.x, p.y}}});
    return true;
}

// Returns true when no scrolling is needed, which includes a target outside any list and a null
// one; the null is left to TapWhenSettled. Otherwise it queues one wheel turn and returns false,
// to be called again on later frames.
bool ScreenDriver::ScrollIntoView(engine::GameObject* go) {
    engine::UIScrollView* list = go ? go->GetComponentInParent<engine::UIScrollView>() : nullptr;
    if (!list) return true;
    const float outside = list->DistanceOutside(go);
    if (outside == 0) {
        lastScrollOffset_ = -1;
        return true;
    }
    if (clicks_->busy()) return false;
    // lastScrollOffset_ holds the offset from before the previous wheel turn. If the list is still
    // there once the input is no longer busy, the turn moved nothing and more of them would not
    // help. The value -1 means that no turn is waiting to be compared.
    if (lastScrollOffset_ == list->offset()) {
        Fail(exitcode::kUnfinished, "the road cannot scroll \"" + go->name + "\" into the list's window (" + std::to_string(std::lround(outside)) +
                    " units away, the list scrolled " + std::to_string(std::lround(list->offset())) + " of " +
                    std::to_string(std::lround(list->MaxOffset())) + ")");
        return false;
    }
    lastScrollOffset_ = list->offset();
    // The wheel over the list's middle: a notch away from the player scrolls towards the list's top.
    const engine::Vector4 v = list->ViewRect();
    const engine::Vector2 at = engine::UIRoot::VirtualToScreen({v.x + v.z * 0.5f, v.y + v.w * 0.5f});
    // Rounded up, so the distance is covered in full and not left a fraction short. With a
    // distance of 250 and a step of 100, 2.5 becomes 3 notches, and copysign with the minus gives
    // -3; a distance of -250 gives 3.
    const float notches = -std::copysign(std::ceil(std::fabs(outside) / list->wheelStep), outside);
    clicks_->Wheel(at, notches);
    engine::Trace::Write("road_scroll", {{"target", go->name}, {"notches", notches}, {"offset", list->offset()}});
    return false;
}

// Draws evenly among the catalogue's levels that are not excluded, whether locked or not; price
// and unlock type are looked at only later, in OnMainScreen. A false result means that Fail has
// ended the run.
bool ScreenDriver::PickLevel() {
    std::vector<std::string> pool;
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg)
        if (std::find(excluded_.begin(), excluded_.end(), name) == excluded_.end()) pool.push_back(name);
    // This check must come before the draw: size() is unsigned, so size() - 1 on an empty pool
    // would wrap to a huge upper bound.
    if (pool.empty()) {
        Fail(exitcode::kTooFewCoins, "no level can be played: every locked level costs more than the balance of " + std::to_string(Balance()) +
                    " coins or its advertisement did not pay");
        return false;
    }
    level_ = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng_)];
    engine::Trace::Write("road_pick", {{"level", level_}, {"balance", Balance()}});
    return true;
}

// Works out the wish after a game. For "random" the revive takes part only when offered, so each
// choice has one chance in three with the offer and one in two without. The draw uses the same
// generator as PickLevel, so an added draw here shifts the levels picked later. lastGame affects
// only whether the replaced revive is traced.
std::string ScreenDriver::ChooseThen(bool reviveOffered, bool lastGame) {
    std::string then = opts_.then.empty() ? "retry" : opts_.then;
    if (then == "random") {
        std::vector<std::string> choices{"retry", "home"};
        if (reviveOffered) choices.push_back("revive");
        then = choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng_)];
    }
    if (then == "revive" && !reviveOffered) {
        if (!lastGame)
            engine::Trace::Write("road_then", {{"asked", "revive"}, {"did", "retry"}, {"why", "no revive offer on the end screen"}});
        then = "retry";
    }
    return then;
}

void ScreenDriver::OnMainScreen(long long, double) {
    if (!MainScreenIdle()) return;
    if (level_.empty() && !PickLevel()) return;
    // A level whose catalogue entry turns out broken when it is read whole cannot be played: a random
    // road passes over it (the list would only say so).
    if (opts_.level == "random" && !ConfigManager::catalogue.dicSceneCfg.Find(level_)) {
        engine::Trace::Write("road_skip", {{"level", level_}, {"why", "its catalogue entry cannot be read"}});
        excluded_.push_back(level_);
        level_.clear();
        return;
    }
    engine::GameObject* entry = MainScreen::EntryButton(level_);
    SceneBtn* btn = entry ? entry->GetComponentInParent<SceneBtn>() : nullptr;
    if (!btn) {
        if (phaseTime_ > kMainScreenGiveUpSeconds)
            Fail(exitcode::kUnfinished, "level \"" + level_ + "\": the main screen lists no entry for it");
        return;
    }
    const int balance = Balance();
    if (btn->myUnlockType == UnlockType::Currency && balance < btn->cost && opts_.level == "random") {
        engine::Trace::Write("road_skip", {{"level", level_}, {"price", btn->cost}, {"balance", balance}, {"why", "not enough coins"}});
        excluded_.push_back(level_);
        level_.clear();
        return;
    }
    const char* why = btn->myUnlockType == UnlockType::Currency ? "buy" : btn->myUnlockType == UnlockType::Ad ? "ad_unlock" : "play";
    if (!ScrollIntoView(entry) || !TapWhenSettled(entry, why)) return;
    balanceBefore_ = balance;
    pendingPrice_ = btn->myUnlockType == UnlockType::Currency ? btn->cost : 0;
    pendingUnlock_ = btn->myUnlockType == UnlockType::Unlocked ? "" : UnlockName(btn->myUnlockType);
    phaseTime_ = 0;
    if (btn->myUnlockType == UnlockType::Currency && balance < btn->cost) {
        phase_ = Phase::WaitBuyRefusal;
        return;
    }
    phase_ = Phase::WaitGame;
}

void ScreenDriver::OnEndScreen(long long) {
    if (!EndScreenUp()) return;
    EndScreen* es = EndScreen::instance.get();
    RoadGame& g = games_.back();
    if (g.shown.empty()) {
        const nlohmann::ordered_json s = es->ShownResults();
        g.shown = s.dump();
        g.reviveOffered = s.value("reviveOffered", false);
        g.balanceAfter = Balance();
        // The end screen and the game agree on what happened; the screen's words are what the player saw.
        std::cerr << "cadencerun: " << OneLine(g.level) << " game " << games_.size() << ": " << (g.win ? "won" : "lost") << ", score "
                  << g.score << ", " << g.stars << " star(s), " << std::lround(g.percentComplete * 100)
                  << "% of the rewards, currency +" << g.currencyReward << "\n";
        std::cerr << "cadencerun:   end screen: " << s.value("result", std::string()) << ", \"" << OneLine(s.value("title", std::string())) << "\" score " << s["score"].dump() << ", "
                  << s.value("stars", 0) << " star(s)" << (s.value("newRecord", false) ? ", new record" : "") << ", earned "
                  << s["currencyEarned"].dump() << ", total " << s["currencyTotal"].dump();
        if (s.contains("suggestions") && !s["suggestions"].empty()) {
            std::cerr << ", suggests";
            for (const auto& x : s["suggestions"]) std::cerr << " " << OneLine(x.value("sceneName", std::string()));
        }
        if (s.value("reviveOffered", false)) std::cerr << ", revive offered";
        std::cerr << "\n";
        nlohmann::ordered_json t{{"game", games_.size()},     {"level", g.level},           {"win", g.win},
                                 {"score", g.score},          {"stars", g.stars},           {"currencyReward", g.currencyReward},
                                 {"balanceBefore", g.balanceBefore}, {"balanceAfter", g.balanceAfter}, {"pricePaid", g.pricePaid},
                                 {"unlockedBy", g.unlockedBy}, {"revived", g.revived},     {"frames", g.frames}};
        engine::Trace::Write("road_game", std::move(t));
    }
    const bool last = !opts_.stayForPlayer && static_cast<int>(games_.size()) >= opts_.games;
    if (!opts_.drive) {
        balanceBefore_ = Balance();
        if (last) {
            done_ = true;
            phase_ = Phase::Done;
        } else {
            phase_ = Phase::WaitNext;
            phaseTime_ = 0;
        }
        return;
    }
    if (g.then.empty()) {
        const bool offered = g.reviveOffered;
        if (last) {
            // After the last game only "home" still has something to show: the main screen with the new stars.
            if (opts_.then != "home") {
                done_ = true;
                phase_ = Phase::Done;
                return;
            }
            g.then = "home";
        } else {
            g.then = ChooseThen(offered, last);
        }
    }
    // An offer that runs out before the press leaves only the retry.
    if (g.then == "revive" && !(es->reviveSet && es->reviveSet->activeInHierarchy())) {
        engine::Trace::Write("road_then", {{"asked", "revive"}, {"did", "retry"}, {"why", "the revive offer ran out"}});
        g.then = "retry";
    }
    const char* method = g.then == "revive" ? "OnClickReviveBtn" : g.then == "home" ? "GoMainBtn" : "RetryBtn";
    if (!TapWhenSettled(EndButton(method), g.then)) return;
    balanceBefore_ = Balance();
    pendingPrice_ = 0;
    pendingUnlock_.clear();
    phaseTime_ = 0;
    if (g.then == "home") {
        phase_ = last ? Phase::WaitHomeLast : Phase::WaitMain;
        if (opts_.level == "random" && !last) level_.clear();
        excluded_.clear();
    } else {
        phase_ = Phase::WaitNext;
    }
}

// Pauses a game once, in stages: 0 waits for the asked time and triggers the pause, 1 waits for
// the popup and presses the choice, 2 does nothing more. AfterFrame sets the stage back to 0 when
// the next game opens.
void ScreenDriver::DrivePause(BattleManager* bm, double dt) {
    if (pauseStage_ == 0) {
        if (!bm->GameOnProgress() || bm->timer < opts_.pauseAt || !BattleScreen::instance) return;
        if (opts_.pauseBy == "escape" || opts_.pauseBy == "focus") {
            if (clicks_->busy()) return;
            // The window losing its focus for a second, then getting it back: the game stays paused.
            if (opts_.pauseBy == "escape") clicks_->Key(engine::KeyCode::Escape);
            else clicks_->LoseFocus(60);
            engine::Trace::Write("road_pause", {{"by", opts_.pauseBy}});
            pauseStage_ = 1;
        } else if (TapWhenSettled(BattleScreen::instance->pauseBtn.get(), "pause")) {
            pauseStage_ = 1;
        }
        return;
    }
    // Stage 1 only shows that the pause was asked for. The game's state and the popup confirm that
    // it happened, and the input must be idle so that the choice does not run into the press or
    // focus loss still being delivered.
    if (pauseStage_ != 1 || bm->myGameState != GameState::Pause || !PausePopup::instance || clicks_->busy()) return;
    // The player looks at the popup a moment before choosing.
    pausedFor_ += dt;
    // The time adds up only on frames that pass the check above, about 60 of them at dt = 1/60. It
    // is not reset afterwards, so the settling frames of the button come on top of the second.
    if (pausedFor_ < 1.0) return;
    const std::string then = opts_.pauseThen.empty() ? "resume" : opts_.pauseThen;
    const char* method = then == "restart" ? "OnRestartClick" : then == "songs" ? "OnSongsClick" : "OnResumeClick";
    if (TapWhenSettled(PauseButton(method), then)) pauseStage_ = 2;
}

void ScreenDriver::OnGameLeft() {
    RoadGame& g = games_.back();
    g.left = true;
    g.then = "songs";
    g.frames = 0;
    std::cerr << "cadencerun: " << OneLine(g.level) << " game " << games_.size() << ": left for the song list from the pause popup\n";
    engine::Trace::Write("road_game", {{"game", games_.size()}, {"level", g.level}, {"left", true}, {"pauses", g.pauses}});
    const bool last = !opts_.stayForPlayer && static_cast<int>(games_.size()) >= opts_.games;
    balanceBefore_ = Balance();
    phaseTime_ = 0;
    if (!opts_.drive) {
        phase_ = last ? Phase::Done : Phase::WaitNext;
        done_ = last;
        return;
    }
    phase_ = last ? Phase::WaitHomeLast : Phase::WaitMain;
    if (opts_.level == "random" && !last) level_.clear();
    excluded_.clear();
}

void ScreenDriver::AfterFrame(long long frame, double dt) {
    if (done_) return;
    phaseTime_ += dt;
    // Content that cannot be played ends the run at once: waiting would only show the same answer again.
    if (!PlaybackManager::content.contentFault.empty()) {
        Fail(exitcode::kBadContent, PlaybackManager::content.contentFault);
        return;
    }
    // A server that stayed out of reach for the whole of the retries' time.
    if (!PlaybackManager::content.unreachable.empty()) {
        Fail(exitcode::kFailed, PlaybackManager::content.unreachable);
        return;
    }
    switch (phase_) {
        case Phase::WaitMain: OnMainScreen(frame, dt); break;
        case Phase::WaitBuyRefusal: {
            // The player sees the refusal ("Not enough Coin!") before the road gives up.
            if (PopupManager::IsPopupMenuShowingNow() || phaseTime_ > 1.0) {
                SceneBtn* btn = nullptr;
                if (engine::GameObject* e = MainScreen::EntryButton(level_)) btn = e->GetComponentInParent<SceneBtn>();
                Fail(exitcode::kTooFewCoins, "level \"" + level_ + "\" costs " + std::to_string(btn ? btn->cost : pendingPrice_) +
                            " coins; the balance is " + std::to_string(Balance()));
            }
            break;
        }
        case Phase::WaitGame:
        case Phase::WaitNext: {
            // The revive flag is spent by the new game's preparation; see it while it is still raised.
            if (LevelSession::Current()->revive) nextRevived_ = true;
            if (opts_.drive && pendingUnlock_ == "coins" && PopupManager::IsPopupMenuShowingNow()) {
                SceneBtn* btn = nullptr;
                if (engine::GameObject* e = MainScreen::EntryButton(level_)) btn = e->GetComponentInParent<SceneBtn>();
                if (btn && !btn->alreadyBought) {
                    // Another copy of the game spent the coins since this one last read them: the
                    // purchase, paid from the stored balance, was refused.
                    if (opts_.level == "random") {
                        SkipToAnotherLevel({{"level", level_}, {"price", pendingPrice_}, {"balance", Balance()},
                                            {"why", "purchase refused"}});
                    } else {
                        Fail(exitcode::kTooFewCoins, "level \"" + level_ + "\" costs " + std::to_string(pendingPrice_) +
                                                         " coins; the balance is " + std::to_string(Balance()));
                    }
                    break;
                }
            }
            const std::string want = opts_.drive ? level_ : std::string();
            if (BattleManager* bm = NewGame(bmId_, want)) {
                bmId_ = bm->GetInstanceID();
                gameStartFrame_ = frame;
                gameTime_ = 0;
                RoadGame g;
                g.level = engine::SceneManager::GetActiveSceneName();
                g.tab = bm->Session()->tab;
                level_ = g.level;
                g.revived = nextRevived_;
                g.balanceBefore = balanceBefore_;
                if (!opts_.drive && Balance() < balanceBefore_) {
                    // A recorded run's purchase shows only in the balance.
                    pendingUnlock_ = "coins";
                    pendingPrice_ = balanceBefore_ - Balance();
                }
                if (!pendingUnlock_.empty()) {
                    g.unlockedBy = pendingUnlock_;
                    // The price itself when the road bought it: the balance also holds what other copies
                    // of the game sharing the data directory did meanwhile.
                    g.pricePaid = pendingUnlock_ != "coins" ? 0 : opts_.drive ? pendingPrice_ : balanceBefore_ - Balance();
                    engine::Trace::Write("road_unlock", {{"level", g.level}, {"by", g.unlockedBy}, {"price", pendingPrice_},
                                                         {"paid", g.pricePaid}, {"balanceBefore", balanceBefore_},
                                                         {"balanceAfter", Balance()}});
                }
                nextRevived_ = false;
                pendingUnlock_.clear();
                excluded_.clear();
                games_.push_back(std::move(g));
                lastTenth_ = -1;
                pauseStage_ = 0;
                pausedFor_ = 0;
                phase_ = Phase::InGame;
                phaseTime_ = 0;
                // From here on the player at the window chooses; the road only counts what they play.
                if (opts_.stayForPlayer) opts_.drive = false;
                break;
            }
            if (!opts_.drive) break;
            if (phase_ == Phase::WaitGame && pendingUnlock_ == "ad" && phaseTime_ > kAdGiveUpSeconds && MainScreenIdle()) {
                const SceneData* d = ConfigManager::GetSceneData(level_);
                if (!d || !d->unlocked) {
                    if (opts_.level == "random") {
                        SkipToAnotherLevel({{"level", level_}, {"why", "the unlock advertisement did not pay"}});
                    } else {
                        Fail(exitcode::kAdNotWatched, "level \"" + level_ + "\": the advertisement to unlock it was not watched to the end; the level stays locked");
                    }
                }
            }
            if (phase_ == Phase::WaitNext && !games_.empty() && games_.back().then == "revive" && !clicks_->busy() &&
                EndScreenUp() && !AdsUtils::request.isLoadingAds && !LevelSession::Current()->revive) {
                EndScreen* es = EndScreen::instance.get();
                if (!(es->reviveSet && es->reviveSet->activeInHierarchy())) {
                    // The revive was not paid (no advertisement to watch): the end screen is back without
                    // its offer, and the player retries.
                    engine::Trace::Write("road_then", {{"asked", "revive"}, {"did", "retry"}, {"why", "the revive was not paid"}});
                    games_.back().then = "retry";
                    nextRevived_ = false;
                    phase_ = Phase::WaitEndScreen;
                    phaseTime_ = 0;
                    break;
                }
            }
            if (phase_ == Phase::WaitNext && phaseTime_ > kNextGameGiveUpSeconds)
                Fail(exitcode::kUnfinished, "level \"" + level_ + "\": the next game did not open after \"" + games_.back().then + "\"");
            break;
        }
        case Phase::InGame: {
            gameTime_ += dt;
            if (BattleManager* again = NewGame(bmId_, std::string())) {
                // The level reopened without showing a result (the game restarts itself after some
                // failures): the same game goes on in the new scene.
                bmId_ = again->GetInstanceID();
                gameStartFrame_ = frame;
                gameTime_ = 0;
                engine::Trace::Write("road_reopened", {{"level", engine::SceneManager::GetActiveSceneName()}});
            }
            if (BattleManager::counts.pauseCount != pauseSeen_) {
                games_.back().pauses += BattleManager::counts.pauseCount - pauseSeen_;
                pauseSeen_ = BattleManager::counts.pauseCount;
            }
            if (BattleManager::counts.leftToSongsCount != leftSeen_) {
                leftSeen_ = BattleManager::counts.leftToSongsCount;
                OnGameLeft();
                break;
            }
            BattleManager* bm = BattleManager::instance.get();
            if (!bm || bm->GetInstanceID() != bmId_) break;
            if (opts_.drive && opts_.pauseAt >= 0) DrivePause(bm, dt);
            if (bm->GameOnProgress() && bm->totalDuration > 0) {
                int tenth = static_cast<int>(std::floor(bm->curPercentDuration / 10.0));
                if (tenth != lastTenth_) {
                    lastTenth_ = tenth;
                    std::cerr << "cadencerun: " << OneLine(level_) << " game " << games_.size() << ": " << bm->curPercentDuration << "% score "
                              << bm->score << " stamina " << bm->curStamina << " rewards " << bm->curRewardEaten << "\n";
                }
            }
            if (BattleManager::counts.resultShownCount == shownCount_) break;
            shownCount_ = BattleManager::counts.resultShownCount;
    pauseSeen_ = BattleManager::counts.pauseCount;
    leftSeen_ = BattleManager::counts.leftToSongsCount;
            RoadGame& g = games_.back();
            g.win = bm->myGameState != GameState::Lose;
            g.score = bm->score;
            g.stars = bm->stars;
            g.currencyReward = BattleManager::results.currencyReward;
            g.percentComplete = BattleManager::results.percentComplete;
            g.frames = frame - gameStartFrame_;
            g.time = opts_.fixedFrames ? static_cast<double>(g.frames) / opts_.fps : gameTime_;
            g.timer = bm->timer;
            phase_ = Phase::WaitEndScreen;
            phaseTime_ = 0;
            [[fallthrough]];
        }
        case Phase::WaitEndScreen: OnEndScreen(frame); break;
        case Phase::WaitHomeLast:
            if (MainScreenIdle() && MainScreen::EntryButton(level_)) {
                done_ = true;
                phase_ = Phase::Done;
            }
            break;
        case Phase::Done: break;
    }
}

}  // namespace cadence
