#include "platform/sdk/SdkCommon.h"

#include "platform/Log.h"
#include "platform/Screen.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace engine::sdk {

const char* ParamTypeName(const ParamValue& v) {
    static const char* names[] = {"string", "int", "long", "float", "double", "bool"};
    return names[v.index()];
}

nlohmann::ordered_json ParamJson(const ParamValue& v) {
    return std::visit([](const auto& x) { return nlohmann::ordered_json(x); }, v);
}

std::string MaskSecret(const std::string& secret) {
    if (secret.empty()) return "(empty)";
    size_t shown = secret.size() > 6 ? 2 : 0;
    return secret.substr(0, shown) + std::string(secret.size() - shown, '*') + " (" + std::to_string(secret.size()) +
           " chars)";
}

namespace {
struct Journal {
    std::mutex lock;
    std::string path;
    std::vector<nlohmann::ordered_json> lines;
    bool warned = false;
};
Journal& J() {
    static Journal j;
    return j;
}
}  // namespace

void AnalyticsJournal::SetPath(const std::string& path) {
    auto& j = J();
    std::lock_guard g(j.lock);
    j.path = path;
    j.warned = false;
}

std::string AnalyticsJournal::Path() {
    auto& j = J();
    std::lock_guard g(j.lock);
    if (!j.path.empty()) return j.path;
    std::string dir = Application::persistentDataPath();
    return dir.empty() ? std::string() : (std::filesystem::path(dir) / "analytics.jsonl").string();
}

void AnalyticsJournal::Append(nlohmann::ordered_json line) {
    std::string file = Path();
    auto& j = J();
    std::lock_guard g(j.lock);
    j.lines.push_back(line);
    if (file.empty()) return;
    std::ofstream out(file, std::ios::app);
    if (!out) {
        if (!j.warned) Debug::LogWarning("Analytics journal: cannot append to " + file + "; events are kept in memory only");
        j.warned = true;
        return;
    }
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

std::vector<nlohmann::ordered_json> AnalyticsJournal::Lines() {
    auto& j = J();
    std::lock_guard g(j.lock);
    return j.lines;
}

void AnalyticsJournal::Clear() {
    auto& j = J();
    std::lock_guard g(j.lock);
    j.lines.clear();
}

}  // namespace engine::sdk
