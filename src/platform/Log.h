#pragma once
// The engine's debug log: five kinds of entry, any number of listeners (the developer console is one),
// and two sinks (standard error and a file in the data directory).
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

using LogListener = std::function<void(const std::string& message, const std::string& stackTrace, LogType type)>;

class Debug {
public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogAssertion(std::string_view message);
    static void LogException(std::string_view message);
    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

    // Listeners are called on the thread that logs; they must not log themselves.
    static int AddListener(LogListener listener);
    static void RemoveListener(int id);

    // Standard error shows entries at or above this severity ("log" shows everything; "none" nothing).
    // Order of severity: error, exception, assert, warning, log.
    static void SetStderrLevel(std::string_view level);
    // The log file (empty path closes it): each line carries its time; the file rotates at maxBytes, keeping
    // the last `keep` older files beside it (NAME.1.log is the newest of them).
    static constexpr size_t kLogFileBytes = 1u << 20;
    static constexpr size_t kLogFilesKept = 3;
    static bool SetFileSink(const std::string& path, size_t maxBytes = kLogFileBytes, size_t keep = kLogFilesKept);
    // A line for the log file alone (a run's header): not on standard error, not to listeners.
    static void WriteToFile(std::string_view line);
    static void SetStderrEnabled(bool enabled);
};

}  // namespace engine
