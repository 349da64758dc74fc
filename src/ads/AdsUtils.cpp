/*
 * Takes one ad request at a time from the game to a backend and runs the outcome the request
 * brought along. ShowInterstitial and ShowRewardsAds fill the static request, raise its loading
 * flag and hand the backend two of the four completion functions; whichever is called lowers the
 * flag and runs onWatched or onFailed. While the flag is up further requests are dropped, so a
 * backend has to answer every request it accepts.
 */
#include "ads/AdsUtils.h"

#include "platform/Log.h"
#include "platform/Routine.h"
#include "platform/Time.h"
#include "platform/Trace.h"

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

// Reads the ad type from the shared request, so it has to run before the outcome does: an outcome
// may start the next request and overwrite curAdType.
void TraceOutcome(const char* outcome) {
    if (engine::Trace::enabled())
        engine::Trace::Write("ad_outcome", {{"adType", AdTypeName(AdsUtils::request.curAdType)}, {"outcome", outcome}});
}

engine::Routine CallNextFrame(std::function<void()> fn) {
    co_await engine::NextFrame();
    if (fn) fn();
}

// A routine needs an active component to run on. Without one fn runs at once, inside the caller's
// own call, so that the answer isn't lost.
void Defer(std::function<void()> fn) {
    if (AdsUtils* a = AdsUtils::instance.get(); a && a->gameObject()->activeInHierarchy()) a->StartRoutine(CallNextFrame(std::move(fn)));
    else if (fn) fn();
}

// The ad manager answers. Without one (no start-up ran), a request fails on the next frame, so the
// caller's loading notice never stays up.
AdsBackend AdHelperBackend() {
    // Both functions look up AdHelper at the time of the request, so a manager created after this
    // backend was built is still found.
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

// One function is enough to count as a backend; requests of the kind it lacks then fail at once.
// With neither set, the AdHelper backend comes back.
void AdsUtils::SetBackend(AdsBackend b) { backend() = b.showInterstitial || b.showRewardVideo ? std::move(b) : AdHelperBackend(); }

void AdsUtils::ResetClassValues() {
    lastDisplayAdsTime = 0;
    request = Request{};
    instance = engine::Ref<AdsUtils>();
    backend() = AdHelperBackend();
}

void AdsUtils::Awake() { instance = engine::Ref<AdsUtils>(this); }

// An interstitial closed at 100 s gives false at 129 s and true from 130 s. ShowInterstitial
// doesn't ask this itself, so the caller has to.
bool AdsUtils::ShouldDisplayAds() { return engine::Time::time - lastDisplayAdsTime >= kMinSecondsBetweenInterstitials; }

void AdsUtils::ShowInterstitial(AdType adType, AdOutcomes outcomes) {
    // A request made while another is open is dropped without running any of its outcomes.
    if (request.isLoadingAds) return;
    // The outcomes are stored first because setAdsLoading finds the loading notice among them.
    request.curOutcomes = std::move(outcomes);
    setAdsLoading(true);
    request.curAdType = adType;
    if (engine::Trace::enabled()) engine::Trace::Write("ad_request", {{"kind", "interstitial"}, {"adType", AdTypeName(adType)}});
    auto& b = backend();
    if (b.showInterstitial) b.showInterstitial(OnCompleteIntertitialAds, OnCompleteFail, ClickShowAdsType::IntertitialAds);
    else OnCompleteFail();
}

void AdsUtils::ShowRewardsAds(const RewardData& rewardData, AdType adType, RewardType rewardType, AdOutcomes outcomes) {
    if (request.isLoadingAds) return;
    request.curOutcomes = std::move(outcomes);
    setAdsLoading(true);
    // A copy is kept, so the caller's RewardData need not outlive the call.
    request.curRewardData = std::make_shared<RewardData>(rewardData);
    request.curAdType = adType;
    if (engine::Trace::enabled())
        engine::Trace::Write("ad_request", {{"kind", "rewarded"}, {"adType", AdTypeName(adType)}, {"unlockSceneName", rewardData.unlockSceneName}});
    auto& b = backend();
    if (b.showRewardVideo) b.showRewardVideo(rewardType, OnCompleteVideoAds, onCompleteFailed);
    else onCompleteFailed();
}

void AdsUtils::SetCurReward(const RewardData& rewardData) { request.curRewardData = std::make_shared<RewardData>(rewardData); }

void AdsUtils::setAdsLoading(bool loading) {
    request.isLoadingAds = loading;
    if (request.curOutcomes.loadingNotice) request.curOutcomes.loadingNotice(loading);
}

namespace {
// The request's outcome, taken before it runs: an outcome may make the next request.
void Run(std::function<void()> AdOutcomes::*which) {
    std::function<void()> fn = AdsUtils::request.curOutcomes.*which;
    if (fn) fn();
}
}  // namespace

void AdsUtils::OnCompleteVideoAds() {
    // The flag goes down before the outcome runs; otherwise a new request made by the outcome
    // would be dropped.
    setAdsLoading(false);
    TraceOutcome("rewarded_watched");
    Run(&AdOutcomes::onWatched);
}

void AdsUtils::onCompleteFailed() {
    setAdsLoading(false);
    TraceOutcome("rewarded_failed");
    Run(&AdOutcomes::onFailed);
}

void AdsUtils::OnCompleteIntertitialAds() {
    setAdsLoading(false);
    // Closing an interstitial restarts the 30 second wait; a failed one and a rewarded video leave
    // it as it was.
    lastDisplayAdsTime = engine::Time::time;
    TraceOutcome("interstitial_closed");
    Run(&AdOutcomes::onWatched);
}

void AdsUtils::OnCompleteFail() {
    setAdsLoading(false);
    TraceOutcome("interstitial_failed");
    // A failed interstitial must not keep the player on the end screen: the request's outcome says
    // where the choice goes on.
    Run(&AdOutcomes::onFailed);
}

CADENCE_COMPONENT(AdsUtils);
