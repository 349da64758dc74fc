#pragma once
// The switchable debug log of the service and ad code. The build settings turn it on or off at start-up
// ("enable_log_analytics"); it is on until then. Safe to call from any thread.
#include "platform/Log.h"

#include <atomic>
#include <string_view>

class Development {
public:
    static inline std::atomic<bool> isActiveLog{true};

    static void SetActiveLog(bool active) { isActiveLog.store(active); }

    // Error -> error line, Warning -> warning line, Log -> plain line, Assert -> nothing, anything else
    // -> error line. Nothing at all while switched off.
    static void Log(std::string_view text, engine::LogType level = engine::LogType::Log) {
        if (!isActiveLog.load()) return;
        switch (level) {
            case engine::LogType::Assert: return;
            case engine::LogType::Warning: engine::Debug::LogWarning(text); return;
            case engine::LogType::Log: engine::Debug::Log(text); return;
            default: engine::Debug::LogError(text); return;
        }
    }
};
