#include "services/GameInitialManager.h"

#include "platform/InputFile.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Screen.h"
#include "platform/sdk/Firebase.h"
#include "services/AppsFlyerService.h"
#include "services/Development.h"
#include "services/DoOnMainThread.h"
#include "services/FirebaseManager.h"
#include "services/IAPService.h"
#include "services/UserPropertiesTracker.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace fb = engine::sdk::firebase;

CADENCE_COMPONENT(GameInitialManager);

namespace {
std::string g_settingsFile;
GameInitialManager::AdsInitializer g_adsInit;
// The manager that ran start-up this launch; copies from reloading the start-up scene step aside.
engine::Ref<GameInitialManager> g_running;
}  // namespace

void GameInitialManager::SetSettingsFile(const std::string& path) { g_settingsFile = path; }
const std::string& GameInitialManager::SettingsFile() { return g_settingsFile; }
void GameInitialManager::SetAdsInitializer(AdsInitializer init) { g_adsInit = std::move(init); }

// Missing settings count as permission to log; otherwise the routine's message about unusable
// settings would be silenced by the very problem it reports.
bool GameInitialManager::IsCanShowLog() const { return !initSettingData || initSettingData->enable_log_analytics; }

void GameInitialManager::ShowLog(const std::string& text) const {
    if (IsCanShowLog()) engine::Debug::LogWarning("GameInitialManager->" + text);
}

void GameInitialManager::ShowGM(bool show) {
    if (engine::GameObject* gm = gmCommand.get()) gm->SetActive(show);
}

void GameInitialManager::Awake() {
    // g_running is filled in Start, so the first manager passes this test and a copy from a later
    // scene load does not. The copy's whole root object is destroyed, and duplicate_ makes its
    // OnEnable and Start do nothing should they still run before it goes.
    if (g_running && g_running.get() != this) {
        duplicate_ = true;
        engine::Destroy(transform()->root()->gameObject());
        return;
    }
    // The placed manager is the service: code asking for it (AppsFlyer's key, the ads' settings) must
    // find this one and its settings, not make an empty copy.
    singleton = engine::Ref<GameInitialManager>(this);
    // The services and their settings live for the whole run, across level loads.
    engine::DontDestroyOnLoad(transform()->root()->gameObject());
}

void GameInitialManager::OnEnable() {
    if (duplicate_) return;
    // A handler id of 0 means not subscribed, so enabling twice in a row adds no second handler.
    // The lambdas hold a bare this, which is why OnDisable has to remove them.
    if (!dependencyHandler_)
        dependencyHandler_ = FirebaseManager::onCheckFirebaseDependencyFinish.Add([this](bool ok) { CheckFirebaseDependencyFinish(ok); });
    if (!fetchHandler_)
        fetchHandler_ = FirebaseManager::onRemoteConfigFetchComplete.Add([this](bool ok) { OnRemoteConfigFetchComplete(ok); });
}

void GameInitialManager::OnDisable() {
    if (dependencyHandler_) FirebaseManager::onCheckFirebaseDependencyFinish.Remove(dependencyHandler_);
    if (fetchHandler_) FirebaseManager::onRemoteConfigFetchComplete.Remove(fetchHandler_);
    // Back to 0, so that the next OnEnable subscribes again.
    dependencyHandler_ = fetchHandler_ = 0;
}

// The text is parsed twice: first here to check its syntax and outer shape, then by the field
// reader. For example "[]" is valid JSON but an array, so it is refused. On either refusal
// errorConfig is set and initSettingData stays as it was.
bool GameInitialManager::ReadSettings(const std::string& text, const std::string& where) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        engine::Debug::LogError("Kes GameInitialManager Exception:" + where + ": " + e.what());
        errorConfig = true;
        return false;
    }
    if (!j.is_object()) {
        engine::Debug::LogError("Kes GameInitialManager Exception:" + where + ": expected a JSON object of settings, found " +
                                j.type_name());
        errorConfig = true;
        return false;
    }
    // A member of the wrong type is reported and keeps its default; the rest of the file still counts.
    InitialSettingData data;
    engine::ReadContext ctx(where);
    engine::FromJsonText(text, data, ctx);
    for (auto& e : ctx.errors()) engine::Debug::LogError("Kes GameInitialManager Exception:" + e);
    // Has to come before the move below, which empties data.
    engine::Application::SetIdentifier(data.android_bundle_id);
    initSettingData = std::move(data);
    return true;
}

void GameInitialManager::Start() {
    if (duplicate_) return;
    g_running = engine::Ref<GameInitialManager>(this);
    if (settingJson) {
        // An attached asset wins over the settings file. The fixed path is only a label for error
        // lines when the asset has no path of its own; nothing is opened under that name.
        ReadSettings(settingJson->text, settingJson->assetPath.empty() ? "BuildGame/BuildSetting.json" : settingJson->assetPath);
    } else if (!g_settingsFile.empty()) {
        std::string text, error;
        if (!engine::ReadFileLimited(g_settingsFile, engine::limits::kSettings, "a settings file", text, error)) {
            engine::Debug::LogError("Kes GameInitialManager Exception:" + error);
            errorConfig = true;
        } else {
            ReadSettings(text, g_settingsFile);
        }
    } else {
        errorConfig = true;
    }
    // The main-thread queue must exist before Firebase starts, because Firebase's worker threads
    // hand their answers to it.
    DoOnMainThread::Instance()->Initial();
    FirebaseManager::Instance()->Init();
    StartRoutine("RoutineInitService", RoutineInitService());
    // Hides the console until the settings have their say. The routine waits first, so its own
    // ShowGM call comes after this one and decides.
    ShowGM(false);
}

engine::Routine GameInitialManager::RoutineInitService() {
    co_await engine::WaitForSeconds(0.1f);
    // Past this check initSettingData is known to hold a value, which InitialService and
    // InitIAPService dereference without testing.
    if (errorConfig) {
        ShowLog("Kes Cannot Initial any Service dueto Error setting Json, please drag BuildGame/BuildSetting.json to GameInitialManager->settingJson");
        co_return;
    }
    InitialService();
}

void GameInitialManager::InitialService() {
    const InitialSettingData& s = *initSettingData;
    ShowLog("GameInitialManager:InitialService");
    // Switched before the services start, so that the lines logged through Development during
    // their start already follow the setting.
    Development::SetActiveLog(s.enable_log_analytics);
    ShowGM(s.enable_gm_tool);
    developerToolsOn = s.enable_gm_tool;
    // A build without ad flows only gets a warning here; attribution and purchases still start.
    if (g_adsInit) g_adsInit(s.ironsrc_android_key, UserPropertiesTracker::Instance());
    else Development::Log("GameInitialManager: no ad flows are registered in this build; ads not started", engine::LogType::Warning);
    if (AppsFlyerService* af = AppsFlyerService::Instance()) af->Init();
    InitIAPService();
    ShowLog("Finish Initilal all third party services");
}

void GameInitialManager::InitIAPService() {
    const InitialSettingData& s = *initSettingData;
    size_t c = s.consumable_product_ids.size(), n = s.nonconsumable_product_ids.size(), sub = s.subcription_product_ids.size();
    // The completion may run long after this call, so it holds a Ref that is checked again and
    // plain copies of the three counts, not a reference into the settings.
    engine::Ref<GameInitialManager> self(this);
    // The product lists are passed as null and the ids serve only for the counts in the log. The
    // line appears when IAPService::OnFinishInit reports, not when Init returns.
    IAPService::Instance()->Init(nullptr, nullptr, nullptr, [self, c, n, sub](bool result) {
        if (GameInitialManager* m = self.get())
            m->ShowLog(std::string("InitIAPService:") + (result ? "True" : "False") + ", comsumable=" + std::to_string(c) +
                       ", non-comsumable=" + std::to_string(n) + ", subcription=" + std::to_string(sub));
    });
}

void GameInitialManager::CheckFirebaseDependencyFinish(bool ok) {
    // After a failed check no defaults are set, since Remote Config cannot be used.
    if (ok) SetDefaultValueForRemoteConfig();
}

void GameInitialManager::SetDefaultValueForRemoteConfig() {
    // Our own lines follow the settings as well: a build that asks for no service logs gets none, even
    // when Firebase answers before the debug log is switched.
    if (IsCanShowLog()) Development::Log("GameInitialManager->SetDefaultValueForRemoteConfig", engine::LogType::Warning);
    // Remote Config answers with these until a fetched and activated value replaces them. The keys
    // must match those read in OnRemoteConfigFetchComplete.
    fb::RemoteConfig::SetDefaults({
        {"kes_test_value", std::string("default value")},
        {"default_max_games_between_interstitial_ads", int32_t(1)},
        {"delay_in_seconds_between_interstitial_ads", 2.0},
        {"variable_not_setup_in_remote_config", std::string("not setup variable")},
    });
}

void GameInitialManager::OnRemoteConfigFetchComplete(bool ok) {
    if (!IsCanShowLog()) return;  // the values are only read back for this log
    Development::Log(std::string("GameInitialManager->OnRemoteConfigFetchComplete:") + (ok ? "True" : "False"),
                     engine::LogType::Warning);
    std::string a = fb::RemoteConfig::GetValue("kes_test_value").StringValue;
    int64_t b = fb::RemoteConfig::GetValue("default_max_games_between_interstitial_ads").LongValue();
    double c = fb::RemoteConfig::GetValue("delay_in_seconds_between_interstitial_ads").DoubleValue();
    std::string d = fb::RemoteConfig::GetValue("variable_not_setup_in_remote_config").StringValue;
    Development::Log("Get Remote Config ==>" + a + "," + std::to_string(b) + "," + engine::NumberText(c) + "," + d,
                     engine::LogType::Warning);
}
