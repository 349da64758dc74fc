#pragma once
// What a rewarded advertisement pays out: a level to unlock (empty for a revive) and money.
#include "platform/Serialize.h"

#include <string>

struct RewardData {
    std::string unlockSceneName;
    int unlockSceneId = 0;
    int moneyReward = 0;

    RewardData() = default;
    RewardData(std::string unlockSceneName_, int money) : unlockSceneName(std::move(unlockSceneName_)), moneyReward(money) {}

    static void DeclareFields(engine::FieldList<RewardData>& f) {
        f("unlockSceneName", &RewardData::unlockSceneName)("unlockSceneId", &RewardData::unlockSceneId)(
            "moneyReward", &RewardData::moneyReward);
    }
};
