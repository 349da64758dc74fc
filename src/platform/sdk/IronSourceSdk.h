#pragma once
// Stand-in for the ad-mediation network's SDK. It behaves like the real one as far as the game can see:
// ad units are initialised with an app key, interstitials load (or fail to) after a delay, show, close
// and may be clicked, rewarded videos are available or not and play through opened, started, ended,
// rewarded and closed, banners load. Every event reaches the game on the main thread, from the frame
// loop, when its delay (real seconds) has passed. What happens is scripted by the "ads" section of the
// scenario file (--sdk-scenario):
//
//   "ads": {
//     "init": "ok" | "fail",                         (fail: the SDK throws on init)
//     "advertiserId": "00000000-aaaa-bbbb-cccc-000000000001",
//     "interstitial": {"load": ["fail", "ok"],      per load attempt, the last entry repeats
//                      "loadDelay": 0.5, "show": "ok" | "fail", "closeAfter": 2.0, "click": false},
//     "rewarded": {"available": true, "show": "ok" | "fail", "reward": true,
//                  "rewardBeforeClose": true, "duration": 3.0, "availableAfterInit": 0.5},
//     "banner": {"load": "ok" | "fail", "loadDelay": 0.2}
//   }
#include "platform/Json.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine::sdk {

struct IronSourceError {
    int code = 0;
    std::string description;
};

struct IronSourcePlacement {
    std::string placementName = "DefaultRewardedVideo";
    std::string rewardName = "Virtual Item";
    int rewardAmount = 1;
};

// A multicast event with += style subscription, as SDK event objects are.
template <class... Args>
class SdkEvent {
public:
    void Add(std::function<void(Args...)> fn) { handlers_.push_back(std::move(fn)); }
    void Clear() { handlers_.clear(); }
    bool HasSubscribers() const { return !handlers_.empty(); }
    void Raise(Args... args) const {
        auto copy = handlers_;
        for (auto& h : copy) h(args...);
    }

private:
    std::vector<std::function<void(Args...)>> handlers_;
};

struct IronSourceEvents {
    SdkEvent<> onInterstitialAdReady;
    SdkEvent<IronSourceError> onInterstitialAdLoadFailed;
    SdkEvent<> onInterstitialAdShowSucceeded;
    SdkEvent<IronSourceError> onInterstitialAdShowFailed;
    SdkEvent<> onInterstitialAdClicked;
    SdkEvent<> onInterstitialAdOpened;
    SdkEvent<> onInterstitialAdClosed;
    SdkEvent<> onInterstitialAdRewarded;
    SdkEvent<> onRewardedVideoAdOpened;
    SdkEvent<> onRewardedVideoAdClosed;
    SdkEvent<bool> onRewardedVideoAvailabilityChanged;
    SdkEvent<> onRewardedVideoAdStarted;
    SdkEvent<> onRewardedVideoAdEnded;
    SdkEvent<IronSourcePlacement> onRewardedVideoAdRewarded;
    SdkEvent<IronSourceError> onRewardedVideoAdShowFailed;
    SdkEvent<IronSourcePlacement> onRewardedVideoAdClicked;
    SdkEvent<> onBannerAdLoaded;
    SdkEvent<IronSourceError> onBannerAdLoadFailed;
    SdkEvent<> onBannerAdClicked;
    SdkEvent<> onBannerAdLeftApplication;
    SdkEvent<> onBannerAdScreenDismissed;
    SdkEvent<> onBannerAdScreenPresented;
};

class IronSourceSdkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnitInterstitial = "INTERSTITIAL";
inline constexpr const char* kUnitRewardedVideo = "REWARDED_VIDEO";
inline constexpr const char* kUnitBanner = "BANNER";
inline constexpr int kBannerTop = 1;
inline constexpr int kBannerBottom = 2;

class IronSource {
public:
    static IronSource& Agent();

    IronSourceEvents events;

    // Configuration and identity.
    void SetClientSideCallbacks(bool on);
    std::string GetAdvertiserId();
    void ValidateIntegration();
    std::string PluginVersion() const { return "cadence-ads-standin 1.0"; }
    void SetUserId(const std::string& id);
    void Init(const std::string& appKey, const std::vector<std::string>& adUnits);
    void OnApplicationPause(bool paused);

    // Interstitials.
    void LoadInterstitial();
    bool IsInterstitialReady() const { return interstitialReady_; }
    void ShowInterstitial();

    // Rewarded videos.
    bool IsRewardedVideoAvailable() const { return rewardedAvailable_; }
    void ShowRewardedVideo();

    // Banners.
    void LoadBanner(int width, int height, int position, const std::string& placement = {});
    void HideBanner();
    void DestroyBanner();

    // What the stand-in shows now, for the game's card in place of a real advertisement: the kind
    // ("interstitial" or "rewarded"; "" while none shows), when it opened and how long it runs (real
    // seconds, the clock of Now()), and from when the player may close it.
    struct ShownAd {
        std::string kind;
        double openedAt = 0;
        double length = 0;
        double closableAt = 0;
        int id = 0;
    };
    const ShownAd& showing() const { return showing_; }
    static double Clock() { return Now(); }
    // The card's close button: an interstitial shown for kClosableAfter seconds closes now. False when
    // nothing may be closed (a rewarded video runs to its end).
    bool CloseShown();
    // An ad may be closed this long after it opened.
    static constexpr double kClosableAfter = 1.0;

    // The stand-in's own controls.
    void LoadScenario(const Json& adsSection);
    void Reset();                 // back to the default scenario, no pending events, no subscribers
    void Pump();                  // delivers due events; the frame loop calls it once per frame
    size_t pendingEvents() const { return queue_.size(); }
    const std::vector<std::string>& calls() const { return calls_; }  // every call the game made, in order
    bool initialised(const std::string& unit) const;

private:
    struct Pending {
        double at;
        std::function<void()> fire;
    };
    void After(double seconds, std::function<void()> fire);
    static double Now();

    Json scenario_ = Json::object();
    std::vector<Pending> queue_;
    std::vector<std::string> calls_;
    std::vector<std::string> units_;
    bool interstitialReady_ = false;
    bool interstitialLoading_ = false;
    bool rewardedAvailable_ = false;
    bool paused_ = false;
    int loadAttempt_ = 0;
    std::string userId_;
    ShownAd showing_;
    int shownCount_ = 0;
    // Starts showing an ad of `kind` for `length` seconds (from its opening, 0.1 s from now).
    int BeginShow(const char* kind, double length);
};

// Adds the ad network stand-in's event delivery to the engine (the input phase) and its reset at shutdown.
void AddAdNetworkModule();
}  // namespace engine::sdk
