/*
 * Passes the game controller's requests on to the screens, the popups, the song loader, the music
 * visual and the analytics, so that callers need none of those headers. It keeps no state: the
 * level's name and id live in MainScreen, the unlocked list in EndScreen. Calls that need a live
 * object test its instance first and do nothing without one; nothing is queued, so a label set
 * before its screen exists has to be set again.
 */
#include "gameplay/GameLinks.h"

#include "data/SceneCfg.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "screens/BattleScreen.h"
#include "screens/EndScreen.h"
#include "screens/MainScreen.h"
#include "screens/PopupMessage.h"
#include "screens/ScreenManager.h"
#include "services/AnalyticService.h"
#include "song/MusicVisualManager.h"
#include "song/PlaybackManager.h"

namespace gamelinks {

// The reference is to the live static string, so a later SetCurSceneName shows through it; copy it
// to keep the old name.
const std::string& CurSceneName() { return MainScreen::curSceneName; }
void SetCurSceneName(const std::string& name) { MainScreen::curSceneName = name; }
int CurSceneID() { return MainScreen::curSceneID; }
void MainScreenSetLoading(bool loading) { MainScreen::SetLoading(loading); }
void MainScreenInitIfFirstTime() {
    if (MainScreen::instance && MainScreen::isFirstTime) MainScreen::instance->OnInit();
}

// The cast checks nothing, so the number has to be a GAME_SCREEN value.
void SetScreen(int screen) { ScreenManager::setScreen(static_cast<GAME_SCREEN>(screen), false); }

void SetLoadingObj(bool on) {
    if (BattleScreen::instance) BattleScreen::instance->SetLoadingObj(on);
}
void SetActiveStartLabel(bool on) {
    if (BattleScreen::instance) BattleScreen::instance->SetActiveStartLabel(on);
}
void SetStartLabel(const std::string& text) {
    if (BattleScreen::instance) BattleScreen::instance->SetStartLabel(text);
}
void UpdateTimer(int percent) {
    if (BattleScreen::instance) BattleScreen::instance->UpdateTimer(static_cast<float>(percent));
}
void SetScoreLabel(int score) {
    if (BattleScreen::instance) BattleScreen::instance->SetSCoreLabel(score);
}
void UpdateStamina(int stamina) {
    if (BattleScreen::instance) BattleScreen::instance->UpdateStamina(stamina);
}
void SetCombo(int mark) {
    if (BattleScreen::instance) BattleScreen::instance->SetCombo(mark);
}
void SetStreakLabel(int streak) {
    if (BattleScreen::instance) BattleScreen::instance->SetLabel(streak);
}

// Replaces the previous list and stores copies, so the end screen does not depend on the caller's
// pointers; null entries are skipped.
void SetUnlockedScenes(const std::vector<SceneCfg*>& scenes) {
    EndScreen::lstUnlockedScene.clear();
    for (const SceneCfg* c : scenes)
        if (c) EndScreen::lstUnlockedScene.push_back(*c);
}

bool ShowNetworkMessage(const std::string& text, float seconds, bool isNetworkError) {
    return PopupNetworkError::CreateMessage(text, seconds, isNetworkError) != nullptr;
}

void ShowContentFault(const std::string& text) { PopupNetworkError::CreateContentFault(text); }

bool ReportEmptyCourse() {
    PlaybackManager* pm = PlaybackManager::instance.get();
    if (!pm) return false;
    pm->OnContentFault("the chart at " + pm->strUrl + " lays no obstacle and no reward");
    return true;
}

void InitMusicVisual(float beatDuration, float secondsLeft, bool full) {
    if (MusicVisualManager::instance) MusicVisualManager::instance->InitMusicVisual(beatDuration, secondsLeft, full);
}

void LogGameEvent(const std::string& name, const nlohmann::ordered_json& params) {
    AnalyticParams p;
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it->is_string()) p.emplace_back(it.key(), it->get<std::string>());
        else if (it->is_boolean()) p.emplace_back(it.key(), it->get<bool>());
        else if (it->is_number_integer()) p.emplace_back(it.key(), static_cast<int32_t>(it->get<long long>()));
        else p.emplace_back(it.key(), it->get<double>());
    }
    if (AnalyticService* a = AnalyticService::instance()) a->LogEvent(name, p, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    engine::Trace::Write("analytics_game_event", {{"name", name}, {"params", params}});
}

}  // namespace gamelinks
