#pragma once
// The one concrete ad provider, bound to the ad-mediation network's SDK.
#include "ads/AdsProvider.h"
#include "platform/sdk/IronSourceSdk.h"

#include <string>

class AdsIronSource : public AdsProvider {
public:
    static constexpr const char* NAME = "IronSource";
    static constexpr int MAX_INTERSTITIAL_ATTEMPTS = 3;

    std::string APP_KEY;
    bool initialized = false;
    int nInterstitialAttempts = 0;
    bool showingInterstitial = false;
    bool requestingInterstitial = false;
    bool isIniBannerAds = false;
    bool isInitInterstitialAds = false;
    bool isInitRewardVideoAds = false;

    // Build settings the provider follows (read from the build settings at start-up).
    static bool BannerActive();
    static bool InterstitialRewardActive();

    std::string Name() override { return NAME; }
    engine::Routine Initialize(std::string keyIronsource, UserPropertiesTracker* userPropertiesTracker) override;
    void OnApplicationPaused(bool isPaused) override;
    void OnEnabled() override {}
    void ShowInterstitial() override;
    void ShowRewardVideo() override;
    void ShowbannerAds(AdsBannerSize size, AdsBannerPosition position) override;
    void ShowBannerAdsPlacement(AdsBannerSize size, AdsBannerPosition position, std::string placementName) override;
    void HideBannerAds() override;
    void DestroyBannerAds() override;
    bool IsInterstitialReady() override { return initialized; }
    bool IsRewardVideoReady() override { return initialized; }
    bool IsBannerReady() override;  // not supported: throws
    bool IsRewardVideoAvailable() override;

    void RequestInterstial(bool thenShow);
    // The handler of a failed banner load; no network event is wired to it.
    void BannerAdLoadFailedEvent(engine::sdk::IronSourceError error);

private:
    void InitInterstitialUnit();
    void InitBannerUnit();
    void InitRewardVideoUnit();
    void ShowLoadedInterstitial();
    static engine::sdk::IronSource& Sdk() { return engine::sdk::IronSource::Agent(); }
};
