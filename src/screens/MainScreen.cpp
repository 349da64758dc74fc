#include "screens/MainScreen.h"

#include "ads/AdsUtils.h"
#include "data/ConfigManager.h"
#include "data/PlayerLibrary.h"
#include "level/LevelSession.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIScrollView.h"
#include "screens/BattleScreen.h"
#include "screens/SceneBtn.h"
#include "screens/ScreenNotice.h"
#include "screens/ScreenManager.h"
#include "screens/SongBrowser.h"
#include "screens/SongFacts.h"
#include "screens/SongPreview.h"
#include "screens/PopupMessage.h"
#include "platform/PlayerPrefs.h"
#include "screens/TopBar.h"
#include "sfx/MenuMusic.h"
#include "sfx/Sfx.h"

#include <algorithm>
#include <random>

namespace {
// The fixed seed gives each run the same sequence of random picks until SetRandomSeed replaces it.
std::mt19937_64& Rng() {
    static std::mt19937_64 rng(20261223ULL);
    return rng;
}
}  // namespace

void MainScreen::SetRandomSeed(unsigned long long seed) { Rng().seed(seed); }

void MainScreen::ResetClassValues() {
    choice = LevelChoice{};
    SongFacts::Forget();
    instance = engine::Ref<MainScreen>();
}

void MainScreen::OnActive() {
    instance = engine::Ref<MainScreen>(this);
    // The first activation comes before the catalogue is loaded; the catalogue's owner builds the list.
    if (!choice.isFirstTime) OnInit();
    sfx::MenuMusic::StartDefault();
    BaseFirstTimeStep();
}

void MainScreen::OnDisable() {
    // Leaving the list ends the preview.
    if (SongPreview* p = gameObject()->GetComponent<SongPreview>()) p->Stop();
}

SongPreview* MainScreen::Preview() {
    SongPreview* p = gameObject()->GetComponent<SongPreview>();
    return p ? p : gameObject()->AddComponent<SongPreview>();
}

namespace {
std::string TabKey(const std::string& sceneName) { return "chosenTab." + sceneName; }
}  // namespace

NoteTab MainScreen::ChosenTab(const std::string& sceneName) {
    // A run that asked for a difficulty (play --tab) plays every level on it.
    if (const std::optional<NoteTab> asked = LevelSession::AskedTab()) return *asked;
    const int v = engine::PlayerPrefs::GetInt(TabKey(sceneName), static_cast<int>(NoteTab::Easy));
    if (v < static_cast<int>(NoteTab::SupperEasy) || v > static_cast<int>(NoteTab::Expert)) return NoteTab::Easy;
    const NoteTab tab = static_cast<NoteTab>(v);
    // A choice the chart no longer offers falls back to the default.
    const std::vector<NoteTab>& offered = SongFacts::Of(sceneName).tabs;
    if (!offered.empty() && std::find(offered.begin(), offered.end(), tab) == offered.end()) return NoteTab::Easy;
    return tab;
}

void MainScreen::SetChosenTab(const std::string& sceneName, NoteTab tab) {
    engine::PlayerPrefs::SetInt(TabKey(sceneName), static_cast<int>(tab));
    engine::PlayerPrefs::Save();
    if (engine::Trace::enabled()) engine::Trace::Write("tab_chosen", {{"level", sceneName}, {"tab", SongFacts::TabTitle(tab)}});
}

MainScreen::Record MainScreen::RecordOf(const std::string& sceneName, NoteTab tab) {
    Record r;
    if (const SceneData* d = ConfigManager::GetSceneData(sceneName)) {
        const TabRecord best = d->Record(tab);
        r.stars = best.stars;
        r.best = best.highScore;
    }
    return r;
}

SceneBtn* MainScreen::Card(const std::string& sceneName) {
    engine::GameObject* b = EntryButton(sceneName);
    return b ? b->GetComponentInParent<SceneBtn>() : nullptr;
}

void MainScreen::Pick(const std::string& sceneName) {
    const std::string before = choice.picked;
    choice.picked = sceneName;
    for (const std::string& n : {before, sceneName})
        if (SceneBtn* c = n.empty() ? nullptr : Card(n)) c->ShowChoice();
    Preview()->Play(sceneName);
}

bool MainScreen::RemoveOwnSong(const std::string& sceneName) {
    if (!PlayerLibrary::IsPlayerLevel(sceneName)) return false;
    if (MainScreen* m = instance.get()) {
        if (SongPreview* p = m->gameObject()->GetComponent<SongPreview>(); p && p->playing() == sceneName) p->Stop();
    }
    std::string error;
    if (!PlayerLibrary::Remove(sceneName, error)) {
        engine::Debug::LogWarning("remove: " + error);
        PopupNetworkError::CreateMessage("Cannot remove this song: " + error, 6, false);
        return false;
    }
    const SceneCfg* removed = ConfigManager::catalogue.dicSceneCfg.Listed(sceneName);
    const std::string title = removed ? removed->title : sceneName;
    ConfigManager::catalogue.dicSceneCfg.Remove(sceneName);
    SongFacts::Forget();
    if (choice.picked == sceneName) choice.picked.clear();
    engine::Trace::Write("song_removed", {{"level", sceneName}});
    if (MainScreen* m = instance.get()) m->OnInit();
    PopupNetworkError::CreateMessage("Removed \"" + title + "\" from your songs", 3, false);
    return true;
}

void MainScreen::OnComeBack() {
    // Everything on the back stack belongs to a finished game: a back press here reopens none of it.
    ScreenManager::instance().ClearBackStack();
}

void MainScreen::InitIfFirstTime() {
    if (instance && choice.isFirstTime) instance->OnInit();
}

void MainScreen::OnInit() {
    choice.isFirstTime = false;
    SetLoading(false);
    if (uiGrid) uiGridTransform = engine::Ref<engine::Transform>(uiGrid->transform());
    DestroyOldScenesBtn();
    OnUpdateCurrency();
    InstallScenesBtn();
    if (engine::Trace::enabled()) TraceSongList();
}

// What each entry shows, as its card would show it (from the catalogue and the progress, so the line
// lists every level however few cards there are).
void MainScreen::TraceSongList() {
    const SceneBtn* model = sceneBtnTemplate ? sceneBtnTemplate->GetComponent<SceneBtn>() : nullptr;
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    if (uiGridTransform && model)
        for (const auto& [name, listed] : ConfigManager::catalogue.dicSceneCfg) {
            const SceneCfg* cfg = &listed;
            const SceneData* data = ConfigManager::GetSceneData(name);
            const UnlockType type = SceneBtn::ShownUnlockType(*cfg, data);
            int stars = 0;
            const int earned = data ? data->stars : 0;
            for (size_t i = 0; i < model->lstStarsActive.size(); ++i)
                if (model->lstStarsActive[i] && static_cast<int>(i) < earned) ++stars;
            nlohmann::ordered_json e{{"id", cfg->id},
                                     {"sceneName", cfg->sceneName},
                                     {"title", cfg->title},
                                     {"unlockType", static_cast<int>(type)},
                                     {"stars", stars}};
            if (type == UnlockType::Currency) e["cost"] = cfg->unlockCost;
            if (PlayerLibrary::IsPlayerLevel(cfg->sceneName)) e["own"] = true;
            levels.push_back(std::move(e));
        }
    engine::Trace::Write("song_list", {{"currency", ConfigManager::progress.myUserData ? ConfigManager::progress.myUserData->myCurrency : 0},
                                       {"levels", std::move(levels)}});
}

engine::GameObject* MainScreen::EntryButton(const std::string& sceneName) {
    MainScreen* m = instance.get();
    engine::Transform* g = m ? m->uiGridTransform.get() : nullptr;
    if (!g) return nullptr;
    auto buttonOf = [](engine::GameObject* card) -> engine::GameObject* {
        auto* b = card->GetComponent<SceneBtn>();
        if (!b) return nullptr;
        size_t i = static_cast<size_t>(b->myUnlockType);
        return i < b->lstPlayBtnOnType.size() ? b->lstPlayBtnOnType[i].get() : nullptr;
    };
    auto* list = g->gameObject()->GetComponentInParent<engine::UIScrollView>();
    if (list && list->recycling()) {
        const int at = ConfigManager::catalogue.dicSceneCfg.Position(sceneName);
        engine::GameObject* card = at < 0 ? nullptr : list->CardFor(at);
        return card ? buttonOf(card) : nullptr;
    }
    for (engine::Transform* ch : g->children()) {
        if (ch->gameObject()->destroyPending()) continue;
        auto* b = ch->gameObject()->GetComponent<SceneBtn>();
        if (b && b->mySceneCfg.sceneName == sceneName) return buttonOf(ch->gameObject());
    }
    return nullptr;
}

void MainScreen::SetLoading(bool loading) { choice.isLoadingScene = loading; }

void MainScreen::DestroyOldScenesBtn() {
    engine::Transform* g = uiGridTransform.get();
    if (!g) return;
    while (g->childCount() > 0) {
        engine::Transform* ch = g->GetChild(0);
        // The child leaves the grid at once, so childCount falls and the new entries aren't laid
        // out next to buttons still waiting for destruction.
        ch->SetParent(nullptr, false);
        engine::Destroy(ch->gameObject());
    }
}

void MainScreen::InstallScenesBtn() {
    engine::Transform* g = uiGridTransform.get();
    if (!g) {
        engine::Debug::LogError("MainScreen: no grid for the song list");
        return;
    }
    if (!sceneBtnTemplate) {
        engine::Debug::LogError("MainScreen: no entry template for the song list");
        return;
    }
    // The list's entries are the catalogue's levels in its order (the list is set up again whenever the
    // catalogue changes), shown as its first read gives them.
    const int entries = static_cast<int>(ConfigManager::catalogue.dicSceneCfg.size());
    // The list's scroll view makes and fills cards for the entries near its window only.
    auto* list = g->gameObject()->GetComponentInParent<engine::UIScrollView>();
    if (list && list->content.get() == g) {
        list->SetEntries(
            entries, [this, g]() { return engine::AddChild(g->gameObject(), sceneBtnTemplate.get()); },
            [this](engine::GameObject* card, int entry) { BindEntry(card, entry); });
        return;
    }
    for (int i = 0; i < entries; ++i) {
        engine::GameObject* go = engine::AddChild(g->gameObject(), sceneBtnTemplate.get());
        if (go) BindEntry(go, i);
    }
    if (uiGrid) uiGrid->Reposition();
}

void MainScreen::BindEntry(engine::GameObject* card, int entry) {
    const auto& levels = ConfigManager::catalogue.dicSceneCfg;
    if (entry < 0 || static_cast<size_t>(entry) >= levels.size()) return;
    // A card shows what the catalogue's first read gives; the level is read whole when it is played.
    const auto& [name, listed] = *(levels.begin() + entry);
    const SceneCfg* cfg = &listed;
    card->name = "SceneBtn_" + name;
    auto* btn = card->GetComponent<SceneBtn>();
    if (!btn || !cfg) return;
    btn->alreadyBought = false;  // a card recycled from a level bought a moment ago
    btn->OnInit(*cfg, true);
}

void MainScreen::OnUpdateCurrency() {
    if (myTopbar) myTopbar->OnUpdateCurrency();
}

void MainScreen::TweenCurrency(int fromValue, int toValue, SceneBtn* sceneBtn) {
    if (myTopbar) myTopbar->TweenCurrency(fromValue, toValue, sceneBtn);
}

void MainScreen::UnlockScene(const std::string& sceneName) {
    if (!ConfigManager::GetSceneData(sceneName)) ConfigManager::progress.myUserData->AddEmptySceneData(sceneName);
    SceneData* data = ConfigManager::GetSceneData(sceneName);
    if (!data) {
        engine::Debug::LogError("MainScreen: no record could be made for " + sceneName);
        return;
    }
    data->unlocked = true;
    ConfigManager::SaveUserData();
    engine::Debug::Log(std::string("UNLOCKED ") + (data->unlocked ? "True" : "False"));
    if (engine::Trace::enabled()) engine::Trace::Write("level_unlocked", {{"level", sceneName}});
    sfx::Play(sfx::Effect::Unlock);
}

void MainScreen::OnCompleteUnlockSong() {
    std::shared_ptr<RewardData> data = AdsUtils::request.curRewardData;
    if (!data) {
        engine::Debug::LogError("error, reward data null ");
        return;
    }
    UnlockScene(data->unlockSceneName);
    const SceneCfg* cfg = ConfigManager::catalogue.dicSceneCfg.Find(data->unlockSceneName);
    if (!cfg) {
        engine::Debug::LogError("MainScreen: level " + data->unlockSceneName + " is not in the catalogue");
        return;
    }
    const bool wasLoading = instance && choice.isLoadingScene;
    ClickBtnPlay(*cfg);
    // The player watched for it: say so while the level loads.
    if (!wasLoading && BattleScreen::instance)
        ScreenNotice::Show(BattleScreen::instance->gameObject(), "Unlocked \u2014 " + cfg->title, 2.5f);
}

void MainScreen::ClickBtnPlay(const SceneCfg& sceneCfg) {
    if (instance && choice.isLoadingScene) return;
    const SceneCfg* entry = ConfigManager::catalogue.dicSceneCfg.Find(sceneCfg.sceneName);
    if (!entry && ConfigManager::catalogue.dicSceneCfg.Contains(sceneCfg.sceneName)) {
        // Its entry in the catalogue is broken (the log says where): the list stays.
        PopupNetworkError::CreateMessage("\"" + sceneCfg.title + "\" cannot be played: its catalogue entry is broken", 4, false);
        return;
    }
    SetLoading(true);
    engine::Time::SetTimeScale(1, "MainScreen.play");
    LevelSession session = LevelSession::Of(sceneCfg.sceneName, entry);
    session.levelId = sceneCfg.id;
    session.tab = ChosenTab(sceneCfg.sceneName);
    LevelSession::HandDown(std::move(session));
    if (engine::Trace::enabled()) engine::Trace::Write("play_level", {{"level", sceneCfg.sceneName}, {"id", sceneCfg.id}});
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    engine::SceneManager::LoadScene(sceneCfg.sceneName);
}

void MainScreen::OnClickBtnPlayRandom() {
    std::vector<const SceneCfg*> pool;
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg) {
        const SceneData* d = ConfigManager::GetSceneData(name);
        if (d && d->unlocked) pool.push_back(&cfg);
    }
    // An empty pool must stop here, as size() - 1 on an unsigned zero wraps to the largest value.
    if (pool.empty()) return;
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    SceneCfg chosen = *pool[pick(Rng())];
    ClickBtnPlay(chosen);
}

void MainScreen::OnClickAddSong() {
    // A level on its way takes no new song.
    if (choice.isLoadingScene) return;
    SongBrowser::Create();
}

void MainScreen::OnFinishTween() { StartRoutine("WaitLoadScene", WaitLoadScene()); }

// Waits half a second after the tween, then starts the level in curLoadSceneCfg;
// hasCurLoadSceneCfg has to be set by then, or nothing starts.
engine::Routine MainScreen::WaitLoadScene() {
    co_await engine::WaitForSeconds(0.5f);
    if (hasCurLoadSceneCfg) ClickBtnPlay(curLoadSceneCfg);
}

void MainScreen::DeclareFields(engine::FieldList<MainScreen>& f) {
    GameScreen::DeclareFields(f);
    f("myTopbar", &MainScreen::myTopbar)("sceneBtnTemplate", &MainScreen::sceneBtnTemplate)(
        "uiGridTransform", &MainScreen::uiGridTransform)("uiGrid", &MainScreen::uiGrid);
    f.Method("OnClickBtnPlayRandom", &MainScreen::OnClickBtnPlayRandom).Method("OnFinishTween", &MainScreen::OnFinishTween);
    f.Method("OnClickAddSong", &MainScreen::OnClickAddSong);
}

CADENCE_COMPONENT(MainScreen);
