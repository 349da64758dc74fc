#pragma once
// The scenario that drives the stand-in SDKs: how Firebase, AppsFlyer and the engine's analytics answer
// in this run. Loaded from the file given with --sdk-scenario, else the shipped assets/sdk/scenario.json;
// without either the defaults below hold (everything available and successful, short delays).
//
// File format: one JSON object. Every member is optional; a missing one keeps its default, an unknown one
// is reported as a warning and ignored, a wrong-typed one is reported as an error (with its path) and keeps
// its default. Sections belonging to other stand-ins (for example "ads", read by the ad network's
// stand-in) are left alone here.
//
// {
//   "firebase": {
//     "dependency": "Available",        // result of the dependency check: Available, UnavailableDisabled,
//                                       // UnavailableInvalid, UnavailableMissing, UnavailablePermission,
//                                       // UnavailableUpdaterequired, UnavailableUpdating, UnavailableOther
//     "dependency_delay_ms": 30,        // the check answers on a worker thread after this long
//     "fetch": "completed",             // remote-config fetch outcome:
//                                       //   completed  - the task completes, last fetch succeeded
//                                       //   failed     - the task faults
//                                       //   cancelled  - the task is cancelled
//                                       //   throttled  - the task completes, last fetch failed: throttled
//                                       //   failure    - the task completes, last fetch failed: error
//                                       //   pending    - the task completes, last fetch still pending
//     "fetch_delay_ms": 80,             // the fetch answers on a worker thread after this long
//     "throttle_seconds": 3600,         // how long a throttled fetch blocks further fetches
//     "remote_values": { "key": "text or number or bool", ... },  // what a successful fetch brings
//     "log_event_error": "",            // not empty: every analytics event call fails with this message
//     "token": "sample-registration-token",  // messaging registration token ("" = none is raised)
//     "token_delay_ms": 50,
//     "messages": [                     // messages raised on a worker thread once messaging is up
//       { "delay_ms": 200, "title": "", "body": "", "from": "", "link": "", "data": { "k": "v" } }
//     ]
//   },
//   "appsflyer": {
//     "conversion": "success",          // success or fail: the conversion-data answer
//     "conversion_data": { "af_status": "Organic" },
//     "conversion_error": "no conversion data",  // the text of a failed answer
//     "rich_event_error": ""            // not empty: rich events fail with this message
//   },
//   "engine_analytics": { "enabled": true },  // false: custom events are refused (not journalled as sent)
//   "ads": { ... }                      // the ad network's stand-in
// }
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace engine::sdk {

struct ScenarioMessage {
    int delayMs = 0;
    std::string title, body, from, link;
    std::vector<std::pair<std::string, std::string>> data;
};

struct FirebaseScenario {
    std::string dependency = "Available";
    int dependencyDelayMs = 30;
    std::string fetch = "completed";
    int fetchDelayMs = 80;
    double throttleSeconds = 3600;
    std::vector<std::pair<std::string, std::string>> remoteValues;
    std::string logEventError;
    std::string token = "sample-registration-token";
    int tokenDelayMs = 50;
    std::vector<ScenarioMessage> messages;
};

struct AppsFlyerScenario {
    std::string conversion = "success";
    nlohmann::ordered_json conversionData = nlohmann::ordered_json::object();
    std::string conversionError = "no conversion data";
    std::string richEventError;
};

struct EngineAnalyticsScenario {
    bool enabled = true;
};

struct Scenario {
    FirebaseScenario firebase;
    AppsFlyerScenario appsflyer;
    EngineAnalyticsScenario engineAnalytics;
    nlohmann::ordered_json raw = nlohmann::ordered_json::object();  // the whole file, for other stand-ins

    // Parses a scenario text; problems (what and where) go to *problems. Never throws.
    static Scenario FromText(const std::string& text, const std::string& where, std::vector<std::string>* problems);

    // The scenario of this run (defaults until one is loaded). Copy on read: workers read it too.
    static Scenario Current();
    static void SetCurrent(Scenario s);
    // Loads a file and makes it current; false (problems logged, defaults kept) when it cannot be read.
    // Problems inside a readable file are logged and the rest of the file still counts.
    static bool LoadFile(const std::string& path);
};

}  // namespace engine::sdk
