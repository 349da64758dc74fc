#pragma once
// Stand-in for the bridge that calls static methods of Android classes. Classes are registered by their
// Java name with a handler; calling a class that is not registered fails as the real bridge does when a
// class is missing. The cross-promotion plug-in's class is registered by default with a stand-in that
// records its calls and answers the way the plug-in does: events come back, on the main thread, as a
// message to a scene object's published method (the engine's send-message path).
//
// Scenario file, "crossPromotion" section:
//   "crossPromotion": {"advertisingId": "...", "interstitial": "end" | "close" | "error" | "none",
//                      "rewarded": "end" | "close" | "error" | "none", "banner": "close" | "none", "delay": 1.0}
#include "platform/Json.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine::sdk {

class AndroidBridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using AndroidStaticHandler = std::function<std::string(const std::string& method, const std::vector<std::string>& args)>;

class AndroidBridge {
public:
    static void RegisterClass(const std::string& javaClass, AndroidStaticHandler handler);
    static void UnregisterClass(const std::string& javaClass);
    static bool HasClass(const std::string& javaClass);
    // Calls a static method; the answer is the method's result as text ("" for void methods).
    static std::string CallStatic(const std::string& javaClass, const std::string& method,
                                  const std::vector<std::string>& args = {});
    // Delivers a text to a published method of the components of the named scene object, on the main
    // thread at the next frame (as the Android side's messages do).
    static void SendMessage(const std::string& objectName, const std::string& method, const std::string& text,
                            double delaySeconds = 0);
    static void Pump();
    static void Reset();
};

// A handle to one Android class, in the shape the game code uses.
class AndroidJavaClass {
public:
    explicit AndroidJavaClass(std::string javaClass);  // throws AndroidBridgeError when it is not there
    std::string CallStatic(const std::string& method, const std::vector<std::string>& args = {}) const {
        return AndroidBridge::CallStatic(name_, method, args);
    }
    int CallStaticInt(const std::string& method, const std::vector<std::string>& args = {}) const;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// The device's advertising identifier, answered asynchronously on the main thread.
class AdvertisingId {
public:
    using Callback = std::function<void(const std::string& id, bool trackingEnabled, const std::string& error)>;
    static void Request(Callback cb);
};

// The stand-in for "com.kestrune.inhouseads2.InHouseAdsPlugin".
class InHouseAdsPluginStandIn {
public:
    static constexpr const char* kClassName = "com.kestrune.inhouseads2.InHouseAdsPlugin";
    static void Install();  // registers the class; done at start-up
    static void LoadScenario(const Json& section);
    static const std::vector<std::string>& calls();  // "Method(arg, ...)" in call order
    static void SetReceiver(const std::string& objectName);  // where events are sent ("LogEvent")
    static const Json& scenario();
};

// Installs the cross-promotion plug-in stand-in and adds the bridge's message delivery (the input phase).
void AddAndroidBridgeModule();
}  // namespace engine::sdk
