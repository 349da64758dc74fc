/*
 * Translates between the provider interface and the ad SDK: calls go out to the SDK's shared
 * agent, and its callbacks come back as the provider's own events, raised without arguments.
 * Initialize has to run first, because it stores the key that the unit initialisers hand to the
 * SDK, and those initialisers attach the handlers. Interstitials are preloaded through
 * RequestInterstial, with two flags recording whether a load is running and whether its result
 * should be shown at once. Exceptions from the SDK's show and banner-load calls become failure
 * events instead of reaching the caller.
 */
#include "ads/AdsIronSource.h"

#include "services/Development.h"
#include "services/GameInitialManager.h"
#include "services/UserPropertiesTracker.h"

#include <stdexcept>

using engine::LogType;
using engine::sdk::IronSourceError;
using engine::sdk::IronSourcePlacement;

namespace {
void Log(const std::string& s, LogType level = LogType::Log) { Development::Log(s, level); }
}  // namespace

namespace {
// The build settings as start-up read them; the defaults when nothing has been read (tests, tools).
InitialSettingData BuildSettings() {
    // Falls through to the defaults both when there is no manager and when the manager holds no
    // settings yet.
    if (GameInitialManager::IsInstanceValid())
        if (const InitialSettingData* s = GameInitialManager::Instance()->InitSettingData()) return *s;
    return InitialSettingData{};
}
}  // namespace

// The settings are looked up on each call rather than cached, so an answer given before they were
// read does not stick.
bool AdsIronSource::BannerActive() { return BuildSettings().is_banner_active; }
bool AdsIronSource::InterstitialRewardActive() { return BuildSettings().is_intertitial_reward_active; }

// Runs in three stages: SDK setup before the first wait, an interstitial preload one second later,
// and, if InterstitialRewardActive() holds, the rewarded video unit a further second after that.
engine::Routine AdsIronSource::Initialize(std::string key, UserPropertiesTracker* tracker) {
    // Stored before anything else because each unit initialiser passes APP_KEY to the SDK.
    APP_KEY = std::move(key);
    // The key is a credential: it stays out of the log.
    Log("Ads - Initializing IronSource:", LogType::Warning);
    initialized = false;
    try {
        Sdk().SetClientSideCallbacks(true);
        std::string id = Sdk().GetAdvertiserId();
        Log("Ads - IronSource Advertiser Id : " + id);
        Log("Ads - IronSource validateIntegration");
        Sdk().ValidateIntegration();
        Log(Sdk().PluginVersion());
        Log("Ads - IronSource Init");
        Sdk().SetUserId(id);
        InitInterstitialUnit();
        if (BannerActive()) InitBannerUnit();
        // With this setting on, the rewarded video unit is only postponed; the last stage of this
        // routine initialises it.
        if (InterstitialRewardActive()) engine::Debug::Log("Ads init notthing");
        else InitRewardVideoUnit();
        OnEnabled();
        // Reached only if no step above threw. IsInterstitialReady and IsRewardVideoReady return
        // this flag, so it speaks for the setup, not for a loaded ad.
        initialized = true;
        if (tracker) tracker->SetUID(id);
    } catch (const std::exception&) {
        // Swallowed: the flows see an uninitialised provider and leave it out.
    }
    // Raised after a failed setup too, so a listener must check the provider's state and not take
    // the event as success.
    OnInitialized.Raise();
    co_await engine::WaitForSeconds(1.0f);
    try {
        // Preloads without showing, so that a later ShowInterstitial can find an ad ready.
        RequestInterstial(false);
    } catch (const std::exception&) {
    }
    if (InterstitialRewardActive()) {
        co_await engine::WaitForSeconds(1.0f);
        try {
            InitRewardVideoUnit();
        } catch (const std::exception&) {
        }
    }
}

// The guard is set before any handler is added, so a second call cannot subscribe twice and double
// each event. The handlers capture this, so the provider must outlive the SDK's use of them.
void AdsIronSource::InitInterstitialUnit() {
    if (isInitInterstitialAds) return;
    isInitInterstitialAds = true;
    Sdk().Init(APP_KEY, {engine::sdk::kUnitInterstitial});
    auto& ev = Sdk().events;
    ev.onInterstitialAdReady.Add([this] {
        Log("Ads - IronSource interstitial ready");
        requestingInterstitial = false;
        // An interstitial asked for while it was loading shows itself now: ShowInterstitial would return
        // at once, the show flag being set by that very ask.
        if (showingInterstitial) ShowLoadedInterstitial();
        OnInterstitialRequestSuccess.Raise();
    });
    ev.onInterstitialAdLoadFailed.Add([this](IronSourceError e) {
        Log("Ads - IronSource interstitial not loaded, code: " + std::to_string(e.code) + ", description : " + e.description);
        ++nInterstitialAttempts;
        // A request gets three loads in total: with a maximum of 3, failure counts 1 and 2 load
        // again, and count 3 exceeds 2 and gives up. Clearing both flags then lets
        // ShowInterstitial start a new request.
        if (nInterstitialAttempts > MAX_INTERSTITIAL_ATTEMPTS - 1) {
            showingInterstitial = false;
            requestingInterstitial = false;
        } else {
            Sdk().LoadInterstitial();
        }
        // Raised for each failed load, including those being retried, so one request can raise it
        // three times.
        OnInterstitialRequestFailed.Raise();
    });
    ev.onInterstitialAdShowSucceeded.Add([this] {
        Log("Ads - IronSource interstitial shown");
        OnInterstitialShowSuccess.Raise();
    });
    ev.onInterstitialAdShowFailed.Add([this](IronSourceError e) {
        Log("Ads - IronSource interstitial not shown, code :  " + std::to_string(e.code) + ", description : " + e.description);
        if (OnInterstitialShowFailed.HasSubscribers()) OnInterstitialRequestFailed.Raise();
        RequestInterstial(false);
    });
    ev.onInterstitialAdClicked.Add([this] {
        Log("Ads - IronSource interstitial clicked");
        OnInterstitialClicked.Raise();
    });
    ev.onInterstitialAdOpened.Add([] { Log("Ads - IronSource interstitial opened"); });
    ev.onInterstitialAdClosed.Add([this] {
        Log("Ads - IronSource interstitial closed");
        OnInterstitialClosed.Raise();
        // The shown ad is used up, so the next one starts loading as soon as this one closes.
        RequestInterstial(false);
    });
    ev.onInterstitialAdRewarded.Add([this] {
        Log("Ads - IronSource interstitial rewarded");
        OnInterstitialRewareded.Raise();
    });
}

void AdsIronSource::InitBannerUnit() {
    // When banners are switched off the guard stays unset, so a later call can still initialise
    // the unit.
    if (isIniBannerAds || !BannerActive()) return;
    isIniBannerAds = true;
    Sdk().Init(APP_KEY, {engine::sdk::kUnitBanner});
    auto& ev = Sdk().events;
    ev.onBannerAdLoaded.Add([this] {
        Log("Ads - IronSource banner loaded");
        OnBannerAdLoaded.Raise();
    });
    ev.onBannerAdClicked.Add([this] {
        Log("Ads - IronSource banner click");
        OnBannerAdClicked.Raise();
    });
    ev.onBannerAdLeftApplication.Add([this] {
        Log("Ads - IronSource banner left");
        OnBannerAdLeftApplication.Raise();
    });
    ev.onBannerAdScreenDismissed.Add([this] {
        Log("Ads - IronSource banner dissmiss");
        OnBannerAdScreenDismissed.Raise();
    });
    ev.onBannerAdScreenPresented.Add([this] {
        Log("Ads - IronSource banner present");
        OnBannerAdScreenPresented.Raise();
    });
}

void AdsIronSource::BannerAdLoadFailedEvent(IronSourceError) {
    Log("Ads - IronSource banner loaded fail");
    OnBannerAdLoadFailed.Raise();
}

void AdsIronSource::InitRewardVideoUnit() {
    if (isInitRewardVideoAds) return;
    isInitRewardVideoAds = true;
    Sdk().Init(APP_KEY, {engine::sdk::kUnitRewardedVideo});
    auto& ev = Sdk().events;
    ev.onRewardedVideoAdOpened.Add([this] {
        Log("Ads - IronSource rewarded video opened");
        OnRewardVideoOpened.Raise();
    });
    ev.onRewardedVideoAdClosed.Add([this] {
        Log("Ads - IronSource rewarded video closed");
        OnRewardVideoClosed.Raise();
    });
    ev.onRewardedVideoAvailabilityChanged.Add([this](bool available) {
        Log(std::string("Ads - IronSource rewarded video ready = ") + (available ? "True" : "False"));
        // The new availability is only logged, not passed on; a listener has to ask
        // IsRewardVideoAvailable for it.
        OnRewardedVideoAvailabilityChanged.Raise();
    });
    ev.onRewardedVideoAdStarted.Add([this] {
        Log("Ads - IronSource rewarded video started");
        OnRewardedVideoAdStarted.Raise();
    });
    ev.onRewardedVideoAdEnded.Add([this] {
        Log("Ads - IronSource rewarded video ended");
        OnRewardedVideoAdEnded.Raise();
    });
    ev.onRewardedVideoAdRewarded.Add([this](IronSourcePlacement p) {
        Log("Ads - IronSource rewarded video rewarded: amount = " + std::to_string(p.rewardAmount) + " name = " + p.rewardName);
        // The placement's amount and name go no further than the log, so the listener decides what
        // the reward is.
        OnRewardedVideoAdRewarded.Raise();
    });
    ev.onRewardedVideoAdShowFailed.Add([this](IronSourceError e) {
        Log("Ads - IronSource rewarded video failed, code :  " + std::to_string(e.code) + ", description : " + e.description);
        OnRewardedVideoAdShowFailed.Raise();
    });
    ev.onRewardedVideoAdClicked.Add([this](IronSourcePlacement) {
        Log("Ads - IronSource rewarded video clicked");
        OnRewardedVideoAdClicked.Raise();
    });
}

void AdsIronSource::OnApplicationPaused(bool isPaused) {
    try {
        Sdk().OnApplicationPause(isPaused);
    } catch (const std::exception&) {
    }
}

// Starts a fresh request with a full set of attempts. The state is written before the load call,
// so a callback arriving during that call already sees the right flags.
void AdsIronSource::RequestInterstial(bool thenShow) {
    nInterstitialAttempts = 0;
    showingInterstitial = thenShow;
    requestingInterstitial = true;
    Sdk().LoadInterstitial();
}

void AdsIronSource::ShowLoadedInterstitial() {
    // Cleared before showing, so that the ready event of a later preload does not show an ad
    // nobody asked for.
    showingInterstitial = false;
    try {
        showingInterstitial = false;
        Sdk().ShowInterstitial();
        OnInterstitialClicked.Raise();
    } catch (const std::exception&) {
        OnInterstitialRequestFailed.Raise();
    }
}

void AdsIronSource::ShowInterstitial() {
    // While a load is running, a second request would reset the attempt count and start another
    // load, so the call just returns.
    if (showingInterstitial || requestingInterstitial) return;
    if (!Sdk().IsInterstitialReady()) {
        // Nothing is shown yet: the flag set here makes the ready handler show the ad once it has
        // loaded.
        RequestInterstial(true);
        return;
    }
    ShowLoadedInterstitial();
}

void AdsIronSource::ShowRewardVideo() {
    bool shown = false;
    try {
        if (Sdk().IsRewardedVideoAvailable()) {
            Sdk().ShowRewardedVideo();
            shown = true;
        }
    } catch (const std::exception&) {
        shown = false;
    }
    // An unavailable video and a throwing SDK both end here as one failure event. Raising it
    // outside the try keeps a listener's exception from being swallowed by the catch above.
    if (!shown) OnRewardedVideoAdShowFailed.Raise();
}

void AdsIronSource::ShowbannerAds(AdsBannerSize size, AdsBannerPosition position) {
    Log("[AdsIronSource] show banner");
    try {
        // Any position other than TOP places the banner at the bottom.
        Sdk().LoadBanner(size.Width(), size.Height(),
                         position == AdsBannerPosition::TOP ? engine::sdk::kBannerTop : engine::sdk::kBannerBottom);
    } catch (const std::exception&) {
        OnBannerAdLoadFailed.Raise();
    }
}

void AdsIronSource::ShowBannerAdsPlacement(AdsBannerSize size, AdsBannerPosition position, std::string placementName) {
    Log("[AdsIronSource] show banner");
    try {
        Sdk().LoadBanner(size.Width(), size.Height(),
                         position == AdsBannerPosition::TOP ? engine::sdk::kBannerTop : engine::sdk::kBannerBottom,
                         placementName);
    } catch (const std::exception&) {
        OnBannerAdLoadFailed.Raise();
    }
}

void AdsIronSource::HideBannerAds() {
    try {
        Sdk().HideBanner();
    } catch (const std::exception&) {
    }
}

void AdsIronSource::DestroyBannerAds() {
    try {
        Sdk().DestroyBanner();
    } catch (const std::exception&) {
    }
}

bool AdsIronSource::IsBannerReady() { throw std::logic_error("AdsIronSource.IsBannerReady is not implemented"); }

// Unlike ShowRewardVideo, this has no try block, so an exception from the SDK reaches the caller.
bool AdsIronSource::IsRewardVideoAvailable() { return Sdk().IsRewardedVideoAvailable(); }
