#include "track/ObstaclePivotSet.h"

#include "track/LevelContext.h"
#include "track/Obstacle.h"

CourseRunner* ObstaclePivotSet::Runner() const {
    const Obstacle* o = myObstacle ? myObstacle.get() : GetComponentInParent<Obstacle>();
    return o && o->level ? o->level->runner.get() : nullptr;
}

void ObstaclePivotSet::SetPivot() {
    myTransform = transform();
    // The part counts as held even with no runner to hold it, so the release and a fall undo it alike.
    myPivotState = PivotState::Set;
    CourseRunner* player = Runner();
    if (!player) return;
    if (engine::Transform* pivot = player->HoldPart(myHumanPartType)) {
        myTransform->SetParent(pivot, true);
        myTransform->SetLocalPosition(engine::Vec3::zero);
    }
}

void ObstaclePivotSet::UnsetPivot() {
    if (!myTransform) myTransform = transform();
    if (CourseRunner* player = Runner()) player->ReleasePart(myHumanPartType);
    if (myPivotResetTransform) {
        myTransform->SetParent(myPivotResetTransform.get(), true);
        myTransform->SetLocalPosition(engine::Vec3::zero);
    } else if (myObstacle) {
        // Back under the obstacle, where the hands let it go.
        myTransform->SetParent(myObstacle->transform(), true);
    }
    myPivotState = PivotState::None;
}

void ObstaclePivotSet::OnPlayerDead() {
    if (myPivotState == PivotState::None) return;
    myPivotState = PivotState::None;
    // It drops where it is.
    transform()->SetParent(nullptr, true);
}

void ObstaclePivotSet::DeclareFields(engine::FieldList<ObstaclePivotSet>& f) {
    f("myPivotResetTransform", &ObstaclePivotSet::myPivotResetTransform)("myObstacle", &ObstaclePivotSet::myObstacle)(
        "myHumanPartType", &ObstaclePivotSet::myHumanPartType)("myPivotState", &ObstaclePivotSet::myPivotState)(
        "myTransform", &ObstaclePivotSet::myTransform);
}

CADENCE_COMPONENT(ObstaclePivotSet);
