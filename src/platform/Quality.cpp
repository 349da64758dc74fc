/*
 * Keeps the current level in one atomic, so a read never needs a lock; a level is an index into
 * the name table.
 */
#include "platform/Quality.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<int> g_level{QualitySettings::kDefaultLevel};
}

const std::vector<std::string>& QualitySettings::names() {
    // levelCount() is this table's size, so its length sets the range accepted below.
    static const std::vector<std::string> n{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return n;
}

int QualitySettings::GetQualityLevel() { return g_level.load(); }

bool QualitySettings::SetQualityLevel(int level) {
    if (level < 0 || level >= levelCount()) return false;
    g_level.store(level);
    return true;
}

std::string QualitySettings::LevelName(int level) {
    if (level < 0 || level >= levelCount()) return {};
    return names()[static_cast<size_t>(level)];
}

}  // namespace engine
