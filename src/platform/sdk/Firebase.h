#pragma once
// Stand-in for the Firebase SDK: dependency check, analytics, remote config and cloud messaging, behind
// the calls the game makes. Like the real SDK it answers the dependency check, fetches and messaging
// events on worker threads; the continuations given here run there, never on the main thread.
// How it answers comes from the SDK scenario (platform/sdk/Scenario.h). What analytics receives is
// journalled to analytics.jsonl with the sink name "firebase".
#include "platform/sdk/SdkCommon.h"

#include <functional>
#include <string>
#include <vector>

namespace engine::sdk::firebase {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther,
};
const char* DependencyStatusName(DependencyStatus s);

// How an asynchronous call ended, as its continuation sees it.
enum class TaskStatus { RanToCompletion, Faulted, Canceled };

class App {
public:
    // Checks (and would fix) the native dependencies; `continuation` runs on a worker thread.
    static void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation);
};

// One analytics parameter as Firebase takes it: integer, floating point or text.
struct Parameter {
    std::string name;
    std::variant<int64_t, double, std::string> value;
    Parameter(std::string n, int64_t v) : name(std::move(n)), value(v) {}
    Parameter(std::string n, double v) : name(std::move(n)), value(v) {}
    Parameter(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
};

// Analytics calls throw std::runtime_error when the scenario makes the SDK fail ("log_event_error").
class Analytics {
public:
    static void SetAnalyticsCollectionEnabled(bool enabled);
    static bool collectionEnabled();
    static void LogEvent(const std::string& name);
    static void LogEvent(const std::string& name, const std::vector<Parameter>& parameters);
    static void LogEvent(const std::string& name, const std::string& parameterName, const std::string& value);
    static void SetUserProperty(const std::string& name, const std::string& value);
};

enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { Invalid, Throttled, Error };

struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
    std::string fetchTime;         // local date and time of the last successful fetch, "" before one
    std::string throttledEndTime;  // local date and time at which throttling ends, "" when not throttled
};

enum class ValueSource { StaticValue, DefaultValue, RemoteValue };

// A stored value; the typed forms are the SDK's conversions of its text (0 / false when it has none).
struct ConfigValue {
    std::string StringValue;
    ValueSource source = ValueSource::StaticValue;
    int64_t LongValue() const;
    double DoubleValue() const;
    bool BooleanValue() const;
};

struct ConfigSettings {
    bool IsDeveloperMode = false;
};

class RemoteConfig {
public:
    static void SetDefaults(const ParamMap& defaults);
    static void SetConfigSettings(const ConfigSettings& settings);
    static ConfigSettings Settings();
    // Fetches unless values younger than `cacheExpirationHours` are cached; `continuation` runs on a worker
    // thread. Fetched values count only after ActivateFetched.
    static void FetchAsync(double cacheExpirationHours, std::function<void(TaskStatus)> continuation);
    static bool ActivateFetched();
    static ConfigValue GetValue(const std::string& key);
    static std::vector<std::string> Keys();  // defaults and activated values, sorted
    static ConfigInfo Info();
    static int networkFetchCount();  // fetches that went beyond the cache (for tests)
};

struct Notification {
    std::string Title, Body;
};
struct FirebaseMessage {
    bool hasNotification = false;
    Notification notification;
    std::string From, Link;
    std::vector<std::pair<std::string, std::string>> Data;
};

class Messaging {
public:
    static void SetTokenRegistrationOnInitEnabled(bool enabled);
    // Handlers run on a worker thread. Removing waits for a handler that is running to return.
    static int AddTokenReceived(std::function<void(const std::string& token)> handler);
    static void RemoveTokenReceived(int id);
    static int AddMessageReceived(std::function<void(const FirebaseMessage&)> handler);
    static void RemoveMessageReceived(int id);
    static void SubscribeAsync(const std::string& topic);
    static std::vector<std::string> SubscribedTopics();
};

// ---- control of the stand-in (not part of the SDK's surface) ----
// Blocks until every worker-thread answer given so far (and any it started) has run.
void WaitForWorkers();
// Stops pending answers (sleeping workers wake and give up), joins them and forgets all state.
// Used at shutdown and between tests.
void Reset();
// On: the answers' delays count the clock AdvanceFrameClock is given (from 0 at the switch) instead of
// real time, and AdvanceFrameClock returns only once every answer due by then has run. Off: they sleep
// real time again (an answer still waiting answers at once).
void SetFrameClock(bool on);
void AdvanceFrameClock(double now);
// The engine module: the frame loop advances the clock with Time::realtimeSinceStartup at the start of
// each frame (game time in a headless run, so its answers never depend on the machine's speed).
void AddFirebaseModule();

}  // namespace engine::sdk::firebase
