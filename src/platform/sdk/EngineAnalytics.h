#pragma once
// Stand-in for the engine's own analytics service: custom events with a parameter map. Journalled to
// analytics.jsonl with the sink name "engine", every value with the type it arrived as.
#include "platform/sdk/SdkCommon.h"

namespace engine::sdk {

enum class AnalyticsResult { Ok, NotInitialized, AnalyticsDisabled };

class EngineAnalytics {
public:
    static AnalyticsResult CustomEvent(const std::string& name, const ParamMap& eventData);
};

}  // namespace engine::sdk
