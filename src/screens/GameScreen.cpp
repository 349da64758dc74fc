/*
 * Gives the screens their shared behaviour: one-time setup on first activation, and the back key.
 * Update turns an Escape press into OnAndroidBackBtnTouch, which calls OnComeBack unless a popup
 * menu is showing; by default that goes back through the screen manager, and a screen can override
 * it.
 */
#include "screens/GameScreen.h"

#include "platform/Input.h"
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
    // The action fires on the frame after the press in which the key is still held, as on the phone.
    if (!startEscape) {
        if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) startEscape = true;
        return;
    }
    if (engine::Input::GetKey(engine::KeyCode::Escape)) {
        startEscape = false;
        OnAndroidBackBtnTouch();
    }
}

void GameScreen::OnAndroidBackBtnTouch() {
    if (!PopupManager::IsPopupMenuShowingNow()) OnComeBack();
}
