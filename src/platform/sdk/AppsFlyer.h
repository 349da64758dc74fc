#pragma once
// Stand-in for the AppsFlyer SDK, behind the calls the game makes. Main thread only, like the real
// plug-in's entry points. What it receives is journalled to analytics.jsonl with the sink name
// "appsflyer"; the developer key only ever appears masked.
#include "platform/sdk/SdkCommon.h"

#include <string>

namespace engine::sdk {

class AppsFlyer {
public:
    static void setAppsFlyerKey(const std::string& devKey);
    static void setAppID(const std::string& appId);
    static void initSDK(const std::string& devKey);
    // Answers with the scenario's conversion data: the named scene object's "onConversionDataSuccess" or
    // "onConversionDataFail" method is called with the JSON text, when such an object is there.
    static void getConversionData(const std::string& receiverObjectName);
    static void trackAppLaunch();
    // Throws std::runtime_error when the scenario makes rich events fail ("rich_event_error").
    static void trackRichEvent(const std::string& eventName, const StringMap& eventValues);

    static bool started();
    static void Reset();  // between tests
};

}  // namespace engine::sdk
