#include "screens/BattleScreen.h"

#include "gameplay/BattleManager.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "services/GameInitialManager.h"
#include "screens/SpriteQuality.h"
#include "song/MusicVisualManager.h"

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

}  // namespace

void BattleScreen::OnActive() {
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
}

void BattleScreen::UpdateTimer(float timer) {
    // The plain number form: 42 -> "42", 42.5 -> "42.5".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(timer));
    if (timerLabel) timerLabel->SetText(std::string(buf) + "%");
}

void BattleScreen::UpdateStamina(int value) { lastStamina = value; }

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
        comboLbl->SetText("COMBO X " + std::to_string(starNumber));
        comboLbl->gameObject()->SetActive(true);
    }
}

void BattleScreen::OnChangeActionZoneState(bool enable) {
    if (spriteActionZone) spriteActionZone->color = enable ? engine::Color{0, 1, 0, 1} : engine::Color{1, 0, 0, 1};
}

void BattleScreen::OnChangeCenterState(bool enable) {
    if (spriteGetCenter) spriteGetCenter->color = enable ? engine::Color{0, 1, 0, 1} : engine::Color{1, 0, 0, 1};
}

bool BattleScreen::RaiseCellName(std::string& name) {
    for (char d : {'1', '2', '3', '4'})
        if (name.find(d) != std::string::npos) return ReplaceAll(name, d, static_cast<char>(d + 1));
    return false;
}

bool BattleScreen::LowerCellName(std::string& name) {
    if (name.find('1') != std::string::npos) ReplaceAll(name, '5', '4');
    for (char d : {'2', '3', '4', '5'})
        if (name.find(d) != std::string::npos) return ReplaceAll(name, d, static_cast<char>(d - 1));
    return false;
}

void BattleScreen::FreshHud() {
    UpdateTimer(0);
    SetSCoreLabel(0);
    DisableComboObj();
}

void BattleScreen::Update() {
    float now = engine::Time::time;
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
        if (cell && RaiseCellName(cell->spriteName)) fillStaminaBar += 1;
    } else if (lastStamina >= 0 && fillStaminaBar * 0.5f > static_cast<float>(lastStamina)) {
        if (fillStaminaBar > 0) fillStaminaBar -= 1;
        if (engine::UISprite* cell = cellAt(fillStaminaBar)) LowerCellName(cell->spriteName);
    }
}

void BattleScreen::OnClickPause() {
    if (BattleManager* bm = BattleManager::instance.get()) bm->PauseGame("button");
}

void BattleScreen::DeclareFields(engine::FieldList<BattleScreen>& f) {
    f("spriteGetCenter", &BattleScreen::spriteGetCenter)("spriteActionZone", &BattleScreen::spriteActionZone)(
        "loadingObj", &BattleScreen::loadingObj)("startLabel", &BattleScreen::startLabel)("timerLabel", &BattleScreen::timerLabel)(
        "scoreLabel", &BattleScreen::scoreLabel)("myMusicVisualManager", &BattleScreen::myMusicVisualManager)(
        "lstSpriteQuality", &BattleScreen::lstSpriteQuality)("comboLbl", &BattleScreen::comboLbl)(
        "BatteryList", &BattleScreen::BatteryList)("staminaBarUpdateDelay", &BattleScreen::staminaBarUpdateDelay)(
        "pauseBtn", &BattleScreen::pauseBtn);
    f.Method("OnClickPause", &BattleScreen::OnClickPause);
}

CADENCE_COMPONENT(BattleScreen);
