/*
 * Splits cross-promotion into a provider contract, its Android implementation, and a helper
 * component that owns the providers and talks to the callers. Calls run from the helper through
 * the virtual methods to the plug-in; answers run back as the texts of InHouseEventCallback or as
 * raised AdsCallback members. The helper holds one pending completion callback per kind of ad.
 */
#pragma once
// The front of the in-house cross-promotion plug-in (an Android class of ours reached through the
// bridge). Nothing in the game starts it today; its contract is kept so a caller can be added.
#include "ads/AdsProvider.h"
#include "data/SingletonComponent.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The plug-in's event names; each text equals its own field name.
struct InHouseEventCallback {
    static constexpr const char* Cpro_init_fail = "Cpro_init_fail";
    static constexpr const char* Cpro_loaded = "Cpro_loaded";
    static constexpr const char* Cpro_error = "Cpro_error";
    static constexpr const char* Cpro_Request = "Cpro_Request";
    // InHouseCrossPromotionHelper::LogEvent reacts to the init, close, end and error names of the
    // fullads_ and videoads_ groups. The texts are compared with what the plug-in sends, so
    // changing one here cuts its event off.
    static constexpr const char* fullads_init = "fullads_init";
    static constexpr const char* fullads_show = "fullads_show";
    static constexpr const char* fullads_click = "fullads_click";
    static constexpr const char* fullads_close = "fullads_close";
    static constexpr const char* fullads_end = "fullads_end";
    static constexpr const char* fullads_error = "fullads_error";
    static constexpr const char* videoads_init = "videoads_init";
    static constexpr const char* videoads_show = "videoads_show";
    static constexpr const char* videoads_click = "videoads_click";
    static constexpr const char* videoads_close = "videoads_close";
    static constexpr const char* videoads_end = "videoads_end";
    static constexpr const char* videoads_error = "videoads_error";
    static constexpr const char* bannerads_show = "bannerads_show";
    static constexpr const char* bannerads_click = "bannerads_click";
    static constexpr const char* bannerads_close = "bannerads_close";
};

class InHouseCrossPromotionProvider {
public:
    virtual ~InHouseCrossPromotionProvider() = default;
    // Raised by the provider, joined by the helper in OnAdvertisingId: it subscribes to the two
    // init callbacks and to the end and close of interstitials and rewarded videos.
    AdsCallback OnInitIntertitialAds, OnInterstitialRequest, OnInterstitialRequestFailed, OnInterstitialRequestSuccess,
        OnInterstitialShowSuccess, OnInterstitialClosed, OnInterstitialEnd, OnInterstitialClicked, OnInitRewardAds,
        OnRewardVideoRequest, OnRewardVideoShowSuccess, OnRewardVideoClosed, OnRewardedVideoAdsRequestSuccess,
        OnRewardedVideoAdEnded, OnRewardedVideoAdRequestFailed, OnRewardedVideoAdClicked;

    virtual std::string Name() = 0;
    // Takes the text made by BuildActivationText. The helper calls this on its first provider
    // before it starts any provider's Initialize routine.
    virtual void ActiveEngine(const std::string& parmas) = 0;
    virtual engine::Routine Initialize() = 0;
    virtual void OnApplicationPaused(bool isPaused) = 0;
    virtual void OnEnabled() = 0;
    virtual void ShowInterstitial() = 0;
    virtual void ShowRewardVideo() = 0;
    virtual void ShowBanner() = 0;
    virtual bool IsInterstitialReady() = 0;
    virtual bool IsRewardVideoReady() = 0;
};

class InHouseCrossPromotionAndroid : public InHouseCrossPromotionProvider {
public:
    static constexpr const char* NAME = "CrossPromotion";
    // The Java class that every bridge call opens; it has to equal the full class name inside the
    // plug-in.
    static constexpr const char* PackageClassName = "com.kestrune.inhouseads2.InHouseAdsPlugin";

    // Tells that the set-up routine got past its plug-in calls, not that an ad is loaded. Both
    // readiness queries answer with it.
    bool initialized = false;

    std::string Name() override { return NAME; }
    void ActiveEngine(const std::string& parmas) override;
    engine::Routine Initialize() override;
    void OnApplicationPaused(bool) override {}
    void OnEnabled() override {}
    void ShowInterstitial() override;
    void ShowRewardVideo() override;
    void ShowBanner() override;
    bool IsInterstitialReady() override { return initialized; }
    bool IsRewardVideoReady() override { return initialized; }

    void SetCurrentBundleId(const std::string& bundleId);
    void ActiveLog(bool isShow);
    void SetCurrentAppName(const std::string& name);
    void SetCurrentVersion(const std::string& version);
    // Events the plug-in sends to this provider directly.
    void LogEvent(const std::string& eventData);

private:
    void Call(const std::string& method, const std::vector<std::string>& args = {});
    bool hasClass_ = false;
};

class InHouseCrossPromotionHelper : public SingletonComponent<InHouseCrossPromotionHelper> {
public:
    // Travels to the plug-in as "True" or "False" in the activation text; the helper's own log
    // lines don't depend on it.
    bool isShowLog = true;
    std::string iosSecretKey;
    std::string androidSecretKey;
    // Set when ActiveCPro first runs, so it says that the providers were created, not that the
    // advertising id has come.
    bool initialized = false;
    // Empty until the id arrives, and GetAdsId returns it as it stands.
    std::string advertisingId;
    std::vector<std::string> adsProviders{"Crosspromotion"};
    // Owns the providers. interstitialProviders borrows plain pointers from it, so an entry must
    // not be removed while that list still holds its pointer.
    std::map<std::string, std::unique_ptr<InHouseCrossPromotionProvider>> adsProvidersMap;
    std::vector<InHouseCrossPromotionProvider*> interstitialProviders;

    // The two init handlers stay set after a call and can run again, unlike the interstitial and
    // rewarded closed callbacks below, which are used up by one answer.
    std::function<void()> OnIntertitialInitEvent, OnIntertitialEndEvent, OnRewardVideoInitEvent,
        OnRewardVideoEndedEvent, OnBannerEndedEvent;
    // For interstitials and rewarded videos, true means the ad ended or was closed, false that the
    // plug-in reported an error.
    std::function<void(bool)> OnIntertitialClosedEvent, OnRewardVideoClosedEvent, OnBannerClosedEvent;

    void Start() override;
    void OnApplicationPause(bool paused) override;

    void Initialize();
    void ShowIntertitialAds(std::function<void(bool)> onComplete);
    void ShowRewardVideoAds(std::function<void(bool)> onComplete);
    void ShowRewardBannerAds(std::function<void(bool)> onComplete);
    // Reached by its registered name, so a rename has to keep the "LogEvent" text in
    // DeclareFields.
    void LogEvent(const std::string& eventData);
    std::string GetAdsId() const { return advertisingId; }
    std::string GetSecretKey() const;
    InHouseCrossPromotionProvider* GetAdsProvider(const std::string& name);
    bool IsAdsProviderInitialized(const std::string& name);

    // The activation text (throws when this machine has no IPv4 address).
    std::string BuildActivationText(bool withSecret) const;

    static void DeclareFields(engine::FieldList<InHouseCrossPromotionHelper>& f);

private:
    void ActiveCPro();
    // Goes by the id alone: an empty one counts as failure, whatever the other two arguments say.
    void OnAdvertisingId(const std::string& id, bool trackingEnabled, const std::string& error);
    void CompleteInterstitial(bool ok);
    void CompleteRewarded(bool ok);
};
