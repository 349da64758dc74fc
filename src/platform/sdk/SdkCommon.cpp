#include "platform/sdk/SdkCommon.h"

#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Screen.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace engine::sdk {

const char* ParamTypeName(const ParamValue& v) {
    static const char* names[] = {"string", "int", "long", "float", "double", "bool"};
    return names[v.index()];
}

nlohmann::ordered_json ParamJson(const ParamValue& v) {
    return std::visit([](const auto& x) { return nlohmann::ordered_json(x); }, v);
}

std::string ParamText(const ParamValue& v, const char* yes, const char* no) {
    return std::visit(
        [yes, no](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) return x;
            else if constexpr (std::is_same_v<T, bool>) return x ? yes : no;
            else if constexpr (std::is_integral_v<T>) return std::to_string(x);
            else return NumberText(x);
        },
        v);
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
    // The file rotates like the log: a player's data directory stays small after thousands of games.
    std::string openPath;
    std::shared_ptr<spdlog::logger> file;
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

namespace {
// The open file of `path`, opened (or reopened for a new path) on first use; null when it cannot be.
spdlog::logger* FileOf(Journal& j, const std::string& path) {
    if (j.file && j.openPath == path) return j.file.get();
    j.file.reset();
    j.openPath = path;
    try {
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, AnalyticsJournal::kFileBytes,
                                                                            AnalyticsJournal::kFilesKept);
        j.file = std::make_shared<spdlog::logger>("analytics", std::move(sink));
        j.file->set_pattern("%v");
    } catch (const spdlog::spdlog_ex&) {
        if (!j.warned) Debug::LogWarning("Analytics journal: cannot append to " + path + "; events are kept in memory only");
        j.warned = true;
    }
    return j.file.get();
}

void WriteLine(Journal& j, const std::string& path, const nlohmann::ordered_json& line) {
    if (path.empty()) return;
    if (spdlog::logger* f = FileOf(j, path)) {
        f->info("{}", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        f->flush();
    }
}
}  // namespace

void AnalyticsJournal::Append(nlohmann::ordered_json line) {
    std::string file = Path();
    auto& j = J();
    std::lock_guard g(j.lock);
    j.lines.push_back(line);
    // The file has them all; memory keeps the newest (a thousand-game session sends some 40 events a
    // game, and keeping every one grew the process by about 4 KB a game). The oldest quarter goes at once.
    if (j.lines.size() > kMaxLinesInMemory + kMaxLinesInMemory / 4)
        j.lines.erase(j.lines.begin(), j.lines.begin() + static_cast<std::ptrdiff_t>(j.lines.size() - kMaxLinesInMemory));
    WriteLine(j, file, line);
}

void AnalyticsJournal::WriteRunHeader(const nlohmann::ordered_json& header) {
    std::string file = Path();
    auto& j = J();
    std::lock_guard g(j.lock);
    WriteLine(j, file, header);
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
