// Wires the outside services to this run: the build settings file and the scenario the stand-in SDKs
// follow (--settings, --sdk-scenario, else the shipped files), the analytics journal in the data
// directory, and a clean stop of the Firebase stand-in's worker threads at shutdown.
#include "app/App.h"
#include "app/Startup.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/sdk/AndroidBridge.h"
#include "platform/sdk/AppsFlyer.h"
#include "platform/sdk/Firebase.h"
#include "platform/sdk/IronSourceSdk.h"
#include "platform/sdk/Scenario.h"
#include "platform/sdk/SdkCommon.h"
#include "services/DoOnMainThread.h"
#include "services/GameInitialManager.h"

#include <filesystem>

namespace cadence {

void ConfigureServices() {
    const auto& opts = cadence::Options();
    std::string settings = opts.settingsFile;
    if (settings.empty()) settings = engine::Resources::FindAssetFile("BuildGame/BuildSetting.json");
    GameInitialManager::SetSettingsFile(settings);

    std::string scenario = opts.sdkScenario;
    if (scenario.empty()) scenario = engine::Resources::FindAssetFile("sdk/scenario.json");
    if (!scenario.empty()) engine::sdk::Scenario::LoadFile(scenario);
    else engine::sdk::Scenario::SetCurrent({});
    // The ad network and the cross-promotion plug-in read their own sections of the same file.
    const auto raw = engine::sdk::Scenario::Current().raw;
    auto section = [&](const char* name) {
        if (!raw.contains(name)) return engine::Json(engine::Json::object());
        if (raw[name].is_object()) return engine::Json(raw[name]);
        engine::Debug::LogError("SDK scenario: " + scenario + ": " + name + ": expected an object; using the default");
        return engine::Json(engine::Json::object());
    };
    engine::sdk::IronSource::Agent().LoadScenario(section("ads"));
    engine::sdk::InHouseAdsPluginStandIn::LoadScenario(section("crossPromotion"));

    engine::sdk::AnalyticsJournal::SetPath(
        (std::filesystem::path(cadence::Env().dataDir) / "analytics.jsonl").string());
}

// Shut down with the engine systems: no worker thread outlives the run.
void AddServicesModule() {
    engine::AddEngineModule("services", nullptr, [] {
        engine::sdk::firebase::Reset();
        engine::sdk::AppsFlyer::Reset();
        DoOnMainThread::ClearQueue();
    });
}

}  // namespace cadence
