#include "ads/AdsUtils.h"

#include "gameplay/BattleManager.h"
#include "platform/Log.h"
#include "platform/Routine.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "screens/EndScreen.h"
#include "screens/MainScreen.h"
#include "screens/PopupMessage.h"

namespace {

const char* AdTypeName(AdType t) {
    switch (t) {
        case AdType::BattleEndInterestial: return "BattleEndInterestial";
        case AdType::BattleEndReward: return "BattleEndReward";
        case AdType::SongRewardPlay: return "SongRewardPlay";
        case AdType::SongRewardUnlockBattle: return "SongRewardUnlockBattle";
        case AdType::BattleEndRevive: return "BattleEndRevive";
        case AdType::BattleEndInterestialRetry: return "BattleEndInterestialRetry";
        case AdType::BattleEndInterestialGoMain: return "BattleEndInterestialGoMain";
    }
    return "";
}

void TraceOutcome(const char* outcome) {
    if (engine::Trace::enabled())
        engine::Trace::Write("ad_outcome", {{"adType", AdTypeName(AdsUtils::curAdType)}, {"outcome", outcome}});
}

engine::Routine CallNextFrame(std::function<void()> fn) {
    co_await engine::NextFrame();
    if (fn) fn();
}

void Defer(std::function<void()> fn) {
    if (AdsUtils* a = AdsUtils::instance.get(); a && a->gameObject()->activeInHierarchy()) a->StartRoutine(CallNextFrame(std::move(fn)));
    else if (fn) fn();
}

// The ad manager answers. Without one (no start-up ran), a request fails on the next frame, so the
// caller's loading notice never stays up.
AdsBackend AdHelperBackend() {
    AdsBackend b;
    b.showInterstitial = [](std::function<void()> onSuccess, std::function<void()> onFail, ClickShowAdsType kind) {
        if (AdHelper* h = AdHelper::instance.get()) h->ShowInterstitial(std::move(onSuccess), std::move(onFail), kind);
        else Defer(std::move(onFail));
    };
    b.showRewardVideo = [](RewardType type, std::function<void()> onWatched, std::function<void()> onFailed) {
        if (AdHelper* h = AdHelper::instance.get()) h->ShowRewardVideo(type, std::move(onWatched), std::move(onFailed));
        else Defer(std::move(onFailed));
    };
    return b;
}

}  // namespace

AdsBackend& AdsUtils::backend() {
    static AdsBackend b = AdHelperBackend();
    return b;
}

void AdsUtils::SetBackend(AdsBackend b) { backend() = b.showInterstitial || b.showRewardVideo ? std::move(b) : AdHelperBackend(); }

void AdsUtils::ResetClassValues() {
    lastDisplayAdsTime = 0;
    curRewardData.reset();
    isLoadingAds = false;
    curAdType = AdType::BattleEndInterestial;
    instance = engine::Ref<AdsUtils>();
    backend() = AdHelperBackend();
}

void AdsUtils::Awake() { instance = engine::Ref<AdsUtils>(this); }

bool AdsUtils::ShouldDisplayAds() { return engine::Time::time - lastDisplayAdsTime >= kMinSecondsBetweenInterstitials; }

void AdsUtils::ShowInterstitial(AdType adType) {
    if (isLoadingAds) return;
    setAdsLoading(true);
    curAdType = adType;
    if (engine::Trace::enabled()) engine::Trace::Write("ad_request", {{"kind", "interstitial"}, {"adType", AdTypeName(adType)}});
    auto& b = backend();
    if (b.showInterstitial) b.showInterstitial(OnCompleteIntertitialAds, OnCompleteFail, ClickShowAdsType::IntertitialAds);
    else OnCompleteFail();
}

void AdsUtils::ShowRewardsAds(const RewardData& rewardData, AdType adType, RewardType rewardType) {
    if (isLoadingAds) return;
    setAdsLoading(true);
    curRewardData = std::make_shared<RewardData>(rewardData);
    curAdType = adType;
    if (engine::Trace::enabled())
        engine::Trace::Write("ad_request", {{"kind", "rewarded"}, {"adType", AdTypeName(adType)}, {"unlockSceneName", rewardData.unlockSceneName}});
    auto& b = backend();
    if (b.showRewardVideo) b.showRewardVideo(rewardType, OnCompleteVideoAds, onCompleteFailed);
    else onCompleteFailed();
}

void AdsUtils::SetCurReward(const RewardData& rewardData) { curRewardData = std::make_shared<RewardData>(rewardData); }

void AdsUtils::setAdsLoading(bool loading) {
    isLoadingAds = loading;
    if (loading) PopUpAdsLoading::CreateMessage("Loading Ads");
    else PopupMessage::DestroyPopup();
}

void AdsUtils::ShowResult() {
    if (BattleManager* bm = BattleManager::instance.get()) bm->StartRoutine("WaitDisplayResult", bm->WaitDisplayResult());
    else engine::Debug::LogWarning("AdsUtils: no game to show the result of");
}

void AdsUtils::OnCompleteVideoAds() {
    setAdsLoading(false);
    TraceOutcome("rewarded_watched");
    switch (curAdType) {
        case AdType::BattleEndInterestial:
        case AdType::BattleEndReward: ShowResult(); break;
        case AdType::SongRewardPlay: MainScreen::OnCompleteUnlockSong(); break;
        case AdType::SongRewardUnlockBattle: break;
        case AdType::BattleEndRevive:
        case AdType::BattleEndInterestialRetry: BattleManager::PlayAgain(); break;
        case AdType::BattleEndInterestialGoMain: BattleManager::GoMain(); break;
    }
}

void AdsUtils::onCompleteFailed() {
    setAdsLoading(false);
    TraceOutcome("rewarded_failed");
    switch (curAdType) {
        case AdType::BattleEndReward: ShowResult(); break;
        case AdType::BattleEndRevive:
            if (EndScreen::instance) EndScreen::instance->OnNotReceiveClickReviveBtn();
            else BattleManager::SetRevive(false);
            break;
        case AdType::BattleEndInterestialRetry: BattleManager::PlayAgain(); break;
        case AdType::BattleEndInterestialGoMain: BattleManager::GoMain(); break;
        default: break;
    }
}

void AdsUtils::OnCompleteIntertitialAds() {
    setAdsLoading(false);
    lastDisplayAdsTime = engine::Time::time;
    TraceOutcome("interstitial_closed");
    switch (curAdType) {
        case AdType::BattleEndInterestial: ShowResult(); break;
        case AdType::BattleEndInterestialRetry: BattleManager::PlayAgain(); break;
        case AdType::BattleEndInterestialGoMain: BattleManager::GoMain(); break;
        default: break;
    }
}

void AdsUtils::OnCompleteFail() {
    setAdsLoading(false);
    TraceOutcome("interstitial_failed");
    switch (curAdType) {
        case AdType::BattleEndInterestial:
        case AdType::BattleEndReward: ShowResult(); break;
        // A failed interstitial must not keep the player on the end screen: the choice goes on.
        case AdType::BattleEndInterestialRetry: BattleManager::PlayAgain(); break;
        case AdType::BattleEndInterestialGoMain: BattleManager::GoMain(); break;
        default: break;
    }
}

CADENCE_COMPONENT(AdsUtils);
