#pragma once
// Orders the start of the outside services from the build settings: settings read, main-thread queue
// made, Firebase check started, then after 0.1 seconds the debug-log switch, the developer console's
// visibility, ads, attribution and purchases. Lives in the start-up scene and keeps its object across
// scene loads (a later copy, from reloading the start-up scene, removes itself).
#include "data/SingletonComponent.h"
#include "platform/Resources.h"
#include "platform/Routine.h"
#include "services/InitialSettingData.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UserPropertiesTracker;

class GameInitialManager : public SingletonComponent<GameInitialManager> {
public:
    std::shared_ptr<engine::TextAsset> settingJson;  // "BuildGame/BuildSetting.json"
    engine::Ref<engine::GameObject> gmCommand;       // the developer console's root; may be absent
    std::optional<InitialSettingData> initSettingData;
    bool errorConfig = false;

    // Where the app finds the build settings when the component has none attached (--settings, else the
    // shipped assets/BuildGame/BuildSetting.json). "" = nothing to read.
    static void SetSettingsFile(const std::string& path);
    static const std::string& SettingsFile();

    // How the ad flows are started: the ads code registers this (key of the ad network, the tracker).
    using AdsInitializer = std::function<void(const std::string& appKey, UserPropertiesTracker* tracker)>;
    static void SetAdsInitializer(AdsInitializer init);

    const InitialSettingData* InitSettingData() const { return initSettingData ? &*initSettingData : nullptr; }
    // True without settings, else enable_log_analytics.
    bool IsCanShowLog() const;
    void ShowLog(const std::string& text) const;
    void ShowGM(bool show);
    // The build settings turn the developer tools on (enable_gm_tool): the console and the developer
    // keys of a game (End wins, Home loses, K swings the weight). Off until the settings say so.
    static inline bool developerToolsOn = false;

    // Parses a settings text; false (with the log line) when it cannot be used.
    bool ReadSettings(const std::string& text, const std::string& where);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void CheckFirebaseDependencyFinish(bool ok);
    void OnRemoteConfigFetchComplete(bool ok);
    void SetDefaultValueForRemoteConfig();

    static void DeclareFields(engine::FieldList<GameInitialManager>& f) {
        f("settingJson", &GameInitialManager::settingJson)("gmCommand", &GameInitialManager::gmCommand);
    }

private:
    engine::Routine RoutineInitService();
    void InitialService();
    void InitIAPService();

    int dependencyHandler_ = 0, fetchHandler_ = 0;
    bool duplicate_ = false;
};
