#pragma once
// One level of the catalogue as the shipped "Config/SceneCfg" text describes it. The records are filled
// once by ConfigManager and then shared read-only by everyone who looks a level up.
#include "platform/Serialize.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How a locked level is opened. Stored as a number in the catalogue.
enum class UnlockType : int32_t { Ad = 0, Currency = 1, Unlocked = 2 };

// One camera cue as the catalogue writes it; BattleManager turns it into a FollowOnTime.
struct FollowOnTimeCfg {
    std::string offsetStr;
    std::string angleStr;
    float timer = 0;
    float duration = 2;

    static void DeclareFields(engine::FieldList<FollowOnTimeCfg>& f) {
        f("offsetStr", &FollowOnTimeCfg::offsetStr)("angleStr", &FollowOnTimeCfg::angleStr)(
            "timer", &FollowOnTimeCfg::timer)("duration", &FollowOnTimeCfg::duration);
    }
};

struct SceneCfg {
    // A level that leaves its start delay out runs one second before the song, like the controller's own
    // default.
    float timerDelayStart = 1.0f;
    int id = 0;
    std::string sceneName;
    std::string title;
    int currencyReward = 0;
    UnlockType myUnlockType = UnlockType::Ad;
    int unlockCost = 0;
    bool unlockAtStart = false;
    // The obstacle names in order; read through Obstacles() for a level of the catalogue, whose list
    // may still be unread.
    mutable std::vector<std::string> lstObstacleStr;
    std::vector<FollowOnTimeCfg> lstFollowOnTime;
    // Where in the catalogue's text lstObstacleStr stands while it is unread: a level's list is taken
    // apart only when the level is played or checked (in a library of thousands of levels the names are
    // most of the text). The catalogue checked it to be a list of strings when it read the text.
    struct UnreadList {
        std::shared_ptr<const std::string> text;
        size_t at = 0;
    };
    mutable UnreadList unreadObstacles;

    // lstObstacleStr, read from the catalogue's text first when it is still there.
    const std::vector<std::string>& Obstacles() const;

    SceneCfg() = default;
    SceneCfg(int id_, std::string sceneName_, std::string title_)
        : id(id_), sceneName(std::move(sceneName_)), title(std::move(title_)) {}

    static void DeclareFields(engine::FieldList<SceneCfg>& f) {
        f("timerDelayStart", &SceneCfg::timerDelayStart)("id", &SceneCfg::id)("sceneName", &SceneCfg::sceneName)(
            "title", &SceneCfg::title)("currencyReward", &SceneCfg::currencyReward)(
            "myUnlockType", &SceneCfg::myUnlockType)("unlockCost", &SceneCfg::unlockCost)(
            "unlockAtStart", &SceneCfg::unlockAtStart)("lstObstacleStr", &SceneCfg::lstObstacleStr)(
            "lstFollowOnTime", &SceneCfg::lstFollowOnTime);
    }
};
