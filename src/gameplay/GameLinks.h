#pragma once
// The game controller's calls into the screens and services, gathered in one place.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct SceneCfg;

namespace gamelinks {

// MainScreen
const std::string& CurSceneName();
void SetCurSceneName(const std::string& name);
int CurSceneID();
void MainScreenSetLoading(bool loading);
void MainScreenInitIfFirstTime();

// ScreenManager (1 = main screen, 2 = game screen, 3 = end screen)
void SetScreen(int screen);

// BattleScreen
void SetLoadingObj(bool on);
void SetActiveStartLabel(bool on);
void SetStartLabel(const std::string& text);
void UpdateTimer(int percent);
void SetScoreLabel(int score);
void UpdateStamina(int stamina);
void SetCombo(int mark);
void SetStreakLabel(int streak);

// EndScreen
void SetUnlockedScenes(const std::vector<SceneCfg*>& scenes);

// PopupNetworkError; false when there is no popup root to show it on
bool ShowNetworkMessage(const std::string& text, float seconds, bool isNetworkError);

// The level's content is unusable: a popup with the text whose OK returns to the song list.
void ShowContentFault(const std::string& text);
// PlaybackManager: the course laid from the level's chart is empty; false when no loader is there to say so.
bool ReportEmptyCourse();

// MusicVisualManager
void InitMusicVisual(float beatDuration, float secondsLeft, bool full);

// AnalyticService, to every module but AppsFlyer
void LogGameEvent(const std::string& name, const nlohmann::ordered_json& params);

}  // namespace gamelinks
