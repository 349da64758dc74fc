#include "screens/BattleScreen.h"

#include "gameplay/BattleManager.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Screen.h"
#include "platform/Trace.h"
#include "platform/Visuals.h"
#include "platform/ui/UIRoot.h"
#include "services/GameInitialManager.h"
#include "screens/FirstRunGuide.h"
#include "screens/SpriteQuality.h"
#include "song/MusicVisualManager.h"
#include "song/MusicVisualPulse.h"
#include "track/Spawner.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace {

bool ReplaceAll(std::string& s, char from, char to) {
    bool any = false;
    for (char& c : s)
        if (c == from) {
            c = to;
            any = true;
        }
    return any;
}

// The game this display shows, if one is being played.
BattleManager* Controller() { return BattleManager::instance.get(); }

}  // namespace

void BattleScreen::OnActive() {
    // Published before the set-up calls, so code they reach can already find this screen.
    instance = engine::Ref<BattleScreen>(this);
    OnInit();
    BaseFirstTimeStep();
}

void BattleScreen::OnInit() {
    FreshHud();
    // The centre and action-zone dots and the beat strip are developer marks: a player sees none of them.
    const bool dev = GameInitialManager::developerToolsOn;
    for (auto* mark : {spriteGetCenter.get(), spriteActionZone.get()})
        if (mark) mark->SetEnabled(dev);
    if (myMusicVisualManager) {
        engine::GameObject* strip = myMusicVisualManager->gameObject();
        engine::UIPanel* panel = strip->GetComponent<engine::UIPanel>();
        if (!panel) panel = strip->AddComponent<engine::UIPanel>();
        panel->alpha = dev ? 1.0f : 0.0f;
    }
    SetLoadingObj(true);
    DisableComboObj();
    if (timerLabel) timerLabel->gameObject()->SetActive(BattleManager::flags.displayTimer);
    SetActiveStartLabel(false);
    if (myMusicVisualManager) myMusicVisualManager->OnInit();
}

void BattleScreen::SetLoadingObj(bool enable) {
    if (loadingObj) loadingObj->SetActive(enable);
    if (engine::Trace::enabled()) engine::Trace::Write("loading_indicator", {{"shown", enable}});
}

void BattleScreen::DisableComboObj() {
    for (auto& q : lstSpriteQuality)
        if (q) q->SetActivate(false);
    // -1 means no quality sprite is showing, which leaves Update nothing to hide.
    curObjActive = -1;
    if (comboLbl) comboLbl->gameObject()->SetActive(false);
    comboLabelActive = false;
}

void BattleScreen::SetActiveStartLabel(bool active) {
    if (startLabel) startLabel->gameObject()->SetActive(active);
}

void BattleScreen::SetStartLabel(const std::string& s) {
    if (startLabel) startLabel->SetText(s);
    if (engine::Trace::enabled()) engine::Trace::Write("start_label", {{"text", s}});
}

void BattleScreen::SetSCoreLabel(int score) {
    if (scoreLabel) scoreLabel->SetText(std::to_string(score));
    lastGain_ = score - shownScore_;
    shownScore_ = score;
}

void BattleScreen::UpdateTimer(float timer) {
    // The plain number form: 42 -> "42", 42.5 -> "42.5".
    char buf[32];
    // Seven significant digits: 33.333333 becomes "33.33333".
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(timer));
    if (timerLabel) timerLabel->SetText(std::string(buf) + "%");
}

// Leaves the battery pictures alone; Update moves them towards this value.
void BattleScreen::UpdateStamina(int value) { lastStamina = value; }

// The previous sprite is hidden first, so one shows at a time. A bad index or empty entry leaves
// none showing. Each call restarts the display time.
void BattleScreen::SetCombo(int index) {
    disableTimer = engine::Time::time + timeToDisable;
    if (curObjActive >= 0 && curObjActive < static_cast<int>(lstSpriteQuality.size()) && lstSpriteQuality[curObjActive])
        lstSpriteQuality[curObjActive]->SetActivate(false);
    if (index < 0 || index >= static_cast<int>(lstSpriteQuality.size()) || !lstSpriteQuality[index]) {
        engine::Debug::LogError("BattleScreen: no quality sprite " + std::to_string(index));
        curObjActive = -1;
        return;
    }
    curObjActive = index;
    lstSpriteQuality[index]->SetActivate(true);
}

void BattleScreen::SetLabel(int starNumber) {
    disableComboLabelTimer = engine::Time::time + timeToDisable;
    comboLabelActive = true;
    if (comboLbl) {
        // Shown at full strength on each change, then fading (StepFeedback) until it expires.
        comboLbl->SetText("COMBO X " + std::to_string(starNumber));
        comboLbl->SetAlpha(1);
        comboLbl->gameObject()->SetActive(true);
    }
}

int BattleScreen::RateTake(float sidewaysOffset) {
    const float d = std::fabs(sidewaysOffset);
    if (d < 0.12f) return 3;
    if (d < 0.3f) return 2;
    return 1;
}

bool BattleScreen::WorldToVirtual(const engine::Vector3& worldPos, engine::Vector2& out) {
    const engine::Camera* cam = engine::Camera::main();
    engine::Vector2 n;
    // As the renderer draws the world: over the whole window, by the camera's own picture rule.
    if (!cam || !cam->WorldToViewport(worldPos, engine::Screen::windowAspect(), n)) return false;
    // Window pixels, then the interface's own (it may be a column inside the window), then its units.
    const engine::Vector2 px{(n.x * 0.5f + 0.5f) * float(engine::Screen::windowWidth()) - float(engine::Screen::interfaceX()),
                             (n.y * 0.5f + 0.5f) * float(engine::Screen::windowHeight()) - float(engine::Screen::interfaceY())};
    out = engine::UIRoot::ScreenToVirtual(px);
    return true;
}

void BattleScreen::ShowRewardTaken(const engine::Vector3& worldPos, int rating) {
    if (rating >= 1 && rating < static_cast<int>(lstSpriteQuality.size())) SetCombo(rating);
    if (scorePops.empty() || lastGain_ <= 0) return;
    engine::Vector2 at;
    if (!WorldToVirtual(worldPos, at)) return;
    pops_.resize(scorePops.size());
    const size_t i = nextPop_++ % scorePops.size();
    engine::UILabel* l = scorePops[i].get();
    if (!l) return;
    l->SetText("+" + std::to_string(lastGain_));
    l->SetAlpha(1);
    l->gameObject()->SetActive(true);
    pops_[i] = {0, at};
    l->transform()->SetLocalPosition({at.x, at.y, 0});
}

void BattleScreen::FlashCell(size_t cell, bool gain) {
    cellFlash_.resize(BatteryList.size(), 0);
    cellGain_.resize(BatteryList.size(), false);
    if (cell >= cellFlash_.size()) return;
    cellFlash_[cell] = kFlashSeconds;
    cellGain_[cell] = gain;
}

void BattleScreen::StepFeedback(float now, float dt) {
    // The combo label fades over the second it is shown, after a pop as it changes.
    if (comboLabelActive && comboLbl) {
        const float left = disableComboLabelTimer - now, since = timeToDisable - left;
        // A first game's hint stands where the label does and says more: the label waits under it.
        const FirstRunGuide* guide = FirstRunGuide::Current();
        const bool hinting = guide && guide->hint && guide->hint->activeInHierarchy();
        comboLbl->SetAlpha(hinting ? 0.0f : std::clamp(left / (timeToDisable * 0.6f), 0.0f, 1.0f));
        const float pop = 1 + 0.25f * std::max(0.0f, 1 - since / 0.15f);
        comboLbl->transform()->SetLocalScale({pop, pop, 1});
    }
    // Score pop-ups rise and fade.
    for (size_t i = 0; i < pops_.size() && i < scorePops.size(); ++i) {
        Pop& p = pops_[i];
        engine::UILabel* l = scorePops[i].get();
        if (p.age < 0 || !l) continue;
        p.age += dt;
        const float k = std::min(p.age / kPopSeconds, 1.0f);
        l->transform()->SetLocalPosition({p.from.x, p.from.y + kPopRise * (1 - (1 - k) * (1 - k)), 0});
        l->SetAlpha(k < 0.5f ? 1 : 1 - (k - 0.5f) * 2);
        if (k >= 1) {
            p.age = -1;
            l->gameObject()->SetActive(false);
        }
    }
    // A battery cell flashes as it steps: bright green for a gain, red for a loss.
    for (size_t i = 0; i < cellFlash_.size() && i < BatteryList.size(); ++i) {
        engine::UISprite* cell = BatteryList[i].get();
        if (!cell) continue;
        cellFlash_[i] = std::max(0.0f, cellFlash_[i] - dt);
        const float k = cellFlash_[i] / kFlashSeconds;
        const engine::Color tint = cellGain_[i] ? engine::Color{1.5f, 1.9f, 1.5f, 1} : engine::Color{2.4f, 0.6f, 0.6f, 1};
        cell->color = {1 + (tint.r - 1) * k, 1 + (tint.g - 1) * k, 1 + (tint.b - 1) * k, cell->color.a};
    }
    BattleManager* bm = Controller();
    // "Get ready" while the runner waits for the song's first bars, "Go!" as it sets off.
    if (readyLabel) {
        // The first game's card says more than "Get ready" and stands where it would.
        const FirstRunGuide* guide = FirstRunGuide::Current();
        const bool countdown = (startLabel && startLabel->gameObject()->activeSelf()) ||
                               (guide && guide->card && guide->card->activeInHierarchy());
        const bool waiting = bm && bm->myGameState == GameState::Started && bm->timer < 0;
        if (waiting) waitedForSong_ = true;
        if (!waiting && waitedForSong_ && bm && bm->myGameState == GameState::Started) {
            waitedForSong_ = false;
            goShownUntil_ = now + 0.6f;
        }
        const bool go = !waiting && now < goShownUntil_;
        if (waiting) readyLabel->SetText("Get ready");
        else if (go) readyLabel->SetText("Go!");
        readyLabel->gameObject()->SetActive(!countdown && (waiting || go));
    }
    // The HUD swells on each beat of the course, at the game clock (still while paused).
    float light = 0;
    if (bm && bm->myGameState != GameState::Prepare)
        if (Spawner* course = bm->Course()) light = PulseAt(course->lstBeatInfo, bm->timer).light;
    const float swell = 1 + kBeatSwell * light;
    for (auto& t : beatPulsed)
        if (t) t->SetLocalScale({swell, swell, 1});
}

void BattleScreen::OnChangeActionZoneState(bool enable) {
    if (spriteActionZone) spriteActionZone->color = enable ? engine::Color{0, 1, 0, 1} : engine::Color{1, 0, 0, 1};
}

void BattleScreen::OnChangeCenterState(bool enable) {
    if (spriteGetCenter) spriteGetCenter->color = enable ? engine::Color{0, 1, 0, 1} : engine::Color{1, 0, 0, 1};
}

// A battery cell's level is a digit in its sprite name. The return after the first match keeps a
// raised digit from being raised again: "cell_2" becomes "cell_3", not "cell_5". At 5 there is
// nothing higher and the result is false.
bool BattleScreen::RaiseCellName(std::string& name) {
    for (char d : {'1', '2', '3', '4'})
        if (name.find(d) != std::string::npos) return ReplaceAll(name, d, static_cast<char>(d + 1));
    return false;
}

bool BattleScreen::LowerCellName(std::string& name) {
    if (name.find('1') != std::string::npos) ReplaceAll(name, '5', '4');
    // Going upwards through the digits and returning at the first match lowers a name by one
    // level, as from "cell_5" to "cell_4".
    for (char d : {'2', '3', '4', '5'})
        if (name.find(d) != std::string::npos) return ReplaceAll(name, d, static_cast<char>(d - 1));
    return false;
}

void BattleScreen::FreshHud() {
    UpdateTimer(0);
    SetSCoreLabel(0);
    DisableComboObj();
    for (auto& l : scorePops)
        if (l) l->gameObject()->SetActive(false);
    pops_.assign(scorePops.size(), Pop{});
    waitedForSong_ = false;
    goShownUntil_ = -1;
}

void BattleScreen::Update() {
    float now = engine::Time::time;
    StepFeedback(now, engine::Time::deltaTime);
    if (curObjActive >= 0 && now >= disableTimer) {
        if (curObjActive < static_cast<int>(lstSpriteQuality.size()) && lstSpriteQuality[curObjActive])
            lstSpriteQuality[curObjActive]->SetActivate(false);
        curObjActive = -1;
    }
    if (comboLabelActive && now >= disableComboLabelTimer) {
        if (comboLbl) comboLbl->gameObject()->SetActive(false);
        comboLabelActive = false;
    }
    staminaBarUpdateTimer += engine::Time::deltaTime;
    if (!(staminaBarUpdateTimer > staminaBarUpdateDelay)) return;
    staminaBarUpdateTimer = 0;
    auto cellAt = [this](float steps) -> engine::UISprite* {
        int i = static_cast<int>(std::floor(steps * 0.25f));
        if (i < 0 || i >= static_cast<int>(BatteryList.size())) return nullptr;
        return BatteryList[static_cast<size_t>(i)].get();
    };
    if (fillStaminaBar * 0.5f < static_cast<float>(lastStamina)) {
        engine::UISprite* cell = cellAt(fillStaminaBar);
        const size_t index = static_cast<size_t>(std::floor(fillStaminaBar * 0.25f));
        if (cell && RaiseCellName(cell->spriteName)) {
            fillStaminaBar += 1;
            FlashCell(index, true);
        }
    } else if (lastStamina >= 0 && fillStaminaBar * 0.5f > static_cast<float>(lastStamina)) {
        if (fillStaminaBar > 0) fillStaminaBar -= 1;
        if (engine::UISprite* cell = cellAt(fillStaminaBar)) {
            LowerCellName(cell->spriteName);
            FlashCell(static_cast<size_t>(std::floor(fillStaminaBar * 0.25f)), false);
        }
    }
}

void BattleScreen::OnClickPause() {
    if (BattleManager* bm = Controller()) bm->PauseGame("button");
}

void BattleScreen::DeclareFields(engine::FieldList<BattleScreen>& f) {
    f("spriteGetCenter", &BattleScreen::spriteGetCenter)("spriteActionZone", &BattleScreen::spriteActionZone)(
        "loadingObj", &BattleScreen::loadingObj)("startLabel", &BattleScreen::startLabel)("timerLabel", &BattleScreen::timerLabel)(
        "scoreLabel", &BattleScreen::scoreLabel)("myMusicVisualManager", &BattleScreen::myMusicVisualManager)(
        "lstSpriteQuality", &BattleScreen::lstSpriteQuality)("comboLbl", &BattleScreen::comboLbl)(
        "BatteryList", &BattleScreen::BatteryList)("staminaBarUpdateDelay", &BattleScreen::staminaBarUpdateDelay)(
        "pauseBtn", &BattleScreen::pauseBtn)("scorePops", &BattleScreen::scorePops)("readyLabel", &BattleScreen::readyLabel)(
        "beatPulsed", &BattleScreen::beatPulsed);
    f.Method("OnClickPause", &BattleScreen::OnClickPause);
}

CADENCE_COMPONENT(BattleScreen);
