#pragma once
// One obstacle of the course (or a reward pick-up): the timing and movement settings the spawner places
// it by and the runner acts by, plus its reactions during play (grabbable parts, rope, swinging weight,
// battery indicators).
#include "platform/GameObject.h"
#include "level/RunnerTypes.h"

#include <memory>
#include <vector>

namespace engine {
class AnimatorController;
}
class BobAnim;
class RopeManager;
class ObstaclePivotSet;
struct LevelContext;
struct SpawnInfo;

class Obstacle : public engine::Component {
public:
    // The level this placement belongs to (none on a template): its parts reach the runner and the
    // controller through it.
    std::shared_ptr<const LevelContext> level;
    engine::Ref<BobAnim> myBobAnim;
    engine::Ref<RopeManager> myRopeManager;
    std::vector<engine::Ref<ObstaclePivotSet>> lstObstaclePivotSet;
    ModelType myModelType = ModelType::Generic;
    bool shouldFollowY = false;
    float yAfter = 0;
    bool isNewType = true;
    float firstBeatDuration = 0;
    std::vector<float> lstSafeDuration;
    float myTimeScale = 1;
    DieType myDieType = DieType::JumpFall;
    std::vector<float> lstSpeedAnimZ{4.5f, 4.5f, 0.0f, 0.0f};
    std::shared_ptr<engine::AnimatorController> myAnim;
    std::vector<engine::Ref<engine::Transform>> lstActionLimitTransform;
    engine::Ref<engine::Transform> endPos;
    engine::Ref<engine::Transform> myTransform;
    float unscaleActionDuration = 2.3f;
    int numberOfSteps = 1;
    float distance = 0;
    std::vector<engine::Ref<engine::GameObject>> BatteryList;

    // Template loading: caches the transform and fixes distance (0 for a reward pick-up).
    void OnPrepare();
    // Placement: moves the instance to (0, spawnPosY, spawnPosZ).
    void OnSpawn(const SpawnInfo& spawnInfo);
    float GetRealDuration() const;
    float GetDurationFromFirstBeatToEnd() const;
    bool IsOldType() const { return !isNewType; }
    void StartRotateBob();
    void StartRotateRope(int index);
    void StartSetPivot(int index);
    void UnsetPivot(int index);
    void OnPlayerDead();
    // Shows spent stamina: replaces up to `count` batteries with the fill (or fail) effect.
    void FillBattery(int count, bool isSuccess);

    static void DeclareFields(engine::FieldList<Obstacle>& f);
};
