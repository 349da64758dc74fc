#include "console/GMCommand.h"

#include "ads/AdHelper.h"
#include "platform/Log.h"
#include "platform/World.h"
#include "services/GameInitialManager.h"
#include "services/UserPropertiesTracker.h"

// The ad commands ask the ad manager directly, as the game's own flows do, so a developer can try each
// kind of ad without playing to an end screen. Without the ad manager in the game they say so.
namespace GMCommandAds {
namespace {

AdHelper* Helper() {
    AdHelper* h = AdHelper::instance.get();
    if (!h) engine::Debug::LogWarning("GMTool: ads are not available (no AdHelper in the game)");
    return h;
}

}  // namespace

void Initialize() {
    AdHelper* h = Helper();
    if (!h) return;
    std::string key;
    if (auto* init = engine::FindObjectOfType<GameInitialManager>(); init && init->InitSettingData())
        key = init->InitSettingData()->ironsrc_android_key;
    else
        engine::Debug::LogWarning("GMTool: no build settings read, the ad network key is empty");
    h->Initialize(key, UserPropertiesTracker::instance.get());
}

void ShowInterstitial() {
    if (AdHelper* h = Helper()) h->ShowInterstitial(nullptr, nullptr, ClickShowAdsType::IntertitialAds);
}

void ShowRewardVideo() {
    if (AdHelper* h = Helper())
        h->ShowRewardVideo(
            RewardType::Ruby, [] { engine::Debug::Log("GMTool: on watched ad reward"); },
            [] { engine::Debug::Log("GMTool: on failed watch video reward"); });
}

void ShowBanner() {
    if (AdHelper* h = Helper())
        h->ShowBannerAds(
            RewardType::Ruby, AdsBannerPosition::BOTTOM, [] { engine::Debug::Log("GMTool: on show banner ads success"); },
            [] { engine::Debug::Log("GMTool: on show banner ads fail"); });
}

}  // namespace GMCommandAds
