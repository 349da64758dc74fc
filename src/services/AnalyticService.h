#pragma once
// One call for every analytics event: LogEvent echoes it to the debug output and fans it out to the
// engine's analytics, Firebase and AppsFlyer as the module says. Main thread only.
#include "data/SingletonComponent.h"
#include "platform/sdk/SdkCommon.h"
#include "services/AnalyticsEventConst.h"
#include "services/Development.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Which sinks an event goes to. The Facebook sink exists in name only.
enum class ANALYTIC_MODULE : int32_t {
    ALL = 0,
    ENGINE = 1,
    FIREBASE = 2,
    APPSFLYER = 3,
    FACEBOOK = 4,
    ENGINE_FIREBASE = 5,
    ENGINE_APPFLYER = 6,
    ENGINE_FACEBOOK = 7,
    ENGINE_FIREBASE_APPSFLYER = 8,
    ENGINE_APPFLYER_FACEBOOK = 9,
    ENGINE_FACEBOOK_FIREBASE = 10,
    ALL_EXCLUDE_APPSFLYER = 11,
};

// A parameter value: text, 32-bit or 64-bit integer, float, double or bool.
using AnalyticValue = engine::sdk::ParamValue;
// Parameters in the order they were added: {{"SceneName", name}, {"Time", 12}, ...}.
using AnalyticParams = engine::sdk::ParamMap;

struct AnalyticSinks {
    bool engine = false, firebase = false, appsflyer = false;
};
// The routing table; values outside it route like ALL.
AnalyticSinks SinksOf(ANALYTIC_MODULE module);

// The text form of a value as the sinks that only take text see it ("7", "True", "1.5").
std::string AnalyticValueText(const AnalyticValue& v);

struct CustomEvent {
    std::string eventName;
    AnalyticParams eventParams;
    CustomEvent() = default;
    explicit CustomEvent(std::string name) : eventName(std::move(name)) {}
    CustomEvent(std::string name, const std::string& key, const std::string& value)
        : eventName(std::move(name)), eventParams{{key, value}} {}
    CustomEvent(std::string name, AnalyticParams params) : eventName(std::move(name)), eventParams(std::move(params)) {}
};

struct CustomEventInt {
    std::string eventName;
    std::vector<std::pair<std::string, int32_t>> eventParams;
    CustomEventInt() = default;
    explicit CustomEventInt(std::string name) : eventName(std::move(name)) {}
    CustomEventInt(std::string name, const std::string& key, int32_t value)
        : eventName(std::move(name)), eventParams{{key, value}} {}
    CustomEventInt(std::string name, std::vector<std::pair<std::string, int32_t>> params)
        : eventName(std::move(name)), eventParams(std::move(params)) {}
};

class AnalyticService : public SingletonComponent<AnalyticService> {
public:
    // A record of one event; kept for the shape of the service, nothing creates one today.
    struct AnalycticEventData {
        std::string eventName;
        AnalyticParams eventData;
        ANALYTIC_MODULE type = ANALYTIC_MODULE::ALL;
    };

    bool isShowDebugLog = true;
    bool isEnableAnalytics = true;
    bool isInitAppFlyerSuccess = false;
    engine::sdk::StringMap paraConvert;  // reused for every AppsFlyer event with parameters

    // An event with parameters (an empty list is a map with no entries: the echo still frames it).
    void LogEvent(const std::string& customEventName, const AnalyticParams& eventData, ANALYTIC_MODULE type);
    // An event without a parameter map.
    void LogEvent(const std::string& customEventName, ANALYTIC_MODULE type);
    void OnAnalyticLogEvent(const CustomEvent& e);

    // The sinks one by one; a null map means "no map".
    void EngineLogEvent(const std::string& name, const AnalyticParams* eventData);
    void FirebaseLogEvent(const std::string& name, const AnalyticParams* eventData);
    void AppsFlyerLogEvent(const std::string& name, const AnalyticParams* eventData);
    void FacebookLogEvent(const std::string& name, const AnalyticParams* eventData);

    // Firebase takes no spaces or "-" in names: both become "_".
    static std::string ValidateFirebaseName(const std::string& text);

    bool IsInitAppFlyerSuccess() const { return isInitAppFlyerSuccess; }
    void SetIsInitAppFlyerSuccess(bool v) { isInitAppFlyerSuccess = v; }

    static void DeclareFields(engine::FieldList<AnalyticService>& f) {
        f("isShowDebugLog", &AnalyticService::isShowDebugLog)("isEnableAnalytics", &AnalyticService::isEnableAnalytics);
    }

private:
    void Send(const std::string& name, const AnalyticParams* eventData, ANALYTIC_MODULE type);
};
