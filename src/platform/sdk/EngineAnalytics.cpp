/*
 * Writes each custom event as one journal line and takes the result from the scenario; with the
 * service disabled the event is still journalled, marked with the refusal, so a test can see what
 * the game tried to send.
 */
#include "platform/sdk/EngineAnalytics.h"

#include "platform/sdk/Scenario.h"

namespace engine::sdk {

AnalyticsResult EngineAnalytics::CustomEvent(const std::string& name, const ParamMap& eventData) {
    nlohmann::ordered_json l;
    l["sink"] = "engine";
    l["event"] = name;
    nlohmann::ordered_json ps = nlohmann::ordered_json::array();
    for (auto& [k, v] : eventData) ps.push_back({{"name", k}, {"type", ParamTypeName(v)}, {"value", ParamJson(v)}});
    l["params"] = std::move(ps);
    if (!Scenario::Current().engineAnalytics.enabled) {
        l["result"] = "AnalyticsDisabled";
        AnalyticsJournal::Append(std::move(l));
        return AnalyticsResult::AnalyticsDisabled;
    }
    AnalyticsJournal::Append(std::move(l));
    return AnalyticsResult::Ok;
}

}  // namespace engine::sdk
