#pragma once
// Switches between the full screens so that exactly one is active, creates each from its template on
// first use and keeps it cached, and keeps a back stack of screens left (never the home screen).
#include "platform/GameObject.h"
#include "screens/GameScreen.h"

#include <map>
#include <memory>
#include <vector>

class GadgetPanelTop;

class ScreenManager {
public:
    static inline GAME_SCREEN defaultScreen = GAME_SCREEN::MainScreen;

    // The one manager of the run, made on first use and never replaced.
    static ScreenManager& instance();

    std::vector<GAME_SCREEN> mScreenStack;               // back stack, top = back()
    std::unique_ptr<std::vector<RectItem>> ListRect;      // null until a screen resets it
    std::map<GAME_SCREEN, engine::Ref<GameScreen>> SCREENS;
    engine::Ref<engine::Transform> ScreenContainer;
    engine::Ref<GadgetPanelTop> gadgetPanelTop;
    int mGadgetsMask = 0;

    GAME_SCREEN CurrentScreen() const { return _currentScreen; }
    void SetCurrentScreen(GAME_SCREEN s) { _currentScreen = s; }

    // ---- class-wide entry points (act on instance()) ----
    static void setScreen(GAME_SCREEN screen, bool hardfork = false);
    static void goBack();
    static GameScreen* getScreen(GAME_SCREEN screen);
    static GameScreen* GetCurrentScreen();
    static void PopLastScreen(GAME_SCREEN scr);
    static void ShowGadgets(int gadgetsMask, bool saveMask);
    static void BackLastGadgetsMask();

    // ---- instance operations ----
    void Init();
    void SetScreen(GAME_SCREEN screen, bool hardfork);
    void GoBack();
    GameScreen* GetScreen(GAME_SCREEN screen, bool isForceLoad);
    GameScreen* LoadScreen(GAME_SCREEN screenName);
    GAME_SCREEN LastScreen() const;
    GAME_SCREEN GetScreenComeBack() const;
    void Reset();
    void ClearBackStack();
    void Clear();

    // Forgets everything (tests; the next instance() starts fresh).
    static void ResetForTest();

private:
    void setScreenInternal(GAME_SCREEN screen);
    GAME_SCREEN _currentScreen = GAME_SCREEN::NONE;
};
