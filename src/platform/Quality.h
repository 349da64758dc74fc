#pragma once
// Graphics quality levels of our renderer. The desktop renderer reads the current level each frame
// (shadow resolution, anti-aliasing, draw distance); headless runs only keep the number.
#include <string>
#include <vector>

namespace engine {

class QualitySettings {
public:
    // Level names in order; the index is the level number.
    static const std::vector<std::string>& names();
    static int levelCount() { return static_cast<int>(names().size()); }
    static int GetQualityLevel();
    // False (level unchanged) when the level is not one of 0 .. levelCount() - 1.
    static bool SetQualityLevel(int level);
    // The name of a level, or empty for a number that is no level.
    static std::string LevelName(int level);
    static constexpr int kDefaultLevel = 3;  // "High"
};

}  // namespace engine
