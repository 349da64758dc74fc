/*
 * Turns each SDK call into one journal line and keeps just the key, the app id and a started flag
 * between calls. initSDK sets that flag, and trackRichEvent reads it only to mark events sent too
 * early, not to refuse them. Conversion data is answered from the scenario inside the call itself,
 * so the receiver runs before getConversionData returns.
 */
#include "platform/sdk/AppsFlyer.h"

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/World.h"
#include "platform/sdk/Scenario.h"

#include <stdexcept>

namespace engine::sdk {
namespace {
using J = nlohmann::ordered_json;
struct State {
    std::string devKey, appId;
    bool started = false;
};
State& S() {
    static State s;
    return s;
}
J Line(const char* kind) {
    J l;
    l["sink"] = "appsflyer";
    l["call"] = kind;
    return l;
}
}  // namespace

void AppsFlyer::setAppsFlyerKey(const std::string& devKey) {
    S().devKey = devKey;
    J l = Line("setAppsFlyerKey");
    l["dev_key"] = MaskSecret(devKey);
    AnalyticsJournal::Append(std::move(l));
}

void AppsFlyer::setAppID(const std::string& appId) {
    S().appId = appId;
    J l = Line("setAppID");
    l["app_id"] = appId;
    AnalyticsJournal::Append(std::move(l));
}

void AppsFlyer::initSDK(const std::string& devKey) {
    S().devKey = devKey;
    // Set even for an empty key; the journal line then carries a warning instead of the call
    // failing.
    S().started = true;
    J l = Line("initSDK");
    l["dev_key"] = MaskSecret(devKey);
    if (devKey.empty()) l["warning"] = "no developer key: attribution would be refused by the service";
    AnalyticsJournal::Append(std::move(l));
}

void AppsFlyer::getConversionData(const std::string& receiverObjectName) {
    AppsFlyerScenario sc = Scenario::Current().appsflyer;
    bool ok = sc.conversion == "success";
    // The success payload is the conversion data as JSON text, the failure payload the plain error
    // text.
    std::string payload = ok ? sc.conversionData.dump() : sc.conversionError;
    std::string method = ok ? "onConversionDataSuccess" : "onConversionDataFail";
    J l = Line("getConversionData");
    l["receiver"] = receiverObjectName;
    l["answer"] = method;
    l["data"] = payload;
    bool delivered = false;
    if (GameObject* go = World::Get().Find(receiverObjectName)) {
        MethodArgs args;
        args.text = payload;
        // Every component is offered the answer, and one that accepts it is enough to count as
        // delivered. Without a matching object the line is still written, with delivered false.
        for (auto& c : go->components())
            if (c->InvokeMethod(method, args)) delivered = true;
    }
    l["delivered"] = delivered;
    AnalyticsJournal::Append(std::move(l));
}

void AppsFlyer::trackAppLaunch() { AnalyticsJournal::Append(Line("trackAppLaunch")); }

void AppsFlyer::trackRichEvent(const std::string& eventName, const StringMap& eventValues) {
    // Checked before the line is built, so a failing event leaves no trace in the journal.
    std::string err = Scenario::Current().appsflyer.richEventError;
    if (!err.empty()) throw std::runtime_error(err);
    J l;
    l["sink"] = "appsflyer";
    l["event"] = eventName;
    J ps = J::array();
    for (auto& [k, v] : eventValues) ps.push_back(J{{"name", k}, {"type", "string"}, {"value", v}});
    l["params"] = std::move(ps);
    if (!S().started) l["started"] = false;
    AnalyticsJournal::Append(std::move(l));
}

bool AppsFlyer::started() { return S().started; }

// Assigning a fresh state also clears the started flag, so the next test's early events are marked
// again.
void AppsFlyer::Reset() { S() = State{}; }

}  // namespace engine::sdk
