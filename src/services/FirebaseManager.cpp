/*
 * Brings up the Firebase SDK and gives the game access to analytics events, remote config values
 * and cloud messages. Init checks the dependencies asynchronously; once they are available,
 * InitializeFirebase turns on the enabled parts and StartFetch asks for remote config. SDK
 * callbacks hand event raising and message logging to DoOnMainThread, so listeners are called on
 * the main thread. The start-up path works on copied switches and shared state, which lets a late
 * answer arrive after the component is gone. Messaging handlers follow OnEnable and OnDisable.
 */
#include "services/FirebaseManager.h"

#include "platform/Log.h"
#include "services/AnalyticService.h"
#include "services/Development.h"
#include "services/DoOnMainThread.h"
#include "services/GameInitialManager.h"

#include <exception>

namespace fb = engine::sdk::firebase;

CADENCE_COMPONENT(FirebaseManager);

namespace {
// True without build settings or with enable_log_analytics on.
bool SettingsAllowLog() {
    if (!GameInitialManager::IsInstanceValid()) return true;
    const InitialSettingData* s = GameInitialManager::Instance()->InitSettingData();
    return !s || s->enable_log_analytics;
}

// Main thread: the end of a fetch.
void FetchFinished(bool error) {
    if (error) {
        if (SettingsAllowLog()) Development::Log("Firebase RemoteConfig Fetch Error");
        // A canceled or faulted task ends here, before the fetch details are read.
        FirebaseManager::onRemoteConfigFetchComplete.Raise(false);
        return;
    }
    Development::Log("Firebase RemoteConfig Fetch completed successfully!, Developer to do with Firebase Remote Config Here");
    fb::ConfigInfo info = fb::RemoteConfig::Info();
    switch (info.lastFetchStatus) {
        case fb::LastFetchStatus::Success:
            // Activated before the event below, so listeners that read values in it get the
            // fetched ones.
            fb::RemoteConfig::ActivateFetched();
            Development::Log("RemoteConfig Remote data loaded and ready (last fetch time " + info.fetchTime + ").");
            break;
        case fb::LastFetchStatus::Failure:
            if (info.lastFetchFailureReason == fb::FetchFailureReason::Throttled)
                Development::Log("RemoteConfig Fetch throttled until " + info.throttledEndTime);
            else
                Development::Log("RemoteConfig Fetch failed for unknown reason");
            break;
        case fb::LastFetchStatus::Pending:
            Development::Log("RemoteConfig Latest Fetch call still pending.");
            break;
    }
    // true says the fetch task ran to its end; a throttled, failed or pending status also gets
    // here, with nothing newly activated.
    FirebaseManager::onRemoteConfigFetchComplete.Raise(true);
}

// Worker thread: only copies what arrived and hands the logging to the main thread.
void OnTokenReceived(const std::string&) {
    DoOnMainThread::QueueOnMainThread([] { engine::Debug::Log("Firebase Received Registration Token: "); });
}

void OnMessageReceived(const fb::FirebaseMessage& m) {
    // Captured by value, because the task runs later, when the reference may no longer be valid.
    DoOnMainThread::QueueOnMainThread([m] {
        if (m.hasNotification) {
            if (!m.notification.Title.empty()) engine::Debug::Log("title: " + m.notification.Title);
            if (!m.notification.Body.empty()) engine::Debug::Log("body: " + m.notification.Body);
        }
        if (!m.From.empty()) engine::Debug::Log("from: " + m.From);
        if (!m.Link.empty()) engine::Debug::Log("link: " + m.Link);
        if (!m.Data.empty()) {
            engine::Debug::Log("data:");
            for (auto& [k, v] : m.Data) engine::Debug::Log("  " + k + ": " + v);
        }
    });
}
}  // namespace

FirebaseManager::FirebaseManager() : state_(std::make_shared<SharedState>()) {}

FirebaseManager::Switches FirebaseManager::Snapshot() const {
    // Brace initialisation goes by position, so this order has to match the members of Switches.
    return {enableFirebaseCloudMessage, enableFirebaseRemoteConfig, enableFirebaseAnalytic,
            static_cast<double>(remoteConfigFetchTimeExpire), topic};
}

void FirebaseManager::Init() {
    // The continuation holds the shared status and a copy of the switches, never this component: it
    // may answer after the component is gone.
    auto state = state_;
    // Copied now, so switch changes made after this call don't affect the start-up already
    // running.
    Switches sw = Snapshot();
    fb::App::CheckAndFixDependenciesAsync([state, sw](DependencyStatus st) {
        // Stored before the check, so a failed status is kept as well.
        state->dependency.store(st);
        if (st != DependencyStatus::Available) {
            engine::Debug::LogError(std::string("Could not resolve all Firebase dependencies: ") +
                                    fb::DependencyStatusName(st));
            // Start-up ends here: no part is enabled and onCheckFirebaseDependencyFinish isn't
            // raised.
            return;
        }
        InitializeFirebase(state, sw);
    });
}

void FirebaseManager::InitializeFirebase(const std::shared_ptr<SharedState>& state, const Switches& sw) {
    engine::Debug::Log("Kestrune InitializeFirebase");
    if (sw.analytic) {
        fb::Analytics::SetAnalyticsCollectionEnabled(true);
        state->analyticOk.store(true);
    }
    if (sw.cloudMessage) {
        fb::Messaging::SubscribeAsync(sw.topic);
        engine::Debug::Log("Firebase Messaging Initialized");
    }
    // Handed over before the fetch starts, so the defaults are set on the main thread before any
    // fetch result is read back there, however fast the fetch answers.
    DoOnMainThread::QueueOnMainThread([] { onCheckFirebaseDependencyFinish.Raise(true); });
    if (sw.remoteConfig) {
        fb::RemoteConfig::SetConfigSettings({true});
        // DoOnMainThread runs tasks in the order queued, so FetchFinished comes after the
        // dependency event above.
        StartFetch(sw.fetchExpireHours);
        Development::Log("RemoteConfig configured and ready!");
    }
}

// Repeats the fetch with the component's current expiry; the result arrives through
// onRemoteConfigFetchComplete, as after Init.
void FirebaseManager::FetchRemoteDataData(bool) { StartFetch(remoteConfigFetchTimeExpire); }

void FirebaseManager::StartFetch(double expireHours) {
    Development::Log("RemoteConfig Fetching data...");
    fb::RemoteConfig::FetchAsync(expireHours, [](fb::TaskStatus st) {
        // Assumes failure, so only a task neither canceled nor faulted clears it.
        bool error = true;
        if (st == fb::TaskStatus::Canceled) engine::Debug::Log("RemoteConfig Fetch canceled.");
        else if (st == fb::TaskStatus::Faulted) engine::Debug::Log("RemoteConfig Fetch encountered an error.");
        else error = false;
        DoOnMainThread::QueueOnMainThread([error] { FetchFinished(error); });
    });
}

int FirebaseManager::GetIntValueRemoteConfig(const std::string& key) const {
    // The number is narrowed to int, so configured values have to fit in that range.
    return static_cast<int>(fb::RemoteConfig::GetValue(key).LongValue());
}

float FirebaseManager::GetFloatValueRemoteConfig(const std::string& key) const {
    // Single precision keeps about 7 significant digits: 16777217 comes back as 16777216.
    return static_cast<float>(fb::RemoteConfig::GetValue(key).DoubleValue());
}

std::string FirebaseManager::GetStringValueRemoteConfig(const std::string& key) const {
    return fb::RemoteConfig::GetValue(key).StringValue;
}

bool FirebaseManager::GetBoolValueRemoteConfig(const std::string& key) const {
    return fb::RemoteConfig::GetValue(key).BooleanValue();
}

void FirebaseManager::DisplayAllKeys() const {
    Development::Log("RemoteConfig Current Keys:");
    for (auto& k : fb::RemoteConfig::Keys()) Development::Log("Firebase Remotes Key:" + k);
}

void FirebaseManager::LogEvent(const std::string& name) {
    // A std::exception from the SDK is logged and goes no further, so a failed event doesn't
    // disturb the caller.
    try {
        fb::Analytics::LogEvent(name);
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Firebase LogEvent Exception:") + e.what());
    }
}

void FirebaseManager::LogEvent(const std::string& name, const std::vector<fb::Parameter>& parameters) {
    try {
        fb::Analytics::LogEvent(name, parameters);
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Firebase LogEvent Exception:") + e.what());
    }
}

void FirebaseManager::LogEvent(const std::string& name, const engine::sdk::ParamMap& map) {
    std::vector<fb::Parameter> ps;
    ps.reserve(map.size());
    for (auto& [k, v] : map) {
        std::string key = AnalyticService::ValidateFirebaseName(k);
        // int64_t, float and double stay numbers; 32-bit integers, bool and text go as strings, so
        // int32_t 7 arrives as "7" and true as "True". Use int64_t for a whole number that must
        // stay numeric.
        if (auto* l = std::get_if<int64_t>(&v)) ps.emplace_back(key, *l);
        else if (auto* f = std::get_if<float>(&v)) ps.emplace_back(key, static_cast<double>(*f));
        else if (auto* d = std::get_if<double>(&v)) ps.emplace_back(key, *d);
        else ps.emplace_back(key, AnalyticValueText(v));
    }
    // The vector picks the overload above, with its exception handling.
    LogEvent(name, ps);
}

void FirebaseManager::SubscribeMessaging() {
    // 0 means not registered, so a second call adds no duplicate handler.
    if (tokenHandler_ == 0) tokenHandler_ = fb::Messaging::AddTokenReceived(&OnTokenReceived);
    if (messageHandler_ == 0) messageHandler_ = fb::Messaging::AddMessageReceived(&OnMessageReceived);
}

void FirebaseManager::UnsubscribeMessaging() {
    if (tokenHandler_) fb::Messaging::RemoveTokenReceived(tokenHandler_);
    if (messageHandler_) fb::Messaging::RemoveMessageReceived(messageHandler_);
    // Clearing the ids makes another call do nothing, so OnDisable followed by OnDestroy removes
    // each handler once.
    tokenHandler_ = messageHandler_ = 0;
}

void FirebaseManager::OnEnable() {
    if (!enableFirebaseCloudMessage) return;
    fb::Messaging::SetTokenRegistrationOnInitEnabled(true);
    SubscribeMessaging();
}

void FirebaseManager::OnDisable() { UnsubscribeMessaging(); }

void FirebaseManager::OnDestroy() {
    if (enableFirebaseCloudMessage) UnsubscribeMessaging();
}
