/*
 * Holds the behaviour of one obstacle, first as a template and then as a placed instance.
 * OnPrepare has to run on the template before the spawner lays the course, because the spawner
 * advances by the distance it fixes. During play, calls for ropes, weights, grabbable parts and
 * batteries are passed on to the parts, and a part that is not fitted is skipped.
 */
#include "track/Obstacle.h"

#include "platform/Animator.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/World.h"
#include "track/Movers.h"
#include "track/ObstaclePivotSet.h"
#include "level/SpawnInfo.h"

void Obstacle::OnPrepare() {
    myTransform = transform();
    // A reward pick-up is passed without an action, so it takes no room on the course.
    if (unscaleActionDuration != 0 && endPos)
        distance = endPos->position().z - transform()->position().z;
    else
        distance = 0;
}

void Obstacle::OnSpawn(const SpawnInfo& spawnInfo) {
    if (!myTransform) myTransform = transform();
    myTransform->SetPosition(engine::Vector3(0, spawnInfo.spawnPosY, spawnInfo.spawnPosZ));
}

// Time on the course is animation time divided by the time scale, which must not be zero: 2.3 at
// scale 2 takes 1.15 s.
float Obstacle::GetRealDuration() const { return unscaleActionDuration / myTimeScale; }

float Obstacle::GetDurationFromFirstBeatToEnd() const {
    // What remains after the first beat: with 2.3 in all, a first beat at 0.5 and scale 1, that is
    // 1.8 s. The spawner lets this time pass before it gives out the next beat.
    return (unscaleActionDuration - firstBeatDuration) / myTimeScale;
}

void Obstacle::StartRotateBob() {
    if (myBobAnim) myBobAnim->StartRotate();
}

void Obstacle::StartRotateRope(int index) {
    if (myRopeManager) myRopeManager->StartRotate(index);
}

void Obstacle::StartSetPivot(int index) {
    // An index without a part is ignored here and in UnsetPivot.
    if (index < 0 || index >= static_cast<int>(lstObstaclePivotSet.size())) return;
    if (auto* p = lstObstaclePivotSet[static_cast<size_t>(index)].get()) p->SetPivot();
}

void Obstacle::UnsetPivot(int index) {
    if (index < 0 || index >= static_cast<int>(lstObstaclePivotSet.size())) return;
    if (auto* p = lstObstaclePivotSet[static_cast<size_t>(index)].get()) p->UnsetPivot();
}

void Obstacle::OnPlayerDead() {
    engine::Debug::Log("set on player dead");
    for (auto& p : lstObstaclePivotSet)
        if (p) p->OnPlayerDead();
}

void Obstacle::FillBattery(int count, bool isSuccess) {
    // Batteries go from the front of the list, and asking for more than are left just empties it.
    while (count > 0 && !BatteryList.empty()) {
        engine::GameObject* battery = BatteryList.front().get();
        // Loaded again for every battery, as the effect may differ per outcome.
        engine::GameObject* fx =
            engine::Resources::Load(isSuccess ? "Prefabs/Obstacle/FX_BatteryFill" : "Prefabs/Obstacle/FX_BatteryFill_Fail");
        if (battery) {
            if (fx) engine::Instantiate(fx, battery->transform()->position(), engine::IdentityRotation());
            // The battery stays visible for 0.2 s under the effect. It leaves the list at once, so
            // a further call cannot pick it again.
            engine::Destroy(battery, 0.2f);
        }
        BatteryList.erase(BatteryList.begin());
        // An entry whose battery is already gone still uses up one of the count.
        --count;
    }
}

void Obstacle::DeclareFields(engine::FieldList<Obstacle>& f) {
    f("myBobAnim", &Obstacle::myBobAnim)("myRopeManager", &Obstacle::myRopeManager)(
        "lstObstaclePivotSet", &Obstacle::lstObstaclePivotSet)("myModelType", &Obstacle::myModelType)(
        "shouldFollowY", &Obstacle::shouldFollowY)("yAfter", &Obstacle::yAfter)("isNewType", &Obstacle::isNewType)(
        "firstBeatDuration", &Obstacle::firstBeatDuration)("lstSafeDuration", &Obstacle::lstSafeDuration)(
        "myTimeScale", &Obstacle::myTimeScale)("myDieType", &Obstacle::myDieType)(
        "lstSpeedAnimZ", &Obstacle::lstSpeedAnimZ)("myAnim", &Obstacle::myAnim)(
        "lstActionLimitTransform", &Obstacle::lstActionLimitTransform)("endPos", &Obstacle::endPos)(
        "myTransform", &Obstacle::myTransform)("unscaleActionDuration", &Obstacle::unscaleActionDuration)(
        "numberOfSteps", &Obstacle::numberOfSteps)("distance", &Obstacle::distance)(
        "BatteryList", &Obstacle::BatteryList);
    f.Method("StartRotateBob", &Obstacle::StartRotateBob).Method("StartRotateRope", &Obstacle::StartRotateRope);
}

CADENCE_COMPONENT(Obstacle);
