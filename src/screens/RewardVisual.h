#pragma once
// The pick-up of a reward on the track: its two visual parts rise two units, the second a little behind
// the first, and then the reward object is switched off. The game display is told where it was taken
// and how squarely (its score pop-up and quality word).
#include "platform/GameObject.h"
#include "platform/Routine.h"

#include <vector>

class RewardVisual : public engine::Component {
public:
    std::vector<engine::Ref<engine::Transform>> lstVisual;
    engine::Ref<engine::GameObject> disableObj;
    static constexpr float moveDuration = 0.3f;
    static constexpr float heightToMove = 2.0f;
    static constexpr float timeDelay = 0.1f;

    // Called by the reward trigger when the runner collects it (also published as "OnEatReward").
    void OnEatReward();
    engine::Routine MoveRoutine();

    static void DeclareFields(engine::FieldList<RewardVisual>& f);
};
