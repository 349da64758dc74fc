/*
 * Commands go in through the pure virtual calls of AdsProvider, and outcomes come back through its
 * AdsCallback members, which a provider raises and the ad flows subscribe to. The Show calls
 * return nothing, so how a show went can be learned from those callbacks alone, while the Is
 * queries answer directly. AdsBannerSize tells a banner call which size is wanted, either in
 * numbers or by name.
 */
#pragma once
// One ad network behind a fixed set of operations and callbacks, so the ad flows stay network-neutral.
#include "platform/Routine.h"

#include <functional>
#include <string>
#include <vector>

class UserPropertiesTracker;

// A parameterless callback that any number of subscribers may join.
class AdsCallback {
public:
    void Add(std::function<void()> fn) { subscribers_.push_back(std::move(fn)); }
    void operator+=(std::function<void()> fn) { Add(std::move(fn)); }
    bool HasSubscribers() const { return !subscribers_.empty(); }
    // Raise: invoke every subscriber when there is one.
    void Raise() const {
        // The loop runs over a copy because a subscriber may call Add or Clear on this same
        // callback, which would invalidate iterators into the live vector. One added during a
        // raise first runs at the next raise; one cleared during it still runs this time.
        auto copy = subscribers_;
        for (auto& s : copy) s();
    }
    void Clear() { subscribers_.clear(); }

private:
    std::vector<std::function<void()>> subscribers_;
};

class AdsBannerSize {
public:
    AdsBannerSize() = default;
    // A size given in numbers: (320, 50) keeps both and is described as CUSTOM.
    AdsBannerSize(int w, int h) : width(w), height(h), description("CUSTOM") {}
    // A size given by name leaves width and height at 0, so its reader has to go by Description().
    explicit AdsBannerSize(std::string d) : description(std::move(d)) {}
    int Width() const { return width; }
    int Height() const { return height; }
    const std::string& Description() const { return description; }

    static const AdsBannerSize BANNER;
    static const AdsBannerSize LARGE;
    static const AdsBannerSize RECTANGLE;
    static const AdsBannerSize SMART;

    int width = 0;
    int height = 0;
    std::string description;
};

enum class AdsBannerPosition : int { TOP = 1, BOTTOM = 2 };

class AdsProvider {
public:
    virtual ~AdsProvider() = default;

    AdsCallback OnInitialized, OnInterstitialRequest, OnInterstitialRequestFailed, OnInterstitialRequestSuccess,
        OnInterstitialShowSuccess, OnInterstitialShowFailed, OnInterstitialClosed, OnInterstitialRewareded,
        OnInterstitialClicked, OnRewardVideoOpened, OnRewardVideoClosed, OnRewardedVideoAvailabilityChanged,
        OnRewardedVideoAdStarted, OnRewardedVideoAdEnded, OnRewardedVideoAdRewarded, OnRewardedVideoAdShowFailed,
        OnRewardedVideoAdClicked, OnBannerOpen, OnBannerWatched, OnBannerAdLoaded, OnBannerAdClicked,
        OnBannerAdLoadFailed, OnBannerAdLeftApplication, OnBannerAdScreenDismissed, OnBannerAdScreenPresented;

    virtual std::string Name() = 0;
    // The key is taken by value because a coroutine keeps its own copy across suspensions. The
    // tracker is a plain pointer and must outlive the routine's use of it.
    virtual engine::Routine Initialize(std::string keyIronsource, UserPropertiesTracker* userPropertiesTracker) = 0;
    virtual void OnApplicationPaused(bool isPaused) = 0;
    virtual void OnEnabled() = 0;
    virtual void ShowInterstitial() = 0;
    virtual void ShowRewardVideo() = 0;
    virtual void ShowbannerAds(AdsBannerSize size, AdsBannerPosition position) = 0;
    virtual void ShowBannerAdsPlacement(AdsBannerSize size, AdsBannerPosition position, std::string placementName) = 0;
    virtual void HideBannerAds() = 0;
    virtual void DestroyBannerAds() = 0;
    virtual bool IsInterstitialReady() = 0;
    virtual bool IsRewardVideoReady() = 0;
    virtual bool IsBannerReady() = 0;
    virtual bool IsRewardVideoAvailable() = 0;
};
