/*
 * Runs ad requests on top of the registered ad providers and gives callers the outcome through a
 * success or failure callback. Initialize wires provider events to the handlers here; when as many
 * providers have reported in as are registered, the ready ones go into an interstitial list and a
 * rewarded list, which the show methods draw on. A show call stores its callbacks, asks the first
 * provider in the list and, except for banners, runs a three-second timer beside it. Provider
 * events and timers then use up those callbacks, and a rewarded request that gets no video can
 * pass its own to the interstitial flow.
 */
#include "ads/AdHelper.h"

#include "ads/AdsIronSource.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "services/Development.h"
#include "services/UserPropertiesTracker.h"

CADENCE_COMPONENT(AdHelper);

namespace {
void Log(const std::string& s) { Development::Log(s, engine::LogType::Log); }
// These names are the keys under which the timer routines are started and stopped, so StartRoutine
// and StopRoutine must be given the same one.
const char* kWatchdog = "TimeOutIntertitial";
const char* kRewardTimeout = "TimeOutVideoReward";
const char* kLoadingReward = "TimeLoadingRewardAds";
}  // namespace

// The text goes to analytics as the "reward" parameter, so changing a string here changes the
// recorded data.
std::string ConvertTypeReward(RewardType t) {
    switch (t) {
        case RewardType::Ruby: return "Ruby";
        case RewardType::Energy: return "Energy";
        case RewardType::Continue: return "Continue";
        case RewardType::MultiplyRewards: return "MultiplyRewards";
        case RewardType::Custom: return "Custom";
    }
    // Reached when the value matches no listed enumerator, for example after a cast from a number.
    return "";
}

// The text differs from the enumerator names (RewardVideoAds gives "RewardAds") and goes to
// analytics as "ClickType", so the spelling is part of the recorded data.
std::string ConvertTypeClick(ClickShowAdsType t) {
    switch (t) {
        case ClickShowAdsType::IntertitialAds: return "Intertitial";
        case ClickShowAdsType::RewardVideoAds: return "RewardAds";
        case ClickShowAdsType::NoRewardCallIntertitial: return "NoRewardCallIntertitial";
    }
    return "";
}

// Null until Awake has run on some AdHelper, so callers must check the result; each such call also
// logs an error.
AdHelper* AdHelper::Instance() {
    if (AdHelper* h = instance.get()) return h;
    engine::Debug::LogError("Adhelper instance is null, is this an error?");
    return nullptr;
}

void AdHelper::Awake() {
    // The first helper stays the shared one. A second copy destroys its whole game object, not
    // just this component, and returns before it can replace the reference.
    if (instance && instance.get() != this) {
        engine::Destroy(gameObject());
        return;
    }
    instance = engine::Ref<AdHelper>(this);
    allParamsDics.reserve(3);
}

// Goes to the registered providers in the map, including those that were not ready and so are in
// neither list.
void AdHelper::OnApplicationPause(bool paused) {
    for (auto& [name, p] : adsProvidersMap) p->OnApplicationPaused(paused);
}

// ---- analytics helpers ---------------------------------------------------------------------------------

void AdHelper::Event(const std::string& name) { Event(name, AnalyticParams{}); }

void AdHelper::Event(const std::string& name, AnalyticParams params) {
    // Traced before the service is looked up, so the event name is recorded even when there is no
    // analytics service; the parameters are not in the trace.
    engine::Trace::Write("ad_event", {{"name", name}});
    if (auto* a = AnalyticService::Instance()) a->LogEvent(name, params, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
}

void AdHelper::EventWithShared(const std::string& name) {
    // "videoads_show" and "videoads_finish" reuse one map, refilled each time.
    allParamsDics.clear();
    // Both values are read when the event is sent and belong to the latest request: once an
    // interstitial has stood in for a video, ClickType reads "NoRewardCallIntertitial" until
    // another request sets it.
    allParamsDics.emplace_back("reward", ConvertTypeReward(typeReward));
    allParamsDics.emplace_back("ClickType", ConvertTypeClick(clickShowAdsType));
    engine::Trace::Write("ad_event", {{"name", name}});
    if (auto* a = AnalyticService::Instance()) a->LogEvent(name, allParamsDics, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
}

// Maps an event name to the user's running totals. Names not listed are ignored, and Event does
// not call this, so a handler that wants a total must call both.
void AdHelper::Counter(const std::string& key) {
    auto* t = UserPropertiesTracker::Instance();
    if (!t) return;
    if (key == "fullads_click") t->AddInterstitialClickCount();
    else if (key == "fullads_show") t->AddInterstitialShowCount();
    else if (key == "fullads_finish") t->AddInterstitialFinishCount();
    else if (key == "videoads_click") t->AddRewardVideoClickCount();
    else if (key == "videoads_show") t->AddRewardVideoShowCount();
    else if (key == "videoads_finish") t->AddRewardVideoFinishCount();
    else if (key == "bannerads_click") t->AddBannerAdsClickCount();
    else if (key == "bannerads_show") t->AddBannerAdsShowCount();
}

// Names the type of the stored callable for log text; a lambda appears as its closure type, and an
// empty callback gives an empty string.
std::string AdHelper::CallbackName(const Callback& cb) const {
    if (!cb) return "";
    if (cb.target_type() == typeid(void)) return "";
    return engine::DemangledName(cb.target_type());
}

// ---- initialisation ------------------------------------------------------------------------------------

void AdHelper::RegisterProvider(const std::string& name, std::unique_ptr<AdsProvider> provider) {
    // The map owns the provider, and a repeated name destroys the earlier one. Register before
    // Initialize: it wires just the providers present at that moment, and the ready lists hold raw
    // pointers to the objects owned here.
    adsProvidersMap[name] = std::move(provider);
}

// Call once per provider, since += adds handlers and a second call would make one event run its
// handler twice.
void AdHelper::Wire(AdsProvider* p) {
    engine::Ref<AdHelper> self(this);
    // Turns a member function into an event handler that holds a Ref instead of a bare this, so an
    // event that arrives after the helper is destroyed does nothing.
    auto on = [self](void (AdHelper::*fn)()) {
        return [self, fn] {
            if (AdHelper* h = self.get()) (h->*fn)();
        };
    };
    p->OnInitialized += on(&AdHelper::OnAdsProviderInitialized);
    p->OnInterstitialRequest += on(&AdHelper::OnInterstitialRequest);
    p->OnInterstitialRequestFailed += on(&AdHelper::OnInterstitialFailed);
    p->OnInterstitialRequestSuccess += on(&AdHelper::OnInterstitialRequestSuccess);
    p->OnInterstitialShowSuccess += on(&AdHelper::OnInterstitialShowSuccess);
    p->OnInterstitialShowFailed += on(&AdHelper::OnInterstitialShowFailed);
    p->OnInterstitialClosed += on(&AdHelper::OnInterstitialClosed);
    p->OnInterstitialRewareded += on(&AdHelper::OnInterstitialRewareded);
    p->OnInterstitialClicked += on(&AdHelper::OnInterstitialClicked);
    p->OnRewardVideoOpened += on(&AdHelper::OnRewardVideoOpened);
    p->OnRewardVideoClosed += on(&AdHelper::OnRewardVideoClosed);
    p->OnRewardedVideoAvailabilityChanged += on(&AdHelper::OnRewardedVideoAvailabilityChanged);
    p->OnRewardedVideoAdStarted += on(&AdHelper::OnRewardedVideoAdStarted);
    p->OnRewardedVideoAdEnded += on(&AdHelper::OnRewardedVideoAdEnded);
    p->OnRewardedVideoAdRewarded += on(&AdHelper::OnRewardVideoWatched);
    p->OnRewardedVideoAdShowFailed += on(&AdHelper::OnRewardedVideoAdShowFailed);
    p->OnRewardedVideoAdClicked += on(&AdHelper::OnRewardVideoClicked);
    p->OnBannerOpen += on(&AdHelper::OnBannerOpen);
    p->OnBannerWatched += on(&AdHelper::OnBannerWatched);
    p->OnBannerAdLoaded += on(&AdHelper::OnBannerAdLoaded);
    p->OnBannerAdClicked += on(&AdHelper::OnBannerAdClicked);
    p->OnBannerAdLoadFailed += on(&AdHelper::OnBannerAdLoadFailed);
    p->OnBannerAdLeftApplication += on(&AdHelper::OnBannerAdLeftAppApplication);
    p->OnBannerAdScreenDismissed += on(&AdHelper::OnBannerAdScreenDismissed);
    p->OnBannerAdScreenPresented += on(&AdHelper::OnBannerAdScreenPresented);
}

void AdHelper::Initialize(const std::string& key, UserPropertiesTracker* /*tracker*/) {
    // One shot: a later call returns here, even with another key.
    if (initialized) return;
    initialized = true;
    if (!adsProvidersMap.empty() && nInitializedAdsProviders > 0) return;
    // The built-in provider is made just when nothing was registered beforehand, so a caller can
    // supply its own. Names without a class here get no provider and are logged later as unused.
    if (adsProvidersMap.empty())
        for (const auto& n : adsProviders)
            if (n == "IronSource") RegisterProvider(n, std::make_unique<AdsIronSource>());
    // Reset before the loop because a provider may report in as soon as its routine starts, and a
    // later reset would lose that report.
    nInitializedAdsProviders = 0;
    for (auto& [name, p] : adsProvidersMap) {
        // Wired before its routine starts, so that an early OnInitialized is heard.
        Wire(p.get());
        // The tracker is not handed on: the provider does not set the user id property.
        StartRoutine(p->Initialize(key, nullptr));
    }
}

void AdHelper::OnAdsProviderInitialized() {
    ++nInitializedAdsProviders;
    // Waits for the full count: with two providers the first report gives 1 < 2 and returns, and
    // the second builds the lists.
    if (nInitializedAdsProviders < static_cast<int>(adsProvidersMap.size())) return;
    interstitialProviders.clear();
    rewardVideoProviders.clear();
    // Walks the configured names, not the map, so their order decides which provider is asked
    // first. A provider registered under a name not in adsProviders counts towards the total above
    // but enters neither list.
    for (const auto& n : adsProviders) {
        AdsProvider* p = GetAdsProvider(n);
        if (!p) {
            Log("Ads - Ads provider " + n + " won't be used");
            continue;
        }
        // Readiness is sampled here, when the lists are built; the show methods do not add a
        // provider that becomes ready later.
        if (p->IsInterstitialReady()) interstitialProviders.push_back(p);
        if (p->IsRewardVideoReady()) rewardVideoProviders.push_back(p);
    }
}

AdsProvider* AdHelper::GetAdsProvider(const std::string& name) {
    auto it = adsProvidersMap.find(name);
    return it == adsProvidersMap.end() ? nullptr : it->second.get();
}

// Judged by interstitial readiness; an unknown name gives false.
bool AdHelper::IsAdsProviderInitialized(const std::string& name) {
    AdsProvider* p = GetAdsProvider(name);
    return p && p->IsInterstitialReady();
}

// Also false before the providers have reported in, because the list is still empty.
bool AdHelper::RewardVideoAvailable() {
    for (auto* p : rewardVideoProviders)
        if (p->IsRewardVideoAvailable()) return true;
    return false;
}

// ---- interstitial flow ---------------------------------------------------------------------------------

void AdHelper::StopInterstitialWatchdog() { StopRoutine(kWatchdog); }

void AdHelper::ShowInterstitial(Callback success, Callback failure, ClickShowAdsType kind) {
    Log("Ads - Trigger interstitial");
    Event("fullads_enter");
    clickShowAdsType = kind;
    // Stored before a provider is asked, since it may answer within the call. A new request
    // replaces callbacks still waiting from an earlier one, and those are then not called.
    onIntertitialWatched = std::move(success);
    onIntertitialFailed = std::move(failure);
    indexIntertitialAdsRetry = 0;
    StopInterstitialWatchdog();
    // Started before the check for an empty list, so a caller still gets its failure callback when
    // there is no provider, once the retries run out.
    StartRoutine(kWatchdog, TimeOutIntertitial());
    if (interstitialProviders.empty()) {
        Log("Ads - There is no interstitial provider");
        return;
    }
    Event("fullads_click");
    Counter("fullads_click");
    Event("fullads_request");
    iInterstitalProvider = 0;
    interstitialProviders[0]->ShowInterstitial();
    Event("fullads_user_all_show");
}

engine::Routine AdHelper::TimeOutIntertitial() {
    co_await engine::WaitForSeconds(3.0f);
    ++indexIntertitialAdsRetry;
    iInterstitalProvider = 0;
    if (!interstitialProviders.empty()) interstitialProviders[0]->ShowInterstitial();
    // The count was raised after the wait, so a limit of N means N + 1 waits: with a limit of 2,
    // counts 1 and 2 start another round and 3 gives up, about 9 seconds after the request.
    if (indexIntertitialAdsRetry <= NumberRetryIntertitial) {
        StartRoutine(kWatchdog, TimeOutIntertitial());
        co_return;
    }
    Event("fullads_fail_load");
    indexIntertitialAdsRetry = 0;
    // Taken out of the members before it is called, because the callback may start a new request
    // that stores its own pair.
    Callback failure = TakeInterstitialOutcome(false);
    StopInterstitialWatchdog();
    if (failure) failure();
}

// A request ends in exactly one outcome: whichever answer comes first takes its continuation and drops
// the other, so an ad that shows after its watchdog gave up (or fails after it was shown) changes nothing.
AdHelper::Callback AdHelper::TakeInterstitialOutcome(bool watched) {
    Callback c = watched ? std::move(onIntertitialWatched) : std::move(onIntertitialFailed);
    // Both are emptied explicitly, since a moved-from std::function has no specified value. A
    // later taker gets an empty callback, which the callers test for.
    onIntertitialWatched = nullptr;
    onIntertitialFailed = nullptr;
    return c;
}

void AdHelper::OnInterstitialRequest() {
    Log("Ads - OnInterstitialRequest");
    Event("fullads_request_fail", {{"Error", std::string("Request fail")}});
}

void AdHelper::OnInterstitialRequestSuccess() {
    Log("Ads - OnInterstitialRequestSuccess");
    Event("fullads_request_finish");
}

void AdHelper::OnInterstitialFailed() {
    Log("Ads - Cannot open interstitial from ");
    indexTimeout = 0;
    StopRewardTimeout();
    // Moves on to the next provider: with two in the list, the first failure goes from 0 to 1 and
    // the second reaches 2, which ends the search.
    ++iInterstitalProvider;
    if (iInterstitalProvider >= 0 && iInterstitalProvider < static_cast<int>(interstitialProviders.size())) {
        AdsProvider* p = interstitialProviders[static_cast<size_t>(iInterstitalProvider)];
        Log("Ads - Try to open interstitial from " + p->Name());
        p->ShowInterstitial();
        if (Callback f = TakeInterstitialOutcome(false)) {
            StopInterstitialWatchdog();
            f();
            Event("fullads_fail_load");
        }
    } else {
        // The failure callback is not called here; a watchdog still running delivers it after its
        // last retry.
        Log("Ads - Opening interstitial completely failed");
    }
}

// Showing ends the watchdog but leaves the callbacks in place; the success callback waits for the
// ad to close.
void AdHelper::OnInterstitialShowSuccess() {
    Log("Ads - OnInterstitialShowSuccess");
    StopInterstitialWatchdog();
    Event("fullads_show", {{"ClickType", ConvertTypeClick(clickShowAdsType)}});
    Counter("fullads_show");
}

void AdHelper::OnInterstitialShowFailed() {
    Log("Ads - OnInterstitialShowFailed");
    StopInterstitialWatchdog();
    Event("fullads_fail_load");
}

void AdHelper::OnInterstitialClosed() {
    Log("Ads - OnInterstitialClosed");
    StopInterstitialWatchdog();
    // Taken when the ad closes, so time spent watching it is not part of any interval measured
    // from here.
    interstitialShownTime = engine::Time::realtimeSinceStartup();
    if (iInterstitalProvider >= 0 && iInterstitalProvider < static_cast<int>(interstitialProviders.size())) {
        Event("fullads_finish", {{"ClickType", ConvertTypeClick(clickShowAdsType)}});
        Counter("fullads_finish");
    }
    // Empty if the watchdog or a failed request has already settled this request, so a late close
    // does not call back again.
    if (Callback s = TakeInterstitialOutcome(true)) s();
}

void AdHelper::OnInterstitialRewareded() { Log("Ads - OnInterstitialRewareded"); }
void AdHelper::OnInterstitialClicked() { Log("Ads - OnInterstitialClicked"); }

// ---- rewarded flow -------------------------------------------------------------------------------------

void AdHelper::StopRewardTimeout() { StopRoutine(kRewardTimeout); }

void AdHelper::ShowRewardVideo(RewardType type, Callback watched, Callback failed) {
    clickShowAdsType = ClickShowAdsType::RewardVideoAds;
    Event("videoads_enter");
    // A request made while another is open is dropped: its callbacks are neither stored nor
    // called, and the open request keeps its own.
    if (openingRewardVideo) return;
    onRewardVideoWatched = std::move(watched);
    onRewardVideoFailed = std::move(failed);
    typeReward = type;
    if (rewardVideoProviders.empty()) {
        Log("Ads - There is no rewarded video provider");
        // Nobody could ever answer this request, so it fails at once rather than leaving the caller
        // waiting behind its loading popup.
        if (onRewardVideoFailed) {
            // Called through a copy, because the callback may make a new request that overwrites
            // the member while it is still running.
            Callback f = onRewardVideoFailed;
            f();
        }
        return;
    }
    // Raised before the provider is asked, since OnRewardVideoWatched ignores a reward that
    // arrives while the flag is down.
    openingRewardVideo = true;
    ShowVideoRewardAdsProgress();
    ++indexTimeout;
    StopRewardTimeout();
    StartRoutine(kRewardTimeout, TimeOutVideoReward(indexTimeout));
}

void AdHelper::ShowVideoRewardAdsProgress() {
    Event("videoads_click", {{"reward", ConvertTypeReward(typeReward)}});
    Counter("videoads_click");
    if (rewardVideoProviders.empty()) return;
    Log("Ads - Opening rewarded video from " + rewardVideoProviders[0]->Name());
    iRewardVideoProvider = 0;
    rewardVideoProviders[0]->ShowRewardVideo();
}

engine::Routine AdHelper::TimeOutVideoReward(int generation) {
    indexTimeout = generation;
    co_await engine::WaitForSeconds(3.0f);
    // A changed number means this wait is out of date: if request 4 is waiting and request 5
    // begins, 4 no longer matches and ends quietly. OnInterstitialFailed also cancels a wait by
    // setting the number to 0.
    if (indexTimeout != generation) co_return;
    Log(std::string("Ads - Loading rewarded video time out ") + (openingRewardVideo ? "True" : "False") + " isOpen " +
        (openingRewardVideo ? "True" : "False") + " callback " + CallbackName(onRewardVideoFailed));
    Event("fullads_request_fail", {{"Error", std::string("Time out")}});
    if (openingRewardVideo) {
        if (onRewardVideoFailed) {
            Event("videoads_fail_load");
            FallBackToInterstitial();
        }
        openingRewardVideo = false;
    }
}

engine::Routine AdHelper::TimeLoadingRewardAds() {
    co_await engine::WaitForSeconds(10.0f);
    Log("Ads - Loading rewarded video time out 20 ");
    // Skipped if another rewarded request is open by then, which must not be started twice.
    if (!openingRewardVideo) ShowVideoRewardAdsProgress();
}

void AdHelper::CheckShowIntertitial() {
    for (AdsProvider* p : interstitialProviders) {
        if (p->IsInterstitialReady()) {
            FallBackToInterstitial();
            return;  // one stand-in request; the continuations went with it
        } else {
            // Stopping and restarting under one name leaves a single pending retry, however many
            // unready providers the loop passes.
            StopRoutine(kLoadingReward);
            StartRoutine(kLoadingReward, TimeLoadingRewardAds());
        }
    }
}

// The rewarded request hands its continuations to the interstitial that stands in for it: a video that
// still closes afterwards must not pay a second time.
void AdHelper::FallBackToInterstitial() {
    Callback watched = std::move(onRewardVideoWatched), failed = std::move(onRewardVideoFailed);
    onRewardVideoWatched = nullptr;
    onRewardVideoFailed = nullptr;
    ShowInterstitial(std::move(watched), std::move(failed), ClickShowAdsType::NoRewardCallIntertitial);
}

void AdHelper::OnRewardVideoOpened() {
    Log("Ads - OnRewardVideoOpened");
    // Raised again because the video may open after the timeout has lowered the flag.
    openingRewardVideo = true;
    // Without this, a video longer than the three-second limit would be timed out while it plays.
    StopRewardTimeout();
    EventWithShared("videoads_show");
    Counter("videoads_show");
}

void AdHelper::OnRewardedVideoAdStarted() {
    Log("Ads - OnRewardedVideoAdStarted");
    EventWithShared("videoads_show");
    Counter("videoads_show");
}

// Does not settle the request: the flag and callbacks stay for the reward or close event.
void AdHelper::OnRewardedVideoAdEnded() {
    Log("Ads - OnRewardedVideoAdEnded");
    StopRewardTimeout();
    Event("videoads_end");
}

void AdHelper::OnRewardVideoWatched() {
    std::string name;
    if (iRewardVideoProvider >= 0 && iRewardVideoProvider < static_cast<int>(rewardVideoProviders.size()))
        name = rewardVideoProviders[static_cast<size_t>(iRewardVideoProvider)]->Name();
    Log("Ads - on reward video watched " + name);
    StopRewardTimeout();
    if (!openingRewardVideo) return;
    // Lowered before the callback runs, so that the callback can itself ask for another video.
    openingRewardVideo = false;
    if (onRewardVideoWatched) {
        // Moved out and cleared first, so the close event that follows finds nothing to call and
        // the reward is paid once.
        Callback w = std::move(onRewardVideoWatched);
        onRewardVideoWatched = nullptr;
        w();
    }
    EventWithShared("videoads_finish");
    Counter("videoads_finish");
}

void AdHelper::OnRewardVideoClosed() {
    Log("Ads - OnRewardVideoClosed");
    StopRewardTimeout();
    // Pays here if the reward event has not already done so; after a reward or a fallback the
    // member is empty and the close just lowers the flag.
    if (onRewardVideoWatched) {
        Callback w = std::move(onRewardVideoWatched);
        onRewardVideoWatched = nullptr;
        w();
    }
    openingRewardVideo = false;
}

void AdHelper::OnRewardedVideoAdShowFailed() {
    std::string name;
    if (iRewardVideoProvider >= 0 && iRewardVideoProvider < static_cast<int>(rewardVideoProviders.size()))
        name = rewardVideoProviders[static_cast<size_t>(iRewardVideoProvider)]->Name();
    Log("Ads - Cannot open rewarded video from " + name);
    ++iRewardVideoProvider;
    // Tries the remaining providers in order: with two, a failure of 0 shows 1, and a failure of 1
    // gives 2, which falls through to the interstitial.
    if (iRewardVideoProvider < static_cast<int>(rewardVideoProviders.size())) {
        AdsProvider* p = rewardVideoProviders[static_cast<size_t>(iRewardVideoProvider)];
        Log("Ads - Try to open rewarded video from " + p->Name());
        p->ShowRewardVideo();
        return;
    }
    // After a timeout the flag is already down and the request has been handed on, so a late show
    // failure starts no second fallback.
    if (openingRewardVideo) {
        Event("videoads_fail_load");
        CheckShowIntertitial();
        // TimeLoadingRewardAds retries just while this flag is down, so it must be lowered for the
        // retry to go ahead.
        openingRewardVideo = false;
    }
}

void AdHelper::OnRewardVideoClicked() {
    Log("Ads - OnRewardVideoClicked");
    Event("videoads_click", {{"reward", ConvertTypeReward(typeReward)}});
    Counter("videoads_click");
}

void AdHelper::OnRewardedVideoAvailabilityChanged() { Log("Ads - OnRewardedVideoAvailabilityChanged"); }

// ---- banners -------------------------------------------------------------------------------------------

void AdHelper::ShowBannerAds(RewardType, AdsBannerPosition position, Callback watched, Callback failed) {
    onBannerWatched = std::move(watched);
    onBannerFailed = std::move(failed);
    iRewardVideoProvider = 0;
    // Banners have no list of their own and go to the first rewarded video provider; with none,
    // nothing is shown.
    if (!rewardVideoProviders.empty()) rewardVideoProviders[0]->ShowbannerAds(AdsBannerSize(350, 100), position);
}

void AdHelper::ShowBannerAdsPlacement(RewardType, AdsBannerPosition position, Callback watched, Callback failed,
                                      const std::string& placement) {
    onBannerWatched = std::move(watched);
    onBannerFailed = std::move(failed);
    iRewardVideoProvider = 0;
    if (!rewardVideoProviders.empty())
        rewardVideoProviders[0]->ShowBannerAdsPlacement(AdsBannerSize(350, 100), position, placement);
}

void AdHelper::HideBannerAds() {
    // Asks the same first provider that the show methods use.
    if (!rewardVideoProviders.empty()) rewardVideoProviders[0]->HideBannerAds();
}

void AdHelper::OnBannerWatched() {
    // Called in place and kept, unlike the one-time callbacks above, so it can run again until
    // another banner request replaces it.
    if (onBannerWatched) onBannerWatched();
}

// A loaded banner is counted as shown.
void AdHelper::OnBannerAdLoaded() {
    Event("bannerads_show");
    Counter("bannerads_show");
}

void AdHelper::OnBannerAdClicked() {
    Log("Ads - OnBannerAdClicked");
    Event("bannerads_click");
    Counter("bannerads_click");
}

void AdHelper::OnBannerAdLoadFailed() {
    // Kept after the call too, so repeated load failures are each reported.
    if (onBannerFailed) onBannerFailed();
}
