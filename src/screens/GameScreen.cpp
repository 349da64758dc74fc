#include "screens/GameScreen.h"

#include "screens/PopupManager.h"
#include "screens/ScreenManager.h"

const char* GameScreenName(GAME_SCREEN screen) {
    switch (screen) {
        case GAME_SCREEN::MainScreen: return "MainScreen";
        case GAME_SCREEN::BattleScreen: return "BattleScreen";
        case GAME_SCREEN::EndScreen: return "EndScreen";
        default: return "NONE";
    }
}

void GameScreen::OnActive() { BaseFirstTimeStep(); }

void GameScreen::BaseFirstTimeStep() {
    if (!isFirstTimeInitialized) {
        // Set before the call, so an activation from inside firstTimeInit doesn't run it again.
        isFirstTimeInitialized = true;
        firstTimeInit();
    }
}

void GameScreen::RemoveAllRectCollider() { ScreenManager::instance().ListRect = std::make_unique<std::vector<RectItem>>(); }

void GameScreen::OnComeBack() { ScreenManager::goBack(); }

void GameScreen::Update() {
    if (backKey.Step()) OnAndroidBackBtnTouch();
}

void GameScreen::OnAndroidBackBtnTouch() {
    if (!PopupManager::IsPopupMenuShowingNow()) OnComeBack();
}
