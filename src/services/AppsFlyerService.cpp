/*
 * Keeps one component as the shared instance and starts the AppsFlyer SDK in a fixed order: key
 * and app id, SDK start, conversion data, launch, then the flag that lets AnalyticService send.
 */
#include "services/AppsFlyerService.h"

#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/World.h"
#include "platform/sdk/AppsFlyer.h"
#include "services/AnalyticService.h"
#include "services/GameInitialManager.h"

CADENCE_COMPONENT(AppsFlyerService);

AppsFlyerService* AppsFlyerService::Instance() {
    if (AppsFlyerService* p = instance.get()) return p;
    engine::Debug::LogError("InterstitialManager instance is null, is this an error?");
    return nullptr;
}

void AppsFlyerService::Awake() {
    if (instance && instance.get() != this) {
        // Destroys just this component, not the object that carries it.
        engine::Destroy(this);
        return;
    }
    instance = engine::Ref<AppsFlyerService>(this);
}

void AppsFlyerService::OnDestroy() {
    // A removed copy must not clear the slot of the instance that stays.
    if (instance.get() == this) instance.Reset();
}

void AppsFlyerService::Init() {
    engine::Debug::Log("Appsflyer Init:");  // the developer key is never written
    std::string devKey;
    if (GameInitialManager::IsInstanceValid())
        if (auto* s = GameInitialManager::Instance()->InitSettingData()) devKey = s->appsflyer_dev_key;
    engine::sdk::AppsFlyer::setAppsFlyerKey(devKey);
    engine::sdk::AppsFlyer::setAppID(engine::Application::identifier());
    engine::sdk::AppsFlyer::initSDK(devKey);
    engine::sdk::AppsFlyer::getConversionData("StartUp");
    engine::sdk::AppsFlyer::trackAppLaunch();
    AnalyticService* analytics = AnalyticService::Instance();
    // From here on AnalyticService::AppsFlyerLogEvent stops dropping events.
    analytics->isInitAppFlyerSuccess = true;
    // Straight to AppsFlyer, with its own parameter.
    try {
        // This call skips AnalyticService, so its isEnableAnalytics switch and debug echo have no
        // effect here.
        engine::sdk::AppsFlyer::trackRichEvent("af_open_session", {{"af_count", "1"}});
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("AF TrackRichEvent messageError: ") + e.what());
    }
}
