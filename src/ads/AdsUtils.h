#pragma once
// The game-side front of the advertisements: the end screen and the song list call it with what the ad
// is for and what happens next; it puts up the caller's loading notice, remembers the request and, when
// the ad flow answers, runs the outcome the request carried (revive, retry, go home, unlock a level).
// It knows nothing of the screens or the game that asked.
#include "ads/AdHelper.h"
#include "platform/GameObject.h"
#include "ads/RewardData.h"

#include <cstdint>
#include <functional>
#include <memory>

enum class AdType : int32_t {
    BattleEndInterestial = 0,
    BattleEndReward = 1,
    SongRewardPlay = 2,
    SongRewardUnlockBattle = 3,
    BattleEndRevive = 4,
    BattleEndInterestialRetry = 5,
    BattleEndInterestialGoMain = 6,
};

// What a request does when the ad flow answers, carried with the request.
struct AdOutcomes {
    std::function<void()> onWatched;         // watched to the end (rewarded), or shown and closed (interstitial)
    std::function<void()> onFailed;          // not shown, or not watched to the end
    std::function<void(bool)> loadingNotice;  // puts up (true) and takes down (false) the loading notice
};

// Where requests go: the ad manager (AdHelper) by default. Tests put a scripted backend in its place.
struct AdsBackend {
    std::function<void(std::function<void()> onSuccess, std::function<void()> onFail, ClickShowAdsType kind)> showInterstitial;
    std::function<void(RewardType type, std::function<void()> onWatched, std::function<void()> onFailed)> showRewardVideo;
};

class AdsUtils : public engine::Component {
public:
    // Game time of the last interstitial shown: the next one waits kMinSecondsBetweenInterstitials.
    static inline float lastDisplayAdsTime = 0;
    // The request the ad flow is answering (one at a time).
    struct Request {
        std::shared_ptr<RewardData> curRewardData;
        bool isLoadingAds = false;
        AdType curAdType = AdType::BattleEndInterestial;
        AdOutcomes curOutcomes;
    };
    static Request request;
    static inline engine::Ref<AdsUtils> instance;
    static constexpr float kMinSecondsBetweenInterstitials = 30.0f;

    void Awake() override;

    // ---- class-wide in effect; callers reach them through instance ----
    static bool ShouldDisplayAds();
    static void ShowInterstitial(AdType adType, AdOutcomes outcomes);
    static void ShowRewardsAds(const RewardData& rewardData, AdType adType, RewardType rewardType, AdOutcomes outcomes);
    static void SetCurReward(const RewardData& rewardData);
    static void SetAdType(AdType adType) { request.curAdType = adType; }
    static void setAdsLoading(bool loading);

    // ---- the four answers of the ad flow: each runs the request's outcome ----
    static void OnCompleteVideoAds();
    static void onCompleteFailed();
    static void OnCompleteIntertitialAds();
    static void OnCompleteFail();

    static void SetBackend(AdsBackend backend);
    static AdsBackend& backend();
    // Back to the values of a fresh run (tests).
    static void ResetClassValues();

    static void DeclareFields(engine::FieldList<AdsUtils>&) {}
};
inline AdsUtils::Request AdsUtils::request;
