#include "platform/sdk/Firebase.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/sdk/Scenario.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace engine::sdk::firebase {
namespace {
using Clock = std::chrono::steady_clock;
using J = nlohmann::ordered_json;

// Worker threads that carry the SDK's answers. Each answer waits its delay (woken early by Reset) and
// then runs; an answer may start further ones.
//
// Once the frame loop drives the clock (SetFrameClock), the delays count its clock instead of sleeping
// real time: a headless run's clock is game time, so a dependency check answers 30 ms of game into the
// run however fast the machine plays it, and each frame begins only after every answer due by then has
// run, so the answers land on the same frame on every machine. A window's clock is the wall clock.
struct Workers {
    // Guards the shared fields of this struct. It is never held while an answer's own code runs,
    // since that code may call Spawn or Sleep.
    std::mutex m;
    std::condition_variable cv;    // wakes waiting answers: a tick of the clock, or a reset
    std::condition_variable idle;  // wakes a tick waiting for the answers due to finish
    bool stopping = false;
    bool frameClock = false;
    double now = 0;                  // the frame clock's last tick, in seconds
    int busy = 0;                    // workers running (not waiting for their time)
    // A multiset because several answers may be due at the same moment; each erases its own entry
    // by iterator.
    std::multiset<double> waiting;   // when the waiting answers are due, on the frame clock
    // Finished threads stay here until JoinAll collects them.
    std::vector<std::thread> threads;

    // On the frame clock an answer's delay counts from when it was asked for: the tick of the frame that
    // asked, or, for an answer another one starts, the moment that one was due. Never from when its
    // thread happened to get going.
    static thread_local double askedAt;
    static thread_local bool onWorker;

    void Spawn(std::function<void()> fn) {
        std::lock_guard g(m);
        // During a reset new work is dropped silently; otherwise answers that start answers could
        // keep JoinAll busy.
        if (stopping) return;
        // Counted here, not in the new thread: a Tick between creation and the thread's first step
        // would otherwise see nobody busy and let the frame go on without it.
        ++busy;
        try {
            // The starting time is captured on the asking thread. Asked at tick 2.0 with 30 ms, an
            // answer is due at 2.03; one that it starts in turn with 1000 ms is due at 3.03,
            // whatever the tick is by then.
            threads.emplace_back([this, fn = std::move(fn), from = onWorker ? askedAt : now] {
                onWorker = true;
                askedAt = from;
                fn();
                std::lock_guard g(m);
                --busy;
                idle.notify_all();
            });
        } catch (...) {
            // No thread came into being to lower the count, and a count left too high would make
            // Tick wait forever.
            --busy;
            throw;
        }
    }
    // False when the stand-in is being reset: the answer must give up.
    bool Sleep(int ms) {
        std::unique_lock lk(m);
        // wait_for returns the predicate's value, true only for a reset, hence the negation. On
        // the wall clock askedAt plays no part.
        if (!frameClock) return !cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return stopping; });
        const double due = askedAt + ms / 1000.0;
        const auto slot = waiting.insert(due);
        // A waiting worker no longer holds up the frame. Tick is woken to look again, as this may
        // have been the last busy one.
        --busy;
        idle.notify_all();
        // Ends on a reset, on the clock being switched off, or when the due time is reached. Only
        // the reset makes the answer give up.
        cv.wait(lk, [&] { return stopping || !frameClock || now >= due; });
        // Leaving the waiting set and becoming busy happen under one lock, so Tick cannot catch
        // this answer between the two and miss it.
        waiting.erase(slot);
        ++busy;
        askedAt = due;  // what it does next counts from here
        return !stopping;
    }
    // Seconds on the clock the delays count (any origin): for the fetch cache and throttling.
    double Now() {
        std::lock_guard g(m);
        if (frameClock) return now;
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    }
    void SetFrameClock(bool on) {
        {
            std::lock_guard g(m);
            frameClock = on;
            // Each run counts from zero, so answers asked for before the first tick have their
            // delay measured from 0.
            now = 0;
        }
        cv.notify_all();  // answers waiting on a clock that stops ticking answer now
    }
    // Must not be called from a worker: the caller itself would count as busy and the wait below
    // could not end.
    void Tick(double t) {
        std::unique_lock lk(m);
        if (!frameClock) return;
        now = t;
        cv.notify_all();
        // A woken worker that has not yet got the lock still has its entry at or before now, which
        // holds the frame. With an answer due at 0.030, a tick to 0.016 returns at once, and a
        // tick to 0.033 returns after the answer has run or gone back to waiting for a later time.
        idle.wait(lk, [&] { return stopping || (busy == 0 && (waiting.empty() || *waiting.begin() > now)); });
    }
    bool Stopping() {
        std::lock_guard g(m);
        return stopping;
    }
    // Loops because an answer being joined may spawn another thread. The joins happen outside the
    // lock, which the workers need in order to finish. Nothing here advances the frame clock, so
    // an answer not yet due there needs ticks from elsewhere, a reset or the clock switched off. A
    // worker must not call this, as it would join itself.
    void JoinAll() {
        for (;;) {
            std::vector<std::thread> batch;
            {
                std::lock_guard g(m);
                batch.swap(threads);
            }
            if (batch.empty()) return;
            for (auto& t : batch) t.join();
        }
    }
    void Stop() {
        {
            std::lock_guard g(m);
            stopping = true;
        }
        cv.notify_all();
        idle.notify_all();
        JoinAll();
        // Cleared only after all threads are joined, so no worker can miss the reset; from here
        // Spawn accepts work again.
        std::lock_guard g(m);
        stopping = false;
    }
};
thread_local double Workers::askedAt = 0;
thread_local bool Workers::onWorker = false;
Workers& W() {
    // Never destroyed: a worker still sleeping when the process exits must not meet a dead mutex.
    static Workers* w = new Workers();
    return *w;
}

std::string LocalTimeText(std::chrono::system_clock::time_point tp) {
    std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    // The re-entrant form, since several workers may format times at once.
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The caller's code runs on a worker thread, where an escaping exception would end the whole
// process. It is logged instead, and the worker goes on with its remaining steps.
void RunContinuation(const char* what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Debug::LogError(std::string("Firebase: the continuation of ") + what + " failed: " + e.what());
    } catch (...) {
        Debug::LogError(std::string("Firebase: the continuation of ") + what + " failed");
    }
}

// ---- analytics ----
std::atomic<bool> g_collection{false};

// Called before journalling, so an event the scenario makes fail throws to the game and writes no
// line.
void ThrowIfScenarioFails() {
    std::string err = Scenario::Current().firebase.logEventError;
    if (!err.empty()) throw std::runtime_error(err);
}

void JournalEvent(const std::string& name, const std::vector<Parameter>& params) {
    J line;
    line["sink"] = "firebase";
    line["event"] = name;
    J ps = J::array();
    for (auto& p : params) {
        J e;
        e["name"] = p.name;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Whatever is neither int64_t nor double is labelled "string"; the value itself
                // keeps its own JSON type.
                e["type"] = std::is_same_v<T, int64_t> ? "long" : std::is_same_v<T, double> ? "double" : "string";
                e["value"] = v;
            },
            p.value);
        ps.push_back(std::move(e));
    }
    line["params"] = std::move(ps);
    if (!g_collection.load()) line["collection"] = false;  // the real SDK would drop it
    AnalyticsJournal::Append(std::move(line));
}

// ---- remote config ----
struct RemoteState {
    std::mutex m;
    // Kept apart so that activation can replace the remote values as a whole while the defaults
    // stay underneath.
    std::map<std::string, std::string> defaults, active;
    std::optional<std::map<std::string, std::string>> fetched;  // waiting for activation
    ConfigSettings settings;
    ConfigInfo info;
    std::optional<double> lastSuccess;  // on W().Now()'s clock
    // Same clock as lastSuccess; the readable end time in info is wall time and is never compared.
    std::optional<double> throttledUntil;
    int networkFetches = 0;
};
RemoteState& R() {
    static RemoteState r;
    return r;
}

// ---- messaging ----
struct MessagingState {
    std::mutex m;        // guards the fields below
    // Where both locks are needed, this one is taken before m. Handlers run with it held but
    // without m, so a handler may add handlers or subscribe. It must not remove one, because its
    // own thread already holds this mutex.
    std::mutex raising;  // held while handlers run, so removal waits for a running handler
    bool tokenOnInit = false;
    // Shared by both handler kinds and not rewound by Reset, so an old id cannot hit a newer
    // handler.
    int nextId = 1;
    std::map<int, std::function<void(const std::string&)>> tokenHandlers;
    std::map<int, std::function<void(const FirebaseMessage&)>> messageHandlers;
    std::vector<std::string> topics;
};
MessagingState& M() {
    static MessagingState s;
    return s;
}

// One thread plays the whole sequence, so the delays add up. With a token delay of 100 and message
// delays of 200 and 300 ms, the events fall due at 100, 300 and 600 ms after the start.
void StartMessaging(const FirebaseScenario& sc) {
    W().Spawn([sc] {
        auto& ms = M();
        if (!W().Sleep(sc.tokenDelayMs)) return;
        bool tokenOn;
        {
            std::lock_guard g(ms.m);
            // Read after the delay, so the game can still switch the token on while it is under
            // way. If it is off at this moment the token is skipped for good, but the messages
            // follow anyway.
            tokenOn = ms.tokenOnInit;
        }
        if (tokenOn && !sc.token.empty()) {
            std::lock_guard r(ms.raising);
            std::map<int, std::function<void(const std::string&)>> hs;
            {
                std::lock_guard g(ms.m);
                // Handlers are called from a copy, as they may add to the map. The copy is made
                // with raising held, so a handler whose removal has finished cannot be in it.
                // Added ones start with the next event.
                hs = ms.tokenHandlers;
            }
            for (auto& entry : hs) {
                auto& h = entry.second;
                RunContinuation("a token event", [&] { h(sc.token); });
            }
        }
        for (auto& sm : sc.messages) {
            if (!W().Sleep(sm.delayMs)) return;
            FirebaseMessage msg;
            // A message with neither title nor body counts as data only.
            msg.hasNotification = !sm.title.empty() || !sm.body.empty();
            msg.notification = {sm.title, sm.body};
            msg.From = sm.from;
            msg.Link = sm.link;
            msg.Data = sm.data;
            std::lock_guard r(ms.raising);
            std::map<int, std::function<void(const FirebaseMessage&)>> hs;
            {
                std::lock_guard g(ms.m);
                hs = ms.messageHandlers;
            }
            for (auto& entry : hs) {
                auto& h = entry.second;
                RunContinuation("a message event", [&] { h(msg); });
            }
        }
    });
}

DependencyStatus StatusFromName(const std::string& n) {
    static const std::map<std::string, DependencyStatus> names = {
        {"Available", DependencyStatus::Available},
        {"UnavailableDisabled", DependencyStatus::UnavailableDisabled},
        {"UnavailableInvalid", DependencyStatus::UnavailableInvalid},
        {"UnavailableMissing", DependencyStatus::UnavailableMissing},
        {"UnavailablePermission", DependencyStatus::UnavailablePermission},
        {"UnavailableUpdaterequired", DependencyStatus::UnavailableUpdaterequired},
        {"UnavailableUpdating", DependencyStatus::UnavailableUpdating},
        {"UnavailableOther", DependencyStatus::UnavailableOther},
    };
    auto it = names.find(n);
    // An unknown name, such as a typo in the scenario, reads as unavailable rather than available.
    return it == names.end() ? DependencyStatus::UnavailableOther : it->second;
}
}  // namespace

const char* DependencyStatusName(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer.
    return "UnavailableOther";
}

void App::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
    // Copied on the calling thread, so a scenario loaded during the delay does not affect a check
    // already running.
    FirebaseScenario sc = Scenario::Current().firebase;
    W().Spawn([sc, continuation = std::move(continuation)] {
        if (!W().Sleep(sc.dependencyDelayMs)) return;
        DependencyStatus st = StatusFromName(sc.dependency);
        // The continuation finishes before messaging starts, so handlers and the token setting it
        // registers are in place for the first event. Each successful check starts its own
        // sequence.
        if (continuation) RunContinuation("the dependency check", [&] { continuation(st); });
        if (st == DependencyStatus::Available) StartMessaging(sc);
    });
}

// ---- analytics ----

void Analytics::SetAnalyticsCollectionEnabled(bool enabled) {
    g_collection.store(enabled);
    J line;
    line["sink"] = "firebase";
    line["analytics_collection"] = enabled;
    AnalyticsJournal::Append(std::move(line));
}

bool Analytics::collectionEnabled() { return g_collection.load(); }

void Analytics::LogEvent(const std::string& name) {
    ThrowIfScenarioFails();
    JournalEvent(name, {});
}

void Analytics::LogEvent(const std::string& name, const std::vector<Parameter>& parameters) {
    ThrowIfScenarioFails();
    JournalEvent(name, parameters);
}

void Analytics::LogEvent(const std::string& name, const std::string& parameterName, const std::string& value) {
    ThrowIfScenarioFails();
    JournalEvent(name, {Parameter(parameterName, value)});
}

void Analytics::SetUserProperty(const std::string& name, const std::string& value) {
    J line;
    line["sink"] = "firebase";
    line["user_property"] = name;
    line["value"] = value;
    AnalyticsJournal::Append(std::move(line));
}

// ---- remote config ----

int64_t ConfigValue::LongValue() const {
    int64_t v = 0;
    const char* b = StringValue.data();
    const char* e = b + StringValue.size();
    auto r = std::from_chars(b, e, v);
    // The whole text must be a number: "12" gives 12, while "", "12.5", " 12" and a value beyond
    // 64 bits all give 0.
    return (r.ec == std::errc() && r.ptr == e) ? v : 0;
}

double ConfigValue::DoubleValue() const {
    // Parsed without the locale, so the decimal sign is a point everywhere. "1e3" gives 1000,
    // while "1,5" and trailing text give 0.
    double v = 0;
    const char* b = StringValue.data();
    const char* e = b + StringValue.size();
    auto r = std::from_chars(b, e, v);
    return (r.ec == std::errc() && r.ptr == e) ? v : 0.0;
}

bool ConfigValue::BooleanValue() const {
    std::string s;
    // The cast matters: tolower is undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
    for (char c : StringValue) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == "true" || s == "1" || s == "yes" || s == "y" || s == "on";
}

void RemoteConfig::SetDefaults(const ParamMap& defaults) {
    auto& r = R();
    std::lock_guard g(r.m);
    r.defaults.clear();
    for (auto& [k, v] : defaults) r.defaults[k] = ParamText(v);
}

void RemoteConfig::SetConfigSettings(const ConfigSettings& settings) {
    auto& r = R();
    std::lock_guard g(r.m);
    r.settings = settings;
}

ConfigSettings RemoteConfig::Settings() {
    auto& r = R();
    std::lock_guard g(r.m);
    return r.settings;
}

void RemoteConfig::FetchAsync(double cacheExpirationHours, std::function<void(TaskStatus)> continuation) {
    FirebaseScenario sc = Scenario::Current().firebase;
    W().Spawn([sc, cacheExpirationHours, continuation = std::move(continuation)] {
        if (!W().Sleep(sc.fetchDelayMs)) return;
        auto& r = R();
        TaskStatus status = TaskStatus::RanToCompletion;
        const double now = W().Now();
        {
            std::lock_guard g(r.m);
            auto wallNow = std::chrono::system_clock::now();
            // The age is compared in hours and must be strictly below the limit: a success at 100
            // s is 0.5 hours old at 1900 s and serves a limit of 1. A limit of 0 never uses the
            // cache.
            bool cached = r.lastSuccess && (now - *r.lastSuccess) / 3600.0 < cacheExpirationHours;
            std::string outcome = sc.fetch;
            // A running throttle overrides whatever the scenario asks for. It also bypasses the
            // cache, which is only consulted for "completed".
            if (r.throttledUntil && now < *r.throttledUntil) outcome = "throttled";
            if (cached && outcome == "completed") {
                // Young enough: answered from the cache, nothing goes over the network.
                r.info.lastFetchStatus = LastFetchStatus::Success;
            } else if (outcome == "completed") {
                ++r.networkFetches;
                // Only staged: GetValue keeps returning the old values until ActivateFetched. A
                // set that was fetched earlier but not activated is replaced.
                r.fetched = std::map<std::string, std::string>(sc.remoteValues.begin(), sc.remoteValues.end());
                r.lastSuccess = now;
                r.info.lastFetchStatus = LastFetchStatus::Success;
                r.info.fetchTime = LocalTimeText(wallNow);
                r.info.throttledEndTime.clear();
            } else if (outcome == "throttled") {
                // Only the first refusal sets the end time. With 60 s starting at 10, a fetch at
                // 40 is refused and the end stays at 70; if the scenario still says throttled at
                // 75, a new window runs to 135.
                if (!r.throttledUntil || now >= *r.throttledUntil) {
                    r.throttledUntil = now + sc.throttleSeconds;
                    r.info.throttledEndTime = LocalTimeText(
                        wallNow + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                      std::chrono::duration<double>(sc.throttleSeconds)));
                }
                r.info.lastFetchStatus = LastFetchStatus::Failure;
                r.info.lastFetchFailureReason = FetchFailureReason::Throttled;
            } else if (outcome == "pending") {
                ++r.networkFetches;
                // The task itself still completes normally; only the info says that the result is
                // outstanding.
                r.info.lastFetchStatus = LastFetchStatus::Pending;
            } else if (outcome == "failure") {
                // Differs from "failed" below only in the task's status: here it runs to
                // completion and the failure shows in the info alone, there the task is faulted as
                // well.
                ++r.networkFetches;
                r.info.lastFetchStatus = LastFetchStatus::Failure;
                r.info.lastFetchFailureReason = FetchFailureReason::Error;
            } else if (outcome == "failed") {
                ++r.networkFetches;
                r.info.lastFetchStatus = LastFetchStatus::Failure;
                r.info.lastFetchFailureReason = FetchFailureReason::Error;
                status = TaskStatus::Faulted;
            } else {  // cancelled
                status = TaskStatus::Canceled;
            }
        }
        // Called after the lock is released, because a continuation typically activates and reads
        // values, which takes the same non-recursive mutex.
        if (continuation) RunContinuation("a fetch", [&] { continuation(status); });
    });
}

bool RemoteConfig::ActivateFetched() {
    auto& r = R();
    std::lock_guard g(r.m);
    // False when nothing new was staged since the last activation, for example after a fetch
    // answered from the cache.
    if (!r.fetched) return false;
    // Replaces the active set as a whole, so a key missing from the new values falls back to its
    // default.
    r.active = std::move(*r.fetched);
    r.fetched.reset();
    return true;
}

ConfigValue RemoteConfig::GetValue(const std::string& key) {
    auto& r = R();
    std::lock_guard g(r.m);
    // Remote values win over defaults, even when the remote text is empty. A key known to neither
    // gives an empty text marked as static, so the typed readers return 0 or false.
    if (auto it = r.active.find(key); it != r.active.end()) return {it->second, ValueSource::RemoteValue};
    if (auto it = r.defaults.find(key); it != r.defaults.end()) return {it->second, ValueSource::DefaultValue};
    return {"", ValueSource::StaticValue};
}

std::vector<std::string> RemoteConfig::Keys() {
    auto& r = R();
    std::lock_guard g(r.m);
    // The set merges keys present in both maps and returns them sorted.
    std::set<std::string> keys;
    for (auto& [k, v] : r.defaults) keys.insert(k);
    for (auto& [k, v] : r.active) keys.insert(k);
    return {keys.begin(), keys.end()};
}

ConfigInfo RemoteConfig::Info() {
    auto& r = R();
    std::lock_guard g(r.m);
    return r.info;
}

int RemoteConfig::networkFetchCount() {
    auto& r = R();
    std::lock_guard g(r.m);
    return r.networkFetches;
}

// ---- messaging ----

void Messaging::SetTokenRegistrationOnInitEnabled(bool enabled) {
    std::lock_guard g(M().m);
    M().tokenOnInit = enabled;
}

int Messaging::AddTokenReceived(std::function<void(const std::string&)> handler) {
    std::lock_guard g(M().m);
    int id = M().nextId++;
    M().tokenHandlers[id] = std::move(handler);
    return id;
}

void Messaging::RemoveTokenReceived(int id) {
    // Waits until the handlers now running have returned, so afterwards the caller may destroy
    // what the handler uses. Taken before m, in the same order as the workers, to rule out a
    // deadlock.
    std::lock_guard r(M().raising);
    std::lock_guard g(M().m);
    M().tokenHandlers.erase(id);
}

int Messaging::AddMessageReceived(std::function<void(const FirebaseMessage&)> handler) {
    std::lock_guard g(M().m);
    int id = M().nextId++;
    M().messageHandlers[id] = std::move(handler);
    return id;
}

void Messaging::RemoveMessageReceived(int id) {
    // Gives the same guarantee as for token handlers: once this returns, the removed handler is
    // neither running nor called again.
    std::lock_guard r(M().raising);
    std::lock_guard g(M().m);
    M().messageHandlers.erase(id);
}

void Messaging::SubscribeAsync(const std::string& topic) {
    std::lock_guard g(M().m);
    // A repeated topic is ignored, so the list keeps the order of first subscription.
    if (std::find(M().topics.begin(), M().topics.end(), topic) == M().topics.end()) M().topics.push_back(topic);
}

std::vector<std::string> Messaging::SubscribedTopics() {
    std::lock_guard g(M().m);
    return M().topics;
}

// ---- control ----

void WaitForWorkers() { W().JoinAll(); }

void SetFrameClock(bool on) { W().SetFrameClock(on); }

void AdvanceFrameClock(double now) { W().Tick(now); }

void AddFirebaseModule() {
    AddEngineModule(
        "firebase",
        [] {
            SetFrameClock(true);
            // Runs in the input phase, so answers due by this frame's time are finished before the
            // later phases read their effects.
            AddEngineSystem(FramePhase::Input, "firebase answers", [] { AdvanceFrameClock(Time::realtimeSinceStartupAsDouble()); });
        },
        [] { SetFrameClock(false); });
}

void Reset() {
    // The workers go first: once they are joined, none can write into the state being cleared
    // below. So Reset must not be called from a continuation. The choice of clock is left as it
    // is.
    W().Stop();
    g_collection.store(false);
    {
        auto& r = R();
        std::lock_guard g(r.m);
        r.defaults.clear();
        r.active.clear();
        r.fetched.reset();
        r.settings = {};
        r.info = {};
        r.lastSuccess.reset();
        r.throttledUntil.reset();
        r.networkFetches = 0;
    }
    auto& ms = M();
    // Same lock order as in the event code, raising before m.
    std::lock_guard rr(ms.raising);
    std::lock_guard g(ms.m);
    ms.tokenOnInit = false;
    ms.tokenHandlers.clear();
    ms.messageHandlers.clear();
    ms.topics.clear();
}

}  // namespace engine::sdk::firebase
