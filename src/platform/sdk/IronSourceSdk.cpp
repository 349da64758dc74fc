#include "platform/sdk/IronSourceSdk.h"

#include "platform/Engine.h"
#include "platform/Time.h"

#include <algorithm>

namespace engine::sdk {

namespace {
// Returns a reference into `s`, or to a shared empty object when the section is absent or not an
// object, so callers can read on and get their defaults. The scheduled lambdas capture values read
// from it, not the reference, which a later LoadScenario would leave dangling.
const Json& Section(const Json& s, const char* name) {
    static const Json empty = Json::object();
    auto it = s.find(name);
    return (it != s.end() && it->is_object()) ? *it : empty;
}
// A missing key and a value of the wrong type both give `dflt`: {"available": "yes"} read as bool
// throws inside get and yields the default.
template <class T>
T Get(const Json& j, const char* key, T dflt) {
    auto it = j.find(key);
    if (it == j.end()) return dflt;
    try {
        return it->get<T>();
    } catch (const std::exception&) {
        return dflt;
    }
}

}  // namespace

// The stand-in's events are delivered by the frame loop, like the real SDK's event object.
void AddAdNetworkModule() {
    AddEngineModule(
        "ad network", [] { AddEngineSystem(FramePhase::Input, "ad network events", [] { IronSource::Agent().Pump(); }); },
        [] { IronSource::Agent().Reset(); });
}

// Allocated once and never deleted, so no destructor runs at exit while other static objects might
// still use it.
IronSource& IronSource::Agent() {
    static IronSource* agent = new IronSource();
    return *agent;
}

double IronSource::Now() { return Time::realtimeSinceStartupAsDouble(); }

// Negative delays count as 0. Even a zero delay waits for a Pump, so a caller never sees its event
// before its own call returns.
void IronSource::After(double seconds, std::function<void()> fire) {
    queue_.push_back({Now() + std::max(0.0, seconds), std::move(fire)});
}

void IronSource::Pump() {
    // Due events in the order they were scheduled; events they schedule wait for a later frame.
    double now = Now();
    // Due events leave the queue before any of them fires, because a handler may call After and
    // grow queue_, which would invalidate the iterators.
    std::vector<Pending> due;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->at <= now) {
            due.push_back(std::move(*it));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    // Sorted by due time; the stable sort keeps scheduling order for ties. After a long frame,
    // events due at 3.0 and 0.1 still fire as 0.1, then 3.0.
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.at < b.at; });
    for (auto& p : due) p.fire();
}

void IronSource::LoadScenario(const Json& ads) { scenario_ = ads.is_object() ? ads : Json::object(); }

void IronSource::Reset() {
    events = IronSourceEvents{};
    queue_.clear();
    calls_.clear();
    units_.clear();
    interstitialReady_ = interstitialLoading_ = rewardedAvailable_ = paused_ = false;
    loadAttempt_ = 0;
    userId_.clear();
    showing_ = ShownAd{};
}

bool IronSource::initialised(const std::string& unit) const {
    return std::find(units_.begin(), units_.end(), unit) != units_.end();
}

void IronSource::SetClientSideCallbacks(bool on) { calls_.push_back(std::string("SetClientSideCallbacks ") + (on ? "true" : "false")); }

std::string IronSource::GetAdvertiserId() {
    calls_.push_back("GetAdvertiserId");
    return Get<std::string>(scenario_, "advertiserId", "00000000-0000-4000-8000-00000000c4d3");
}

void IronSource::ValidateIntegration() { calls_.push_back("ValidateIntegration"); }

void IronSource::SetUserId(const std::string& id) {
    calls_.push_back("SetUserId");
    userId_ = id;
}

// Both throws come before any unit is registered, so a failed Init leaves units_ as it was and can
// be repeated.
void IronSource::Init(const std::string& appKey, const std::vector<std::string>& adUnits) {
    calls_.push_back("Init " + (adUnits.empty() ? std::string() : adUnits.front()));
    if (Get<std::string>(scenario_, "init", "ok") == "fail") throw IronSourceSdkError("init failed (scenario)");
    if (appKey.empty()) throw IronSourceSdkError("init without an app key");
    for (const auto& u : adUnits) {
        // A repeated unit is skipped, so a second Init does not schedule the availability event
        // again.
        if (initialised(u)) continue;
        units_.push_back(u);
        if (u == kUnitRewardedVideo) {
            const Json& rv = Section(scenario_, "rewarded");
            if (Get<bool>(rv, "available", true)) {
                After(Get<double>(rv, "availableAfterInit", 0.5), [this] {
                    rewardedAvailable_ = true;
                    events.onRewardedVideoAvailabilityChanged.Raise(true);
                });
            }
        }
    }
}

void IronSource::OnApplicationPause(bool paused) {
    calls_.push_back(std::string("OnApplicationPause ") + (paused ? "true" : "false"));
    paused_ = paused;
}

void IronSource::LoadInterstitial() {
    calls_.push_back("LoadInterstitial");
    // An ignored call does not advance loadAttempt_, so it uses up no entry of the scenario's
    // "load" list.
    if (!initialised(kUnitInterstitial) || interstitialLoading_) return;
    const Json& is = Section(scenario_, "interstitial");
    std::string outcome = "ok";
    if (auto it = is.find("load"); it != is.end()) {
        if (it->is_array() && !it->empty()) {
            // One entry per accepted load, with the last one repeating: ["fail", "ok"] fails
            // attempt 0, then succeeds for attempts 1, 2 and so on. A non-string entry counts as
            // "ok".
            size_t i = std::min<size_t>(static_cast<size_t>(loadAttempt_), it->size() - 1);
            if ((*it)[i].is_string()) outcome = (*it)[i].get<std::string>();
        } else if (it->is_string()) {
            outcome = it->get<std::string>();
        }
    }
    ++loadAttempt_;
    interstitialLoading_ = true;
    After(Get<double>(is, "loadDelay", 0.5), [this, outcome] {
        interstitialLoading_ = false;
        if (outcome == "ok") {
            interstitialReady_ = true;
            events.onInterstitialAdReady.Raise();
        } else {
            events.onInterstitialAdLoadFailed.Raise(IronSourceError{509, "No ads to show"});
        }
    });
}

void IronSource::ShowInterstitial() {
    calls_.push_back("ShowInterstitial");
    const Json& is = Section(scenario_, "interstitial");
    if (!interstitialReady_) {
        After(0, [this] { events.onInterstitialAdShowFailed.Raise(IronSourceError{520, "No interstitial ready"}); });
        return;
    }
    interstitialReady_ = false;
    if (Get<std::string>(is, "show", "ok") != "ok") {
        After(0.1, [this] { events.onInterstitialAdShowFailed.Raise(IronSourceError{1036, "Show failed (scenario)"}); });
        return;
    }
    After(0.1, [this] {
        events.onInterstitialAdOpened.Raise();
        events.onInterstitialAdShowSucceeded.Raise();
    });
    const double closeAfter = Get<double>(is, "closeAfter", 2.0);
    const int id = BeginShow("interstitial", closeAfter - 0.1);
    if (Get<bool>(is, "click", false)) After(0.5, [this] { events.onInterstitialAdClicked.Raise(); });
    After(closeAfter, [this, id] {
        if (showing_.id != id) return;  // the player closed it already
        showing_ = ShownAd{};
        events.onInterstitialAdClosed.Raise();
    });
}

int IronSource::BeginShow(const char* kind, double length) {
    showing_.kind = kind;
    showing_.openedAt = Now() + 0.1;
    showing_.length = std::max(0.0, length);
    // A rewarded video is watched to its end (it closes itself then); an interstitial may be closed.
    showing_.closableAt = std::string(kind) == "rewarded" ? showing_.openedAt + showing_.length : showing_.openedAt + kClosableAfter;
    showing_.id = ++shownCount_;
    return showing_.id;
}

bool IronSource::CloseShown() {
    if (showing_.kind != "interstitial" || Now() < showing_.closableAt) return false;
    calls_.push_back("CloseShown interstitial");
    showing_ = ShownAd{};
    After(0, [this] { events.onInterstitialAdClosed.Raise(); });
    return true;
}

void IronSource::ShowRewardedVideo() {
    calls_.push_back("ShowRewardedVideo");
    const Json& rv = Section(scenario_, "rewarded");
    if (!rewardedAvailable_ || Get<std::string>(rv, "show", "ok") != "ok") {
        After(0.1, [this] { events.onRewardedVideoAdShowFailed.Raise(IronSourceError{1023, "Show failed"}); });
        return;
    }
    double duration = Get<double>(rv, "duration", 3.0);
    bool reward = Get<bool>(rv, "reward", true);
    bool rewardFirst = Get<bool>(rv, "rewardBeforeClose", true);
    rewardedAvailable_ = false;
    After(0.1, [this] {
        events.onRewardedVideoAvailabilityChanged.Raise(false);
        events.onRewardedVideoAdOpened.Raise();
        events.onRewardedVideoAdStarted.Raise();
    });
    const int id = BeginShow("rewarded", duration - 0.1);
    After(duration, [this, reward, rewardFirst, id] {
        if (showing_.id != id) return;  // the player closed it before the end: no reward
        showing_ = ShownAd{};
        events.onRewardedVideoAdEnded.Raise();
        if (reward && rewardFirst) events.onRewardedVideoAdRewarded.Raise(IronSourcePlacement{});
        events.onRewardedVideoAdClosed.Raise();
        if (reward && !rewardFirst) events.onRewardedVideoAdRewarded.Raise(IronSourcePlacement{});
    });
    // The network fetches the next video after a show.
    if (Get<bool>(rv, "available", true))
        After(duration + 1.0, [this] {
            rewardedAvailable_ = true;
            events.onRewardedVideoAvailabilityChanged.Raise(true);
        });
}

void IronSource::LoadBanner(int width, int height, int position, const std::string& placement) {
    calls_.push_back("LoadBanner " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                     std::to_string(position) + (placement.empty() ? "" : " placement " + placement));
    // An unknown unit throws here, whereas LoadInterstitial returns silently; the call is already
    // logged in both cases.
    if (!initialised(kUnitBanner)) throw IronSourceSdkError("banner unit not initialised");
    const Json& b = Section(scenario_, "banner");
    bool ok = Get<std::string>(b, "load", "ok") == "ok";
    After(Get<double>(b, "loadDelay", 0.2), [this, ok] {
        if (ok) {
            events.onBannerAdLoaded.Raise();
            events.onBannerAdScreenPresented.Raise();
        } else {
            events.onBannerAdLoadFailed.Raise(IronSourceError{606, "No banner fill"});
        }
    });
}

void IronSource::HideBanner() { calls_.push_back("HideBanner"); }
void IronSource::DestroyBanner() { calls_.push_back("DestroyBanner"); }

}  // namespace engine::sdk
