#pragma once
// The home screen: the song list (one entry per catalogue level) and the currency bar. A level chosen on
// it is handed down as the level's session.
#include "data/SceneCfg.h"
#include "level/NoteTab.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"
#include "platform/ui/UIGrid.h"
#include "screens/GameScreen.h"

#include <string>
#include <unordered_map>
#include <vector>

class TopBar;
class SceneBtn;
class SongPreview;

class MainScreen : public GameScreen {
public:
    engine::Ref<TopBar> myTopbar;
    SceneCfg curLoadSceneCfg;
    bool hasCurLoadSceneCfg = false;  // curLoadSceneCfg holds a level (nothing sets it as shipped)
    engine::Ref<engine::GameObject> sceneBtnTemplate;
    // The list's run-wide flags, kept across scene loads (class-wide).
    struct LevelChoice {
        bool isFirstTime = true;      // the list is built once the catalogue is loaded
        bool isLoadingScene = false;  // a level is loading: the list takes no second pick
        std::string picked;           // the card last tapped (its preview plays), "" for none
    };
    static LevelChoice choice;
    static inline engine::Ref<MainScreen> instance;
    engine::Ref<engine::Transform> uiGridTransform;
    engine::Ref<engine::UIGrid> uiGrid;

    void OnActive() override;
    void OnComeBack() override;
    void OnInit();
    // Builds the list the first time, once the catalogue has been read (the catalogue's owner asks).
    static void InitIfFirstTime();
    static void SetLoading(bool loading);
    void DestroyOldScenesBtn();
    void InstallScenesBtn();
    void OnUpdateCurrency();
    void TweenCurrency(int fromValue, int toValue, SceneBtn* sceneBtn);
    static void UnlockScene(const std::string& sceneName);
    static void OnCompleteUnlockSong();
    // Hands the level down as the session to play and loads its scene.
    static void ClickBtnPlay(const SceneCfg& sceneCfg);
    void OnClickBtnPlayRandom();
    // "Add song…": the file browser of the player's songs on this machine.
    void OnClickAddSong();
    void OnFinishTween();
    engine::Routine WaitLoadScene();

    // The button a player would press on a level's entry: its visible group (play, buy or watch an ad);
    // null when the list has no entry for the level. For drivers that play through the interface.
    static engine::GameObject* EntryButton(const std::string& sceneName);
    // The card of a level while the list shows one, else null.
    static SceneBtn* Card(const std::string& sceneName);

    // The difficulty the player chose for a level (kept with the settings; Easy until one is chosen).
    static NoteTab ChosenTab(const std::string& sceneName);
    static void SetChosenTab(const std::string& sceneName, NoteTab tab);
    // A level's records on one difficulty.
    struct Record {
        int stars = 0;
        int best = 0;
    };
    static Record RecordOf(const std::string& sceneName, NoteTab tab);
    // Picks a card: it is marked and its song's preview plays from the middle.
    void Pick(const std::string& sceneName);
    // Takes an imported song off the list and out of the player's library (after the yes of its popup).
    static bool RemoveOwnSong(const std::string& sceneName);

    void OnDisable() override;

    // The random pick of OnClickBtnPlayRandom follows this seed, so a run can be repeated.
    static void SetRandomSeed(unsigned long long seed);
    // Back to the values of a fresh run (tests): the list's flags and the instance.
    static void ResetClassValues();

    static void DeclareFields(engine::FieldList<MainScreen>& f);

private:
    // The levels the list shows, in its order, and each one's place in it. The list's scroll view keeps
    // cards only for the entries near its window.
    void BindEntry(engine::GameObject* card, int entry);
    SongPreview* Preview();
    void TraceSongList();
};
inline MainScreen::LevelChoice MainScreen::choice;
