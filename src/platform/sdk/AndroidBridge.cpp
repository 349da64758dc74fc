/*
 * Routes static calls by class name to registered handlers, and carries text and callbacks back to
 * the game later. Calls run at once on the caller's stack, while SendMessage and the advertising
 * id request only queue work in one shared state that Pump drains on the frame. The plug-in
 * handler records a call, picks the outcome from the loaded scenario and answers through that same
 * queue, so the game hears of it in a later Pump. The state has no lock, so its users must share
 * one thread.
 */
#include "platform/sdk/AndroidBridge.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <algorithm>

namespace engine::sdk {

namespace {
struct BridgeState {
    std::map<std::string, AndroidStaticHandler> classes;
    struct Msg {
        // Absolute due time on the real-time clock, already including the delay.
        double at;
        std::string object, method, text;
    };
    std::vector<Msg> messages;
    std::vector<std::pair<double, std::function<void()>>> tasks;
    Json pluginScenario = Json::object();
    std::vector<std::string> pluginCalls;
    std::string receiver = "[@InHouseCrossPromotionHelper]";
};
BridgeState& B() {
    // Allocated once and never deleted, so code running during static destruction can still reach
    // it.
    static BridgeState* s = new BridgeState();
    return *s;
}
double Now() { return Time::realtimeSinceStartupAsDouble(); }

// A missing key or a value that is not a string gives the default, so a partial scenario still
// produces an answer.
std::string PluginEvent(const char* key, const char* dflt) {
    auto& s = B().pluginScenario;
    auto it = s.find(key);
    return (it != s.end() && it->is_string()) ? it->get<std::string>() : dflt;
}
double PluginDelay() {
    auto& s = B().pluginScenario;
    auto it = s.find("delay");
    return (it != s.end() && it->is_number()) ? it->get<double>() : 1.0;
}

// The call is recorded before it is interpreted, so a method not handled below still shows up in
// calls() and returns an empty text.
std::string PluginHandler(const std::string& method, const std::vector<std::string>& args) {
    std::string call = method + "(";
    for (size_t i = 0; i < args.size(); ++i) call += (i ? ", " : "") + args[i];
    call += ")";
    B().pluginCalls.push_back(call);
    // Receiver and delay are read when the event is queued; changing either later leaves queued
    // events as they are.
    auto send = [](const std::string& ev) { AndroidBridge::SendMessage(B().receiver, "LogEvent", ev, PluginDelay()); };
    if (method == "InitialAds") {
        // The two start-up events use a fixed 0.2 s and ignore the scenario's delay.
        AndroidBridge::SendMessage(B().receiver, "LogEvent", "fullads_init", 0.2);
        AndroidBridge::SendMessage(B().receiver, "LogEvent", "videoads_init", 0.2);
    } else if (method == "ShowIntertitialAds") {
        // An outcome that matches none of the branches, such as "none", sends nothing, so the game
        // has to cope with no answer.
        std::string o = PluginEvent("interstitial", "close");
        if (o == "end") send("fullads_end");
        else if (o == "close") send("fullads_close");
        else if (o == "error") send("fullads_error: no promotion to show");
    } else if (method == "ShowRewardAds") {
        std::string o = PluginEvent("rewarded", "end");
        if (o == "end") {
            // Queued before the close event on purpose: Pump's sort is stable, so even with equal
            // due times the end arrives first.
            send("videoads_end");
            send("videoads_close");
        } else if (o == "close") {
            send("videoads_close");
        } else if (o == "error") {
            send("videoads_error: no promotion to show");
        }
    } else if (method == "ShowBannerAds") {
        if (PluginEvent("banner", "close") == "close") send("bannerads_close");
    } else if (method == "ActiveEngine") {
        return "1";
    }
    return "";
}

}  // namespace

void AddAndroidBridgeModule() {
    AddEngineModule(
        "android bridge",
        [] {
            InHouseAdsPluginStandIn::Install();
            AddEngineSystem(FramePhase::Input, "android bridge messages", [] { AndroidBridge::Pump(); });
        },
        [] { AndroidBridge::Reset(); });
}

void AndroidBridge::RegisterClass(const std::string& c, AndroidStaticHandler h) { B().classes[c] = std::move(h); }
void AndroidBridge::UnregisterClass(const std::string& c) { B().classes.erase(c); }
bool AndroidBridge::HasClass(const std::string& c) { return B().classes.count(c) != 0; }

std::string AndroidBridge::CallStatic(const std::string& c, const std::string& method, const std::vector<std::string>& args) {
    // The handler runs in place from the map, so it must not unregister or replace its own class
    // while running.
    auto it = B().classes.find(c);
    if (it == B().classes.end()) throw AndroidBridgeError("java.lang.ClassNotFoundException: " + c);
    return it->second(method, args);
}

void AndroidBridge::SendMessage(const std::string& obj, const std::string& method, const std::string& text, double delay) {
    // A negative delay counts as zero. Sent at 10.0 with a delay of 0.2, a message is due at 10.2
    // and leaves with the first Pump at or after that.
    B().messages.push_back({Now() + std::max(0.0, delay), obj, method, text});
}

void AndroidBridge::Pump() {
    auto& s = B();
    double now = Now();
    // Due messages leave the queue before any is delivered, because a receiver may send new ones
    // and grow the vector being walked. Those wait for the next Pump.
    std::vector<BridgeState::Msg> due;
    for (auto it = s.messages.begin(); it != s.messages.end();) {
        if (it->at <= now) {
            due.push_back(*it);
            it = s.messages.erase(it);
        } else {
            ++it;
        }
    }
    // Delivery follows due time, not queue order: sent at 5.0 with delay 1 (due 6.0) and at 5.5
    // with delay 0.2 (due 5.7), the second goes first in a Pump at 6.1.
    std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.at < b.at; });
    for (auto& m : due) {
        // The name is resolved at delivery, so an object created after the send is found. With
        // duplicate names the first one not being destroyed wins.
        GameObject* go = nullptr;
        for (auto& o : World::Get().objects())
            if (o->name == m.object && !o->destroyPending()) { go = o.get(); break; }
        if (!go) {
            Debug::LogWarning("SendMessage " + m.method + ": no object named " + m.object);
            continue;
        }
        bool handled = false;
        // The compound assignment does not short-circuit: every component gets the message, even
        // after one has handled it.
        for (auto& c : go->components()) handled |= c->InvokeMethod(m.method, MethodArgs{m.text, nullptr});
        if (!handled) Debug::LogWarning("SendMessage: " + m.object + " has no method " + m.method);
    }
    // Callbacks are moved out before running for the same reason as messages. One queued by a
    // message receiver above can still run in this Pump if the clock has not moved on.
    std::vector<std::function<void()>> run;
    for (auto it = s.tasks.begin(); it != s.tasks.end();) {
        if (it->first <= now) {
            run.push_back(std::move(it->second));
            it = s.tasks.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& f : run) f();
}

// Clears queued work and recorded calls only; registered classes, the scenario and the receiver
// name survive.
void AndroidBridge::Reset() {
    auto& s = B();
    s.messages.clear();
    s.tasks.clear();
    s.pluginCalls.clear();
}

AndroidJavaClass::AndroidJavaClass(std::string c) : name_(std::move(c)) {
    if (!AndroidBridge::HasClass(name_)) throw AndroidBridgeError("java.lang.ClassNotFoundException: " + name_);
}

int AndroidJavaClass::CallStaticInt(const std::string& method, const std::vector<std::string>& args) const {
    // Outside the try, so a missing class or a throwing handler still reaches the caller. Only the
    // conversion is forgiving: "" and "abc" give 0, as does a number too big for int, while "12x"
    // gives 12.
    std::string r = CallStatic(method, args);
    try {
        return r.empty() ? 0 : std::stoi(r);
    } catch (const std::exception&) {
        return 0;
    }
}

void AdvertisingId::Request(Callback cb) {
    // The id is fixed at the request; a scenario loaded before the callback runs does not change
    // it.
    std::string id = PluginEvent("advertisingId", "38400000-8cf0-11bd-b23e-10b96e40000d");
    B().tasks.push_back({Now(), [cb, id] { cb(id, true, ""); }});
}

void InHouseAdsPluginStandIn::Install() { AndroidBridge::RegisterClass(kClassName, PluginHandler); }
void InHouseAdsPluginStandIn::LoadScenario(const Json& section) {
    // Anything but an object becomes an empty one, so the lookups by key above find nothing and
    // use their defaults.
    B().pluginScenario = section.is_object() ? section : Json::object();
}
const std::vector<std::string>& InHouseAdsPluginStandIn::calls() { return B().pluginCalls; }
void InHouseAdsPluginStandIn::SetReceiver(const std::string& objectName) { B().receiver = objectName; }
const Json& InHouseAdsPluginStandIn::scenario() { return B().pluginScenario; }

}  // namespace engine::sdk
