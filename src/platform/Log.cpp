#include "platform/Log.h"

#include "platform/MaskCredentials.h"

#include <cstdio>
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
    std::FILE* file = nullptr;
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
            std::fprintf(s.file, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()), message.data());
            std::fflush(s.file);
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

bool Debug::SetFileSink(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

}  // namespace engine
