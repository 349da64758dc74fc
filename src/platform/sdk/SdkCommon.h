#pragma once
// What every stand-in SDK shares: the typed parameter values analytics calls carry, the analytics journal
// (analytics.jsonl in the data directory: one JSON object per line, naming the sink that received the
// call and every value with the type it arrived as), and masking of keys that must not reach a log.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine::sdk {

// A parameter value as game code hands it to an analytics service.
using ParamValue = std::variant<std::string, int32_t, int64_t, float, double, bool>;
// Parameters in the order they were added (services report them in that order).
using ParamMap = std::vector<std::pair<std::string, ParamValue>>;
using StringMap = std::vector<std::pair<std::string, std::string>>;

// "string", "int", "long", "float", "double" or "bool".
const char* ParamTypeName(const ParamValue& v);
nlohmann::ordered_json ParamJson(const ParamValue& v);
// A value as text: a text as it is, whole numbers in digits, the others as their shortest text, and a
// truth value as `yes` / `no` (services differ in how they spell those).
std::string ParamText(const ParamValue& v, const char* yes = "true", const char* no = "false");

// Keys and tokens in logs and journals: the first two characters, then "*" for the rest, and the length,
// so a developer can tell which key was used without the key being readable. "(empty)" for "".
std::string MaskSecret(const std::string& secret);

// The analytics journal. Thread-safe: Firebase calls arrive on worker threads.
class AnalyticsJournal {
public:
    // Where lines go; "" = analytics.jsonl in Application::persistentDataPath() (nothing is written when
    // that is not set either). The newest kMaxLinesInMemory lines are kept in memory as well.
    static void SetPath(const std::string& path);
    static std::string Path();
    static void Append(nlohmann::ordered_json line);
    // A run's first line in the file (time, version, command line); not one of the Lines() events.
    static void WriteRunHeader(const nlohmann::ordered_json& header);
    // The file rotates at this size, keeping this many older files beside it (analytics.1.jsonl newest).
    static constexpr size_t kFileBytes = 4u << 20;
    static constexpr size_t kFilesKept = 3;
    static constexpr size_t kMaxLinesInMemory = 500;
    // The lines appended in this process since the last Clear, the newest kMaxLinesInMemory at least
    // (for tests and the console).
    static std::vector<nlohmann::ordered_json> Lines();
    static void Clear();
};

}  // namespace engine::sdk
