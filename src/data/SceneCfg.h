#pragma once
// One level of the catalogue as the shipped "Config/SceneCfg" text describes it. The records are filled
// once by ConfigManager and then shared read-only by everyone who looks a level up.
#include "platform/Serialize.h"

#include <cstdint>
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
    std::vector<std::string> lstObstacleStr;
    std::vector<FollowOnTimeCfg> lstFollowOnTime;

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
