#include "platform/Log.h"

#include "platform/MaskCredentials.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, LogListener>> listeners;
    int nextId = 1;
    int stderrRank = 3;  // show warnings and worse by default
    bool stderrEnabled = true;
    // The file goes through a rotating sink, so the data directory stays small however many runs it sees.
    std::shared_ptr<spdlog::logger> file;
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: logging from static destructors stays safe
    return *state;
}

int Rank(LogType type) {
    switch (type) {
        case LogType::Error: return 0;
        case LogType::Exception: return 1;
        case LogType::Assert: return 2;
        case LogType::Warning: return 3;
        case LogType::Log: return 4;
    }
    return 4;
}

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "error";
        case LogType::Assert: return "assert";
        case LogType::Warning: return "warning";
        case LogType::Log: return "log";
        case LogType::Exception: return "exception";
    }
    return "log";
}

void Debug::Log(std::string_view m) { Write(LogType::Log, m); }
void Debug::LogWarning(std::string_view m) { Write(LogType::Warning, m); }
void Debug::LogError(std::string_view m) { Write(LogType::Error, m); }
void Debug::LogAssertion(std::string_view m) { Write(LogType::Assert, m); }
void Debug::LogException(std::string_view m) { Write(LogType::Exception, m); }

void Debug::Write(LogType type, std::string_view given, std::string_view stackTrace) {
    const std::string masked = MaskCredentials(given);
    const std::string_view message = masked;
    auto& s = State();
    std::vector<LogListener> listeners;
    {
        std::lock_guard lock(s.mutex);
        if (s.stderrEnabled && Rank(type) <= s.stderrRank) {
            std::fprintf(stderr, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()), message.data());
        }
        if (s.file) {
            s.file->info("[{}] {}", LogTypeName(type), message);
            s.file->flush();
        }
        listeners.reserve(s.listeners.size());
        for (auto& [id, l] : s.listeners) listeners.push_back(l);
    }
    if (listeners.empty()) return;
    std::string msg(message), trace(stackTrace);
    for (auto& l : listeners) l(msg, trace, type);
}

int Debug::AddListener(LogListener listener) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

void Debug::RemoveListener(int id) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.listeners, [id](auto& p) { return p.first == id; });
}

void Debug::SetStderrLevel(std::string_view level) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (level == "none") s.stderrRank = -1;
    else if (level == "error") s.stderrRank = 0;
    else if (level == "exception") s.stderrRank = 1;
    else if (level == "assert") s.stderrRank = 2;
    else if (level == "warning") s.stderrRank = 3;
    else s.stderrRank = 4;
}

void Debug::SetStderrEnabled(bool enabled) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.stderrEnabled = enabled;
}

bool Debug::SetFileSink(const std::string& path, size_t maxBytes, size_t keep) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) s.file->flush();
    s.file.reset();
    if (path.empty()) return true;
    try {
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, maxBytes, keep);
        s.file = std::make_shared<spdlog::logger>("cadencerun", std::move(sink));
        // The line's own text as it always was, after the time it was written.
        s.file->set_pattern("%Y-%m-%dT%H:%M:%S.%e%z %v");
        s.file->set_level(spdlog::level::trace);
    } catch (const spdlog::spdlog_ex& e) {
        std::fprintf(stderr, "[warning] the log file %s cannot be written: %s\n", path.c_str(), e.what());
        return false;
    }
    return true;
}

void Debug::WriteToFile(std::string_view line) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.file) return;
    s.file->info("{}", MaskCredentials(line));
    s.file->flush();
}

}  // namespace engine
