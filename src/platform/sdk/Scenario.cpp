/*
 * Turns the text of a scenario file into typed settings and keeps the one copy that is current for
 * the run. FromText starts from a Scenario full of defaults, and its Reader overwrites a field
 * only when the member is present and acceptable, so a bad value leaves the rest of the file in
 * force. LoadFile reads the file, parses it, logs what was wrong and publishes the result through
 * SetCurrent. Current and SetCurrent share one lock, so a reader on another thread gets either the
 * old scenario or the new one whole.
 */
#include "platform/sdk/Scenario.h"

#include "platform/InputFile.h"
#include "platform/Log.h"

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace engine::sdk {
namespace {
using J = nlohmann::ordered_json;

// Field readers that share the name of the source and the list of problems. Each typed reader
// returns quietly when the key is absent, which is how the default already in `out` survives. The
// list is not owned and may be null; problems are then dropped.
struct Reader {
    std::string where;
    std::vector<std::string>* problems;
    void Problem(const std::string& path, const std::string& what) {
        if (problems) problems->push_back(where + ": " + path + ": " + what);
    }
    // LoadFile searches for the words "unknown member" to log these as warnings instead of errors,
    // so the two texts must change together.
    void Unknown(const J& obj, const std::string& path, const std::set<std::string>& known) {
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (!known.count(it.key())) Problem(path + "." + it.key(), "unknown member, ignored");
    }
    void Text(const J& obj, const std::string& path, const char* key, std::string& out) {
        if (!obj.contains(key)) return;
        if (obj[key].is_string()) out = obj[key].get<std::string>();
        else Problem(path + "." + key, "expected a text, found " + std::string(obj[key].type_name()));
    }
    void Int(const J& obj, const std::string& path, const char* key, int& out) {
        if (!obj.contains(key)) return;
        const J& v = obj[key];
        // The range is checked on the wide value before it is narrowed to int, so 600000 is taken
        // and 600001 or -1 keeps the default. A value written as 30.0 is refused too, because the
        // parser stores it as a floating-point number.
        if (v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 600000) out = v.get<int>();
        else Problem(path + "." + key, "expected a whole number of milliseconds from 0 to 600000");
    }
    void Number(const J& obj, const std::string& path, const char* key, double& out) {
        if (!obj.contains(key)) return;
        // Unlike Int, this takes whole and fractional numbers alike and sets no upper limit.
        if (obj[key].is_number() && obj[key].get<double>() >= 0) out = obj[key].get<double>();
        else Problem(path + "." + key, "expected a number of at least 0");
    }
    void Bool(const J& obj, const std::string& path, const char* key, bool& out) {
        if (!obj.contains(key)) return;
        if (obj[key].is_boolean()) out = obj[key].get<bool>();
        else Problem(path + "." + key, "expected true or false");
    }
    void OneOf(const J& obj, const std::string& path, const char* key, std::string& out,
               const std::set<std::string>& allowed) {
        // Starting from the present value means an absent or wrong-typed key falls through to the
        // check below with the default, and a wrong type is reported once, by Text. The default
        // must therefore be in `allowed`, or a file that never mentions the key would be reported.
        std::string v = out;
        Text(obj, path, key, v);
        if (allowed.count(v)) {
            out = v;
            return;
        }
        // The set is sorted, so the choices are listed alphabetically: for "conversion" the
        // message reads "fail, success".
        std::string list;
        for (auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
        Problem(path + "." + key, "\"" + v + "\" is not one of " + list + "; keeping \"" + out + "\"");
    }
    // A flat object whose values are texts, numbers or bools, kept as their text form.
    void TextMap(const J& obj, const std::string& path, const char* key,
                 std::vector<std::pair<std::string, std::string>>& out) {
        if (!obj.contains(key)) return;
        const J& m = obj[key];
        if (!m.is_object()) {
            Problem(path + "." + key, "expected an object");
            return;
        }
        // Cleared only once the member is known to be an object, so a wrong type keeps the old
        // entries. A valid object replaces them instead of merging, and {} leaves the list empty.
        out.clear();
        for (auto it = m.begin(); it != m.end(); ++it) {
            const J& v = it.value();
            if (v.is_string()) out.emplace_back(it.key(), v.get<std::string>());
            else if (v.is_boolean()) out.emplace_back(it.key(), v.get<bool>() ? "true" : "false");
            else if (v.is_number()) out.emplace_back(it.key(), v.dump());
            else Problem(path + "." + key + "." + it.key(), "expected a text, number or bool");
        }
    }
};

// Guards the object returned by Stored(), which takes no lock itself; hold this for as long as its
// reference is in use.
std::mutex g_lock;
Scenario& Stored() {
    static Scenario s;
    return s;
}
}  // namespace

Scenario Scenario::FromText(const std::string& text, const std::string& where, std::vector<std::string>* problems) {
    Scenario s;
    Reader r{where, problems};
    // The last argument turns parse exceptions off, so a syntax error comes back as a discarded
    // value that is tested next.
    J root = J::parse(text, nullptr, false);
    if (root.is_discarded()) {
        r.Problem("(file)", "not valid JSON; using the default scenario");
        return s;
    }
    if (!root.is_object()) {
        r.Problem("(file)", "expected a JSON object; using the default scenario");
        return s;
    }
    // Kept before any section is checked, so other readers of the raw JSON still get their
    // sections when one below is malformed. After the early returns above it stays an empty
    // object.
    s.raw = root;
    if (root.contains("firebase")) {
        const J& f = root["firebase"];
        if (!f.is_object()) {
            r.Problem("firebase", "expected an object");
        } else {
            auto& fb = s.firebase;
            // This list has to match the reads below: a member that is read but not listed would
            // be applied and yet reported as ignored.
            r.Unknown(f, "firebase",
                      {"dependency", "dependency_delay_ms", "fetch", "fetch_delay_ms", "throttle_seconds",
                       "remote_values", "log_event_error", "token", "token_delay_ms", "messages"});
            r.OneOf(f, "firebase", "dependency", fb.dependency,
                    {"Available", "UnavailableDisabled", "UnavailableInvalid", "UnavailableMissing",
                     "UnavailablePermission", "UnavailableUpdaterequired", "UnavailableUpdating", "UnavailableOther"});
            r.Int(f, "firebase", "dependency_delay_ms", fb.dependencyDelayMs);
            r.OneOf(f, "firebase", "fetch", fb.fetch, {"completed", "failed", "cancelled", "throttled", "failure", "pending"});
            r.Int(f, "firebase", "fetch_delay_ms", fb.fetchDelayMs);
            r.Number(f, "firebase", "throttle_seconds", fb.throttleSeconds);
            r.TextMap(f, "firebase", "remote_values", fb.remoteValues);
            r.Text(f, "firebase", "log_event_error", fb.logEventError);
            r.Text(f, "firebase", "token", fb.token);
            r.Int(f, "firebase", "token_delay_ms", fb.tokenDelayMs);
            if (f.contains("messages")) {
                const J& ms = f["messages"];
                if (!ms.is_array()) {
                    r.Problem("firebase.messages", "expected a list");
                } else {
                    for (size_t i = 0; i < ms.size(); ++i) {
                        // The index is the position in the file, counted from 0, giving paths such
                        // as "firebase.messages[1].delay_ms".
                        std::string p = "firebase.messages[" + std::to_string(i) + "]";
                        if (!ms[i].is_object()) {
                            r.Problem(p, "expected an object");
                            // A skipped entry leaves no gap: if entry 1 of three is not an object,
                            // entry 2 of the file ends up at index 1 of fb.messages.
                            continue;
                        }
                        // A fresh message for each entry, so nothing carries over from the one
                        // before. It is added even when some of its members were refused, with the
                        // defaults in their place.
                        ScenarioMessage m;
                        r.Unknown(ms[i], p, {"delay_ms", "title", "body", "from", "link", "data"});
                        r.Int(ms[i], p, "delay_ms", m.delayMs);
                        r.Text(ms[i], p, "title", m.title);
                        r.Text(ms[i], p, "body", m.body);
                        r.Text(ms[i], p, "from", m.from);
                        r.Text(ms[i], p, "link", m.link);
                        r.TextMap(ms[i], p, "data", m.data);
                        fb.messages.push_back(std::move(m));
                    }
                }
            }
        }
    }
    if (root.contains("appsflyer")) {
        const J& a = root["appsflyer"];
        if (!a.is_object()) {
            r.Problem("appsflyer", "expected an object");
        } else {
            r.Unknown(a, "appsflyer", {"conversion", "conversion_data", "conversion_error", "rich_event_error"});
            r.OneOf(a, "appsflyer", "conversion", s.appsflyer.conversion, {"success", "fail"});
            if (a.contains("conversion_data")) {
                // Taken over as JSON, so nested values and number types survive, where TextMap
                // would flatten them to text.
                if (a["conversion_data"].is_object()) s.appsflyer.conversionData = a["conversion_data"];
                else r.Problem("appsflyer.conversion_data", "expected an object");
            }
            r.Text(a, "appsflyer", "conversion_error", s.appsflyer.conversionError);
            r.Text(a, "appsflyer", "rich_event_error", s.appsflyer.richEventError);
        }
    }
    if (root.contains("engine_analytics")) {
        const J& e = root["engine_analytics"];
        if (!e.is_object()) {
            r.Problem("engine_analytics", "expected an object");
        } else {
            r.Unknown(e, "engine_analytics", {"enabled"});
            r.Bool(e, "engine_analytics", "enabled", s.engineAnalytics.enabled);
        }
    }
    return s;
}

// The copy is finished before the guard is released, so the caller can read it without the lock. A
// later SetCurrent does not alter copies already handed out.
Scenario Scenario::Current() {
    std::lock_guard g(g_lock);
    return Stored();
}

// The argument is taken by value, so any copying happens before the lock is taken and only the
// move runs under it.
void Scenario::SetCurrent(Scenario s) {
    std::lock_guard g(g_lock);
    Stored() = std::move(s);
}

bool Scenario::LoadFile(const std::string& path) {
    std::string text, error;
    if (!ReadFileLimited(path, limits::kScenario, "a scenario file", text, error)) {
        Debug::LogError("SDK scenario: " + error + "; using the default scenario");
        // An unreadable file also discards a scenario set earlier, so the run does not go on with
        // stale settings.
        SetCurrent(Scenario{});
        return false;
    }
    std::vector<std::string> problems;
    // Text that is not valid JSON still counts as a readable file: FromText returns the defaults
    // with one problem, and this function returns true.
    Scenario s = FromText(text, path, &problems);
    for (auto& p : problems) {
        if (p.find("unknown member") != std::string::npos) Debug::LogWarning("SDK scenario: " + p);
        else Debug::LogError("SDK scenario: " + p);
    }
    // Published only after parsing is complete, so other threads never see a half-filled scenario.
    SetCurrent(std::move(s));
    return true;
}

}  // namespace engine::sdk
