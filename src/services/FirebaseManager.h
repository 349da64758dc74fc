#pragma once
// Wraps Firebase: the dependency check, analytics switch, messaging topic and remote config. Firebase
// answers on worker threads; those continuations touch only the SDK, this manager's shared status and
// the main-thread queue, and everything that reaches game code is handed to the main thread.
#include "data/SingletonComponent.h"
#include "platform/sdk/Firebase.h"
#include "platform/sdk/SdkCommon.h"
#include "services/ServiceEvent.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class FirebaseManager : public SingletonComponent<FirebaseManager> {
public:
    using DependencyStatus = engine::sdk::firebase::DependencyStatus;

    // Set in the start-up scene.
    bool enableFirebaseCloudMessage = true;
    bool enableFirebaseRemoteConfig = true;
    bool enableFirebaseAnalytic = true;
    float remoteConfigFetchTimeExpire = 12;  // hours
    std::string topic = "TestTopic";

    // Raised on the main thread: Firebase is ready / a fetch finished (true: no error).
    static inline ServiceEvent<bool> onCheckFirebaseDependencyFinish;
    static inline ServiceEvent<bool> onRemoteConfigFetchComplete;

    FirebaseManager();

    void Init();
    // Analytics collection was switched on; written by a worker thread, so a reader may see it late.
    bool IsFirebaseAnalyticInitSuccess() const { return state_->analyticOk.load(); }
    DependencyStatus dependencyStatus() const { return state_->dependency.load(); }
    // Starts a fetch; `isTest` is not used.
    void FetchRemoteDataData(bool isTest = false);

    int GetIntValueRemoteConfig(const std::string& key) const;
    float GetFloatValueRemoteConfig(const std::string& key) const;
    std::string GetStringValueRemoteConfig(const std::string& key) const;
    bool GetBoolValueRemoteConfig(const std::string& key) const;
    void DisplayAllKeys() const;

    // Firebase analytics calls; SDK failures are caught and logged as "Firebase LogEvent Exception:".
    void LogEvent(const std::string& name);
    void LogEvent(const std::string& name, const std::vector<engine::sdk::firebase::Parameter>& parameters);
    // One parameter per entry, in order: 64-bit integers as integers, float and double as floating point,
    // everything else as its text.
    void LogEvent(const std::string& name, const engine::sdk::ParamMap& map);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void DeclareFields(engine::FieldList<FirebaseManager>& f) {
        f("enableFirebaseCloudMessage", &FirebaseManager::enableFirebaseCloudMessage)(
            "enableFirebaseRemoteConfig", &FirebaseManager::enableFirebaseRemoteConfig)(
            "enableFirebaseAnalytic", &FirebaseManager::enableFirebaseAnalytic)(
            "remoteConfigFetchTimeExpire", &FirebaseManager::remoteConfigFetchTimeExpire)("topic", &FirebaseManager::topic);
    }

    // What worker threads may touch: shared so a continuation outliving this component stays safe.
    struct SharedState {
        std::atomic<bool> analyticOk{false};
        std::atomic<DependencyStatus> dependency{DependencyStatus::UnavailableOther};
    };

private:
    struct Switches {
        bool cloudMessage, remoteConfig, analytic;
        double fetchExpireHours;
        std::string topic;
    };
    Switches Snapshot() const;
    static void InitializeFirebase(const std::shared_ptr<SharedState>& state, const Switches& sw);
    static void StartFetch(double expireHours);
    void SubscribeMessaging();
    void UnsubscribeMessaging();

    std::shared_ptr<SharedState> state_;
    int tokenHandler_ = 0, messageHandler_ = 0;
};
