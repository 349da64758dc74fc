#include "track/ObstaclePivotSet.h"

#include "runner/ModelSet.h"
#include "runner/Player.h"
#include "track/Obstacle.h"

void ObstaclePivotSet::SetPivot() {
    myTransform = transform();
    // The part counts as held even with no runner to hold it, so the release and a fall undo it alike.
    myPivotState = PivotState::Set;
    Player* player = Player::instance.get();
    if (!player) return;
    player->OnSetHumanPartPivot(*this);
    ModelSet* set = player->GetActiveModelSet();
    int part = static_cast<int>(myHumanPartType);
    if (set && part >= 0 && part < static_cast<int>(set->myListSetPivot.size())) {
        if (HumanPartPivot* pivot = set->myListSetPivot[static_cast<size_t>(part)].get()) {
            myTransform->SetParent(pivot->transform(), true);
            myTransform->SetLocalPosition(engine::Vec3::zero);
        }
    }
}

void ObstaclePivotSet::UnsetPivot() {
    if (!myTransform) myTransform = transform();
    if (Player* player = Player::instance.get()) player->UnSetHumanPartPivot(*this);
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
