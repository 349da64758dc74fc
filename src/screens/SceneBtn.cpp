#include "screens/SceneBtn.h"

#include "ads/AdsUtils.h"
#include "data/ConfigManager.h"
#include "data/PlayerLibrary.h"
#include "gameplay/BattleManager.h"
#include "platform/Trace.h"
#include "screens/EndScreen.h"
#include "screens/MainScreen.h"
#include "screens/PopupMessage.h"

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
    if (bestScoreLabel) bestScoreLabel->SetText(data && data->highScore > 0 ? "Best " + std::to_string(data->highScore) : std::string());
    int stars = data ? data->stars : 0;
    for (size_t i = 0; i < lstStarsActive.size(); ++i)
        if (lstStarsActive[i]) lstStarsActive[i]->SetActive(static_cast<int>(i) < stars);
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
                PopupNetworkError::CreateMessage("Not enough Coin!", 3, false);
                return;
            }
            alreadyBought = true;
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
