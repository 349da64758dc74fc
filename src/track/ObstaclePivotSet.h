#pragma once
// A grabbable part of an obstacle that the runner's hands carry while an animation state holds it.
#include "platform/GameObject.h"
#include "level/RunnerTypes.h"

#include <cstdint>

class CourseRunner;
class Obstacle;

enum class PivotState : int32_t { None = 0, Set = 1 };

class ObstaclePivotSet : public engine::Component {
public:
    engine::Ref<engine::Transform> myPivotResetTransform;
    engine::Ref<Obstacle> myObstacle;
    HumanPartType myHumanPartType = HumanPartType::None;
    PivotState myPivotState = PivotState::None;
    engine::Ref<engine::Transform> myTransform;

    void SetPivot();
    void UnsetPivot();
    void OnPlayerDead();
    void SetState(PivotState state) { myPivotState = state; }

    static void DeclareFields(engine::FieldList<ObstaclePivotSet>& f);

private:
    // The runner of the obstacle's level, or none.
    CourseRunner* Runner() const;
};
