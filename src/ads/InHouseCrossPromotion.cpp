/*
 * Starts the cross-promotion providers once an advertising id has arrived, and turns their events
 * into completion calls for whoever asked for an ad. Initialize creates the providers and requests
 * the id; OnAdvertisingId then sends the activation text, subscribes to each provider and starts
 * its set-up routine. A show call stores the caller's callback and goes to the first provider,
 * which calls a static Java method. Answers return as event names through either LogEvent, and for
 * interstitials and rewarded videos both ways meet in CompleteInterstitial and CompleteRewarded.
 */
#include "ads/InHouseCrossPromotion.h"

#include "ads/IPManager.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/sdk/AndroidBridge.h"

CADENCE_COMPONENT(InHouseCrossPromotionHelper);

namespace {
const char* kTag = "[CrossPromotion: ] ";
bool IsIos() { return engine::Application::platform() == "IPhonePlayer"; }
}  // namespace

// ---- the Android provider ------------------------------------------------------------------------------

void InHouseCrossPromotionAndroid::Call(const std::string& method, const std::vector<std::string>& args) {
    engine::sdk::AndroidJavaClass plugin(PackageClassName);
    plugin.CallStatic(method, args);
}

engine::Routine InHouseCrossPromotionAndroid::Initialize() {
    engine::Debug::Log(std::string(kTag) + "Init 0 ");
    initialized = false;
    try {
        engine::Debug::Log(std::string(kTag) + "Init ");
        auto* helper = InHouseCrossPromotionHelper::Instance();
        // The id is known by now, because OnAdvertisingId stores it before it starts this routine.
        Call("SetAdsId", {helper->GetAdsId()});
        Call("InitialAds", {helper->GetSecretKey()});
    } catch (const std::exception&) {
        // The plug-in's own failures must not stop the game; the provider still counts as set up.
    }
    OnEnabled();
    // Set ahead of the wait, so the readiness queries already answer true while the routine has a
    // second left to run. It is set after a caught failure too.
    initialized = true;
    co_await engine::WaitForSeconds(1.0f);
}

// A failure is logged and goes no further, so OnAdvertisingId carries on with subscribing to the
// providers and starting them.
void InHouseCrossPromotionAndroid::ActiveEngine(const std::string& parmas) {
    engine::Debug::Log(std::string(kTag) + "activate engine");
    try {
        engine::sdk::AndroidJavaClass plugin(PackageClassName);
        (void)plugin.CallStaticInt("ActiveEngine", {parmas});
    } catch (const std::exception& e) {
        engine::Debug::LogWarning(std::string(kTag) + "activation failed: " + e.what());
    }
}

void InHouseCrossPromotionAndroid::ShowInterstitial() {
    engine::Debug::Log(std::string(kTag) + "show intertitial ads ");
    Call("ShowIntertitialAds");
}
void InHouseCrossPromotionAndroid::ShowRewardVideo() {
    engine::Debug::Log(std::string(kTag) + "show reward video ads ");
    Call("ShowRewardAds");
}
void InHouseCrossPromotionAndroid::ShowBanner() {
    engine::Debug::Log(std::string(kTag) + "show banner ads ");
    Call("ShowBannerAds");
}
// The plug-in gets the id with a closing semicolon: "a.b" is sent as "a.b;".
void InHouseCrossPromotionAndroid::SetCurrentBundleId(const std::string& id) { Call("SetCurrentBundleId", {id + ";"}); }
void InHouseCrossPromotionAndroid::ActiveLog(bool) { SetCurrentBundleId(engine::Application::identifier()); }
void InHouseCrossPromotionAndroid::SetCurrentAppName(const std::string& n) { Call("SetCurrentAppName", {n}); }
void InHouseCrossPromotionAndroid::SetCurrentVersion(const std::string& v) { Call("SetCurrentVersion", {v}); }

// Four exact names raise a callback here and reach the helper through its subscriptions. Any other
// text, errors included, is just logged on this path; the error events are handled in
// InHouseCrossPromotionHelper::LogEvent.
void InHouseCrossPromotionAndroid::LogEvent(const std::string& eventData) {
    engine::Debug::Log(std::string(kTag) + "callback from Android " + eventData);
    if (eventData == InHouseEventCallback::videoads_end) {
        engine::Debug::Log(std::string(kTag) + "videoads_end");
        OnRewardedVideoAdEnded.Raise();
    } else if (eventData == InHouseEventCallback::videoads_close) {
        engine::Debug::Log(std::string(kTag) + "videoads_close");
        OnRewardVideoClosed.Raise();
    } else if (eventData == InHouseEventCallback::fullads_end) {
        engine::Debug::Log(std::string(kTag) + "fullads_end");
        OnInterstitialEnd.Raise();
    } else if (eventData == InHouseEventCallback::fullads_close) {
        engine::Debug::Log(std::string(kTag) + "fullads_close");
        OnInterstitialClosed.Raise();
    }
}

// ---- the manager -------------------------------------------------------------------------------------------

void InHouseCrossPromotionHelper::DeclareFields(engine::FieldList<InHouseCrossPromotionHelper>& f) {
    f("isShowLog", &InHouseCrossPromotionHelper::isShowLog)("iosSecretKey", &InHouseCrossPromotionHelper::iosSecretKey)(
        "androidSecretKey", &InHouseCrossPromotionHelper::androidSecretKey)(
        "adsProviders", &InHouseCrossPromotionHelper::adsProviders);
    // The plug-in reports back by sending its event names here.
    f.Method("LogEvent", &InHouseCrossPromotionHelper::LogEvent);
}

// The object has to survive scene loads because it owns the providers and holds the callbacks of
// ads still on screen.
void InHouseCrossPromotionHelper::Start() { engine::DontDestroyOnLoad(gameObject()); }

void InHouseCrossPromotionHelper::OnApplicationPause(bool paused) {
    for (auto& [name, p] : adsProvidersMap) p->OnApplicationPaused(paused);
}

std::string InHouseCrossPromotionHelper::GetSecretKey() const { return IsIos() ? iosSecretKey : androidSecretKey; }

void InHouseCrossPromotionHelper::ActiveCPro() {
    // A repeated call stops here, which keeps interstitialProviders from receiving the same
    // pointers twice.
    if (initialized || !adsProvidersMap.empty()) return;
    initialized = true;
    for (const auto& n : adsProviders)
        if (n == "Crosspromotion") adsProvidersMap[n] = std::make_unique<InHouseCrossPromotionAndroid>();
    // This walks the configured list, not the map, because the map is sorted by name. The
    // configured order matters: the first entry serves the show calls.
    for (const auto& n : adsProviders) {
        auto it = adsProvidersMap.find(n);
        if (it != adsProvidersMap.end()) interstitialProviders.push_back(it->second.get());
    }
}

void InHouseCrossPromotionHelper::Initialize() {
    ActiveCPro();
    // The id arrives through a callback that may outlast this component, so the callback holds a
    // Ref and checks it before use.
    engine::Ref<InHouseCrossPromotionHelper> self(this);
    engine::sdk::AdvertisingId::Request([self](const std::string& id, bool tracking, const std::string& error) {
        if (auto* h = self.get()) h->OnAdvertisingId(id, tracking, error);
    });
}

// Joins twelve fields by position, each closed with a semicolon, and ends with two more: fields a
// and b alone would give "a;b;;;". Without the secret the fifth field is left empty but keeps its
// place, so both forms have the same layout. Adding or moving a field changes what the receiver
// reads at every later position.
std::string InHouseCrossPromotionHelper::BuildActivationText(bool withSecret) const {
    std::vector<std::string> fields = {
        advertisingId,
        engine::Application::identifier(),
        engine::Application::version(),
        engine::Application::productName(),
        withSecret ? GetSecretKey() : std::string(),
        isShowLog ? "True" : "False",
        engine::SystemInfo::deviceModel(),
        engine::SystemInfo::deviceName(),
        engine::SystemInfo::deviceType(),
        engine::SystemInfo::operatingSystem(),
        engine::SystemInfo::systemLanguage(),
        IPManager::GetLocalIPAddress(),
    };
    std::string text;
    for (const auto& f : fields) text += f + ";";
    return text + ";;";
}

void InHouseCrossPromotionHelper::OnAdvertisingId(const std::string& id, bool, const std::string&) {
    advertisingId = id;
    // An empty id ends the start here: no activation text is sent, nothing is subscribed and no
    // provider's Initialize runs.
    if (advertisingId.empty()) return;
    std::string text, shown;
    // Finding the local address can throw. Both texts are built before any provider is touched, so
    // a failure leaves nothing half started.
    try {
        text = BuildActivationText(true);
        shown = BuildActivationText(false);
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
        return;
    }
    // The secret never reaches the log.
    engine::Debug::Log(std::string(kTag) + "params 2 " + shown);
    if (!interstitialProviders.empty()) interstitialProviders[0]->ActiveEngine(text);
    engine::Ref<InHouseCrossPromotionHelper> self(this);
    for (auto& [name, p] : adsProvidersMap) {
        InHouseCrossPromotionProvider* prov = p.get();
        // The provider callbacks capture a Ref instead of this, and do nothing once the helper is
        // gone.
        auto complete = [self](bool interstitial) {
            if (auto* h = self.get()) interstitial ? h->CompleteInterstitial(true) : h->CompleteRewarded(true);
        };
        // The handler is looked up when the event is raised, so one that is set after the start,
        // or replaced later, is still the one called.
        prov->OnInitIntertitialAds += [self] {
            if (auto* h = self.get(); h && h->OnIntertitialInitEvent) h->OnIntertitialInitEvent();
        };
        prov->OnInitRewardAds += [self] {
            if (auto* h = self.get(); h && h->OnRewardVideoInitEvent) h->OnRewardVideoInitEvent();
        };
        // An ad may report both its end and its close. Either one completes the request; the
        // second finds the callback already taken and does nothing.
        prov->OnInterstitialEnd += [complete] { complete(true); };
        prov->OnInterstitialClosed += [complete] { complete(true); };
        prov->OnRewardedVideoAdEnded += [complete] { complete(false); };
        prov->OnRewardVideoClosed += [complete] { complete(false); };
        StartRoutine(prov->Initialize());
    }
}

void InHouseCrossPromotionHelper::CompleteInterstitial(bool ok) {
    // The callback is taken out and the member emptied before the call, because the callback may
    // itself ask for the next ad. Emptying the member afterwards would wipe the callback that new
    // request had just stored. The explicit nullptr is needed since a moved-from std::function has
    // an unspecified state.
    auto cb = std::move(OnIntertitialClosedEvent);
    OnIntertitialClosedEvent = nullptr;
    if (cb) cb(ok);
}

void InHouseCrossPromotionHelper::CompleteRewarded(bool ok) {
    auto cb = std::move(OnRewardVideoClosedEvent);
    OnRewardVideoClosedEvent = nullptr;
    if (cb) cb(ok);
}

void InHouseCrossPromotionHelper::ShowIntertitialAds(std::function<void(bool)> onComplete) {
    // Stored before the provider is called, so an answer that arrives during the call finds it.
    OnIntertitialClosedEvent = std::move(onComplete);
    if (interstitialProviders.empty()) {
        engine::Debug::LogWarning(std::string(kTag) + "not initialised: no provider to show an interstitial");
        return;
    }
    interstitialProviders[0]->ShowInterstitial();
}

void InHouseCrossPromotionHelper::ShowRewardVideoAds(std::function<void(bool)> onComplete) {
    OnRewardVideoClosedEvent = std::move(onComplete);
    if (interstitialProviders.empty()) {
        engine::Debug::LogWarning(std::string(kTag) + "not initialised: no provider to show a rewarded video");
        return;
    }
    // Rewarded videos go to the first entry of the interstitial list too; one list serves every
    // kind of ad.
    interstitialProviders[0]->ShowRewardVideo();
}

void InHouseCrossPromotionHelper::ShowRewardBannerAds(std::function<void(bool)> onComplete) {
    OnBannerClosedEvent = std::move(onComplete);
    if (interstitialProviders.empty()) {
        engine::Debug::LogWarning(std::string(kTag) + "not initialised: no provider to show a banner");
        return;
    }
    interstitialProviders[0]->ShowBanner();
}

// Receives the plug-in's event texts by name. Ends and closes must match exactly, while an error
// name may stand anywhere in the text, so "fullads_error 3" still completes the interstitial with
// false.
void InHouseCrossPromotionHelper::LogEvent(const std::string& eventData) {
    using E = InHouseEventCallback;
    if (eventData == E::videoads_init && OnRewardVideoInitEvent) OnRewardVideoInitEvent();
    if (eventData == E::videoads_end || eventData == E::videoads_close) CompleteRewarded(true);
    // An error is reported only while a caller waits; after the request is completed, a late one
    // is ignored.
    if (eventData.find(E::videoads_error) != std::string::npos && OnRewardVideoClosedEvent) {
        engine::Debug::LogError("ad request failed to load: " + eventData);
        CompleteRewarded(false);
    }
    if (eventData == E::fullads_init && OnIntertitialInitEvent) OnIntertitialInitEvent();
    if (eventData == E::fullads_end || eventData == E::fullads_close) CompleteInterstitial(true);
    if (eventData.find(E::fullads_error) != std::string::npos && OnIntertitialClosedEvent) {
        engine::Debug::LogError("ad request failed to load: " + eventData);
        CompleteInterstitial(false);
    }
}

// The map keeps ownership of the returned provider. An unknown name gives null.
InHouseCrossPromotionProvider* InHouseCrossPromotionHelper::GetAdsProvider(const std::string& name) {
    auto it = adsProvidersMap.find(name);
    return it == adsProvidersMap.end() ? nullptr : it->second.get();
}

// False covers both an unknown name and a provider that isn't ready.
bool InHouseCrossPromotionHelper::IsAdsProviderInitialized(const std::string& name) {
    auto* p = GetAdsProvider(name);
    return p && p->IsInterstitialReady();
}
