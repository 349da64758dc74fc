#pragma once
// What the game shows, as the game asks for it: the controller and the song loader tell the view what to
// show (the screen, the score, the results, a network message). The screens implement it and the app
// installs theirs at start-up, so nothing below the screens includes one. Without an installed view
// nothing is shown. Which level is played is not the view's: it comes down in the level's session.
#include <string>
#include <vector>

struct SceneCfg;

class GameView {
public:
    enum class Screen { Main = 1, Game = 2, End = 3 };

    virtual ~GameView() = default;

    // The installed view; one that shows nothing while none is installed.
    static GameView& Current();
    // Installs `view` (nullptr: the one that shows nothing); the caller keeps it alive while installed.
    static void Install(GameView* view);

    // The main screen's loading state.
    virtual void SetLoading(bool) {}

    virtual void ShowScreen(Screen) {}

    // The game screen.
    virtual void SetLoadingObj(bool) {}
    virtual void SetActiveStartLabel(bool) {}
    virtual void SetStartLabel(const std::string&) {}
    virtual void UpdateTimer(int) {}
    virtual void SetScoreLabel(int) {}
    virtual void UpdateStamina(int) {}
    virtual void SetCombo(int) {}
    virtual void SetStreakLabel(int) {}

    // The "Paused" popup over a paused game: shown, or closed.
    virtual void ShowPausePopup(bool) {}

    // The end screen's suggestions.
    virtual void SetUnlockedScenes(const std::vector<SceneCfg*>&) {}

    // A network error message; false when there is nowhere to show it.
    virtual bool ShowNetworkMessage(const std::string&, float, bool) { return false; }
    // The level's content is unusable: a popup with the text whose OK returns to the song list.
    virtual void ShowContentFault(const std::string&) {}
};
