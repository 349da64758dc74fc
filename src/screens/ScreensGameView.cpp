#include "screens/ScreensGameView.h"

#include "data/SceneCfg.h"
#include "screens/BattleScreen.h"
#include "screens/EndScreen.h"
#include "screens/FirstRunGuide.h"
#include "screens/MainScreen.h"
#include "screens/PausePopup.h"
#include "screens/PopupMessage.h"
#include "screens/ScreenManager.h"

ScreensGameView& ScreensGameView::Get() {
    static ScreensGameView view;
    return view;
}

void ScreensGameView::SetLoading(bool loading) { MainScreen::SetLoading(loading); }

void ScreensGameView::ShowScreen(Screen screen) {
    // A game started again from within the game screen (the pause popup's restart) keeps the screen up.
    if (screen == Screen::Game && BattleScreen::instance && ScreenManager::instance().CurrentScreen() == GAME_SCREEN::BattleScreen)
        BattleScreen::instance->FreshHud();
    ScreenManager::setScreen(static_cast<GAME_SCREEN>(screen), false);
}

void ScreensGameView::SetLoadingObj(bool on) {
    if (BattleScreen::instance) BattleScreen::instance->SetLoadingObj(on);
    // The level is ready: its game begins.
    if (!on && BattleScreen::instance) FirstRunGuide::OnGameStarting(BattleScreen::instance->gameObject());
}
void ScreensGameView::SetActiveStartLabel(bool on) {
    if (BattleScreen::instance) BattleScreen::instance->SetActiveStartLabel(on);
}
void ScreensGameView::SetStartLabel(const std::string& text) {
    if (BattleScreen::instance) BattleScreen::instance->SetStartLabel(text);
}
void ScreensGameView::UpdateTimer(int percent) {
    if (BattleScreen::instance) BattleScreen::instance->UpdateTimer(static_cast<float>(percent));
}
void ScreensGameView::SetScoreLabel(int score) {
    if (BattleScreen::instance) BattleScreen::instance->SetSCoreLabel(score);
    if (score > 0) FirstRunGuide::OnReward();
}
void ScreensGameView::UpdateStamina(int stamina) {
    if (BattleScreen::instance) {
        if (stamina < BattleScreen::instance->lastStamina) FirstRunGuide::OnStaminaLost();
        BattleScreen::instance->UpdateStamina(stamina);
    }
}
void ScreensGameView::SetCombo(int mark) {
    if (BattleScreen::instance) BattleScreen::instance->SetCombo(mark);
}
void ScreensGameView::SetStreakLabel(int streak) {
    if (BattleScreen::instance) BattleScreen::instance->SetLabel(streak);
}

void ScreensGameView::ShowPausePopup(bool show) {
    if (show) PausePopup::Create();
    else PausePopup::DestroyPopup();
}

void ScreensGameView::SetUnlockedScenes(const std::vector<SceneCfg*>& scenes) {
    // The old list goes first, so an empty argument leaves no suggestions. Null entries are
    // skipped and the others copied by value into the list.
    EndScreen::lstUnlockedScene.clear();
    for (const SceneCfg* c : scenes)
        if (c) EndScreen::lstUnlockedScene.push_back(*c);
}

bool ScreensGameView::ShowNetworkMessage(const std::string& text, float seconds, bool isNetworkError) {
    // True means that a popup was made.
    return PopupNetworkError::CreateMessage(text, seconds, isNetworkError) != nullptr;
}

void ScreensGameView::ShowContentFault(const std::string& text) { PopupNetworkError::CreateContentFault(text); }
