#pragma once
// The game view as the screens show it: the screen manager switches screens, the game screen shows the score and stamina, the end screen the suggestions, and
// the popup root the network message. The app installs it at start-up.
#include "view/GameView.h"

class ScreensGameView final : public GameView {
public:
    static ScreensGameView& Get();

    void SetLoading(bool loading) override;
    void ShowScreen(Screen screen) override;
    void SetLoadingObj(bool on) override;
    void SetActiveStartLabel(bool on) override;
    void SetStartLabel(const std::string& text) override;
    void UpdateTimer(int percent) override;
    void SetScoreLabel(int score) override;
    void UpdateStamina(int stamina) override;
    void SetCombo(int mark) override;
    void SetStreakLabel(int streak) override;
    void ShowPausePopup(bool show) override;
    void SetUnlockedScenes(const std::vector<SceneCfg*>& scenes) override;
    bool ShowNetworkMessage(const std::string& text, float seconds, bool isNetworkError) override;
    void ShowContentFault(const std::string& text) override;
};
