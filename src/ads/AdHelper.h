#pragma once
// The network-neutral ad manager: owns the providers, runs the interstitial flow with its retry
// watchdog and the rewarded flow with its timeout and interstitial fallback, drives banners, forwards
// application pause, and reports every step to analytics and the user-properties counters.
#include "ads/AdsProvider.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"
#include "services/AnalyticService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UserPropertiesTracker;

namespace Kestrune::Utils {
enum class RewardType : int32_t { Ruby = 0, Energy = 1, Continue = 2, MultiplyRewards = 3, Custom = 4 };
enum class ClickShowAdsType : int32_t { IntertitialAds = 0, RewardVideoAds = 1, NoRewardCallIntertitial = 2 };
}  // namespace Kestrune::Utils
using Kestrune::Utils::ClickShowAdsType;
using Kestrune::Utils::RewardType;

std::string ConvertTypeReward(RewardType t);
std::string ConvertTypeClick(ClickShowAdsType t);

class AdHelper : public engine::Component {
public:
    using Callback = std::function<void()>;

    std::vector<std::string> adsProviders{"IronSource"};
    bool adsEnabled = true;
    std::map<std::string, std::unique_ptr<AdsProvider>> adsProvidersMap;
    int nInitializedAdsProviders = 0;
    std::vector<AdsProvider*> interstitialProviders;
    int iInterstitalProvider = 0;
    float interstitialShownTime = 0;
    std::vector<AdsProvider*> rewardVideoProviders;
    int iRewardVideoProvider = 0;
    RewardType typeReward = RewardType::Ruby;
    bool openingRewardVideo = false;
    int indexTimeout = 0;
    ClickShowAdsType clickShowAdsType = ClickShowAdsType::RewardVideoAds;
    Callback onRewardVideoFailed, onRewardVideoWatched;
    Callback onIntertitialFailed, onIntertitialWatched;
    static constexpr int NumberRetryIntertitial = 3;
    Callback onBannerFailed, onBannerWatched;
    bool initialized = false;
    int indexIntertitialAdsRetry = 0;
    AnalyticParams allParamsDics;

    static inline engine::Ref<AdHelper> instance;
    // The instance; logs "Adhelper instance is null, is this an error?" when there is none.
    static AdHelper* Instance();

    void Awake() override;
    void OnApplicationPause(bool paused) override;

    bool isAdsEnabled() const { return adsEnabled; }
    void SetNoAds(bool isNoAds) { adsEnabled = !isNoAds; }

    void Initialize(const std::string& key, UserPropertiesTracker* tracker);
    void ShowInterstitial(Callback success, Callback failure, ClickShowAdsType kind);
    void ShowRewardVideo(RewardType type, Callback watched, Callback failed);
    void ShowBannerAds(RewardType type, AdsBannerPosition position, Callback watched, Callback failed);
    void ShowBannerAdsPlacement(RewardType type, AdsBannerPosition position, Callback watched, Callback failed,
                                const std::string& placement);
    void HideBannerAds();
    void DestroyBannerAds() {}
    bool IsBannerReady() const { return true; }
    bool RewardVideoAvailable();
    int RewardVideoProviderCount() const { return static_cast<int>(rewardVideoProviders.size()); }
    bool LoadingRewardVideo() const { return openingRewardVideo; }
    bool CanShowInterstitial() const { return true; }
    bool IsAbleToShowInterstitial() const { return true; }
    AdsProvider* GetAdsProvider(const std::string& name);
    bool IsAdsProviderInitialized(const std::string& name);

    // Handlers wired to every provider's callbacks.
    void OnAdsProviderInitialized();
    void OnInterstitialRequest();
    void OnInterstitialFailed();
    void OnInterstitialRequestSuccess();
    void OnInterstitialShowSuccess();
    void OnInterstitialShowFailed();
    void OnInterstitialClosed();
    void OnInterstitialRewareded();
    void OnInterstitialClicked();
    void OnRewardVideoOpened();
    void OnRewardVideoClosed();
    void OnRewardedVideoAvailabilityChanged();
    void OnRewardedVideoAdStarted();
    void OnRewardedVideoAdEnded();
    void OnRewardVideoWatched();
    void OnRewardedVideoAdShowFailed();
    void OnRewardVideoClicked();
    void OnBannerOpen() {}
    void OnBannerWatched();
    void OnBannerAdLoaded();
    void OnBannerAdClicked();
    void OnBannerAdLoadFailed();
    void OnBannerAdLeftAppApplication() {}
    void OnBannerAdScreenDismissed() {}
    void OnBannerAdScreenPresented() {}

    // Registers a provider by name (start-up does this for "IronSource"; tests add their own).
    void RegisterProvider(const std::string& name, std::unique_ptr<AdsProvider> provider);

    static void DeclareFields(engine::FieldList<AdHelper>& f) { f("adsProviders", &AdHelper::adsProviders); }

private:
    engine::Routine TimeOutIntertitial();
    engine::Routine TimeOutVideoReward(int generation);
    engine::Routine TimeLoadingRewardAds();
    void StopInterstitialWatchdog();
    Callback TakeInterstitialOutcome(bool watched);
    void FallBackToInterstitial();
    void StopRewardTimeout();
    void ShowVideoRewardAdsProgress();
    void CheckShowIntertitial();
    void Event(const std::string& name);
    void Event(const std::string& name, AnalyticParams params);
    void EventWithShared(const std::string& name);
    void Counter(const std::string& key);
    std::string CallbackName(const Callback& cb) const;
    void Wire(AdsProvider* p);
};

// Gives the start-up manager the ad flows' initialiser (AdsSetup.cpp): once the build settings are read,
// the ad manager starts with their key. Start-up calls it (cadence::RegisterComponents).
void InstallAdsStartup();
