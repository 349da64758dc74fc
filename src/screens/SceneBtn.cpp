#include "screens/SceneBtn.h"

#include "ads/AdsUtils.h"
#include "data/ConfigManager.h"
#include "data/PlayerLibrary.h"
#include "gameplay/BattleManager.h"
#include "platform/Trace.h"
#include "screens/EndScreen.h"
#include "screens/MainScreen.h"
#include "screens/PopupMessage.h"
#include "screens/SongFacts.h"
#include "screens/YesNoPopup.h"
#include "sfx/Sfx.h"

#include <algorithm>

#include <string>

void SceneBtn::OnInit(const SceneCfg& sceneCfg, bool mainScreen_) {
    mainScreen = mainScreen_;
    mySceneCfg = sceneCfg;
    // The player's own songs carry a note instead of a number.
    if (idLabel) idLabel->SetText(PlayerLibrary::IsPlayerLevel(sceneCfg.sceneName) ? "\u266A" : std::to_string(sceneCfg.id));
    if (titleLabel) titleLabel->SetText(sceneCfg.title);
    const SceneData* data = ConfigManager::GetSceneData(sceneCfg.sceneName);
    myUnlockType = ShownUnlockType(sceneCfg, data);
    for (size_t i = 0; i < lstPlayBtnOnType.size(); ++i)
        if (lstPlayBtnOnType[i]) lstPlayBtnOnType[i]->SetActive(static_cast<int>(i) == static_cast<int>(myUnlockType));
    if (myUnlockType == UnlockType::Currency) {
        cost = sceneCfg.unlockCost;
        if (costLabel) costLabel->SetText(std::to_string(cost));
    }
    const bool own = PlayerLibrary::IsPlayerLevel(sceneCfg.sceneName);
    if (removeBtn) removeBtn->SetActive(own && mainScreen);
    if (infoLabel) {
        std::string line = mainScreen ? SongFacts::Of(sceneCfg.sceneName).Line() : std::string();
        if (own) line += line.empty() ? "Imported" : "  \u00B7  Imported";
        infoLabel->SetText(line);
    }
    if (difficultyBtn) difficultyBtn->SetActive(mainScreen);
    ShowChoice();
}

void SceneBtn::ShowChoice() {
    const std::string& name = mySceneCfg.sceneName;
    const NoteTab tab = mainScreen ? MainScreen::ChosenTab(name) : NoteTab::Easy;
    const MainScreen::Record rec = MainScreen::RecordOf(name, tab);
    if (bestScoreLabel) bestScoreLabel->SetText(rec.best > 0 ? "Best " + std::to_string(rec.best) : std::string());
    for (size_t i = 0; i < lstStarsActive.size(); ++i)
        if (lstStarsActive[i]) lstStarsActive[i]->SetActive(static_cast<int>(i) < rec.stars);
    if (difficultyLabel) difficultyLabel->SetText(std::string(SongFacts::TabTitle(tab)) + "  \u25B8");
    if (pickedMark) pickedMark->SetActive(mainScreen && MainScreen::choice.picked == name);
}

void SceneBtn::OnPick() {
    if (mainScreen && MainScreen::instance) MainScreen::instance->Pick(mySceneCfg.sceneName);
}

void SceneBtn::OnClickDifficulty() {
    const std::string& name = mySceneCfg.sceneName;
    const std::vector<NoteTab>& tabs = SongFacts::Of(name).tabs;
    std::vector<NoteTab> offered = tabs.empty() ? std::vector<NoteTab>{NoteTab::Easy} : tabs;
    const NoteTab now = MainScreen::ChosenTab(name);
    auto it = std::find(offered.begin(), offered.end(), now);
    const NoteTab next = (it == offered.end() || it + 1 == offered.end()) ? offered.front() : *(it + 1);
    MainScreen::SetChosenTab(name, next);
    if (MainScreen::instance) MainScreen::instance->Pick(name);
    ShowChoice();
}

void SceneBtn::OnClickRemove() {
    const std::string name = mySceneCfg.sceneName, title = mySceneCfg.title;
    if (!PlayerLibrary::IsPlayerLevel(name)) return;
    YesNoPopup::Create("Remove song", "Remove \"" + title + "\" from your songs? Its imported copy is deleted.",
                       [name] { MainScreen::RemoveOwnSong(name); }, nullptr, 0);
}

// The refusal says what the level costs, what the player has and how coins are earned, under its own
// words; the box grows to hold the lines.
void SceneBtn::ExplainRefusal(PopupNetworkError* popup) const {
    if (!popup) return;
    engine::Transform* box = popup->transform()->Find("Box");
    if (!box) return;
    if (auto* frame = box->gameObject()->GetComponent<engine::UISprite>()) frame->size.y = 420;
    if (engine::Transform* label = box->Find("Label")) label->SetLocalPosition({0, 135, 0});
    if (engine::Transform* ok = box->Find("OkBtn")) ok->SetLocalPosition({0, -150, 0});
    engine::GameObject* detail = engine::GameObject::Create("Detail");
    detail->transform()->SetParent(box, false);
    detail->transform()->SetLocalPosition({0, 10, 0});
    auto* l = detail->AddComponent<engine::UILabel>();
    const int balance = ConfigManager::progress.myUserData ? ConfigManager::progress.myUserData->myCurrency : 0;
    l->text = mySceneCfg.title + " costs " + std::to_string(cost) + " coins.\nYou have " + std::to_string(balance) +
              ".\nFinish levels to earn more:\neach one pays its reward.";
    l->size = {520, 170};
    l->fontSize = 26;
    l->depth = 3;
}

UnlockType SceneBtn::ShownUnlockType(const SceneCfg& sceneCfg, const SceneData* data) {
    return ConfigManager::IsSceneUnlocked(sceneCfg, data) ? UnlockType::Unlocked : sceneCfg.myUnlockType;
}

void SceneBtn::OnClick() {
    switch (myUnlockType) {
        case UnlockType::Unlocked: PlaySong(); break;
        case UnlockType::Currency: {
            if (alreadyBought) return;
            int before = ConfigManager::progress.myUserData->myCurrency;
            // Paid from the balance as stored, so a second copy of the game cannot spend the same coins.
            if (!ConfigManager::SpendCurrency(cost)) {
                if (engine::Trace::enabled())
                    engine::Trace::Write("buy_level", {{"level", mySceneCfg.sceneName}, {"cost", cost}, {"balance", ConfigManager::progress.myUserData->myCurrency}, {"ok", false}});
                ExplainRefusal(PopupNetworkError::CreateMessage("Not enough Coin!", 3, false));
                return;
            }
            alreadyBought = true;
            sfx::Play(sfx::Effect::Purchase);
            int after = ConfigManager::progress.myUserData->myCurrency;
            if (engine::Trace::enabled())
                engine::Trace::Write("buy_level", {{"level", mySceneCfg.sceneName}, {"cost", cost}, {"balance", after}, {"ok", true}});
            MainScreen::UnlockScene(mySceneCfg.sceneName);
            if (mainScreen) {
                if (MainScreen::instance) MainScreen::instance->TweenCurrency(before, after, this);
            } else if (EndScreen::instance) {
                EndScreen::instance->TweenCurrency(before, after, this);
            }
            ConfigManager::SaveUserData();
            break;
        }
        case UnlockType::Ad: {
            if (AdsUtils::request.isLoadingAds) return;
            RewardData rewardData(mySceneCfg.sceneName, 0);
            if (BattleManager::flags.useAds) {
                AdsUtils::ShowRewardsAds(rewardData, AdType::SongRewardPlay, RewardType::Ruby,
                                         ScreenAdOutcomes(MainScreen::OnCompleteUnlockSong, nullptr));
            } else {
                AdsUtils::SetCurReward(rewardData);
                MainScreen::OnCompleteUnlockSong();
            }
            break;
        }
    }
}

void SceneBtn::PlaySong() { MainScreen::ClickBtnPlay(mySceneCfg); }

CADENCE_COMPONENT(SceneBtn);
CADENCE_COMPONENT(PlayUnlockBtn);
