#pragma once
// The runner: runs forward on the game clock so it reaches every obstacle on its beat, follows the
// finger sideways, enters and leaves obstacle zones and connectors as the spawner answers, switches
// models, handles the trigger volumes it runs into, dies, falls and stops after the finish.
#include "level/LevelLinks.h"
#include "level/RunnerTypes.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Animator;
class AnimatorController;
class Collider;
}  // namespace engine
class ModelSet;
class ObstaclePivotSet;
struct LevelContext;
struct SpawnInfo;

// How the runner steers: its sideways speed and how it grows, the hand target's smoothing and range,
// and how fast held keys move the target (world units per second of game time). Tunings, not state.
struct RunnerSteering {
    float timeStartAccelerationX = 0.5f;
    float accelerationX = 20.0f;
    float maxSpeedX = 100.0f;
    float speedPlayerX = 7.5f;
    float lerpSpeed = 0.5f;
    float limitX = 1.0f;
    float keySteerSpeed = 4.0f;
};

class Player : public engine::Component, public CourseRunner {
public:
    static inline engine::Ref<Player> instance;
    static constexpr RunnerSteering steering{};
    // What the last preparation and centring measured: the screen's density and the sideways speed back
    // to the centre line.
    struct Measures {
        float dpi = 0;
        float speedBackToCenter = 0;
        void Reset() { *this = Measures{}; }
    };
    static Measures measures;
    static inline const std::string strKeyMouseUp = "MouseUp";
    static inline const std::string strTouched = "Success";
    static inline const std::string strControl = "Climb";

    MoveState myMoveState = MoveState::Idle;
    float curSpeed = 0;
    float curSpeedX = 7.5f;
    float timerStartAcceleration = 0;
    float curX = 0;
    float handX = 0;
    engine::Ref<engine::Transform> handObj;
    engine::Vector2 mouseDownPos{0, 0};
    // Left/Right or A/D steer as a drag does: while held, the hand target travels sideways at
    // steering.keySteerSpeed.
    bool keySteering = false;
    float xMouseDown = 0;
    std::optional<TargetInfo> curTargetInfo;
    bool isGettingIntoCenter = false;
    float timeLeftToGetIntoCenter = 0;
    bool inActionZone = false;
    bool isInObstacleZone = false;
    std::shared_ptr<SpawnInfo> curSpawnInfo;
    int curActionNumber = 0;
    int stateMachineIndex = 0;
    float speedAnimZ = 4.5f;
    bool inNewConnect = false;
    bool enterLastObstacle = false;
    bool passAllObstacle = false;
    bool enterLastNewConnect = false;
    bool passAllNewConnect = false;
    bool isDead = false;
    DieType myDieType = DieType::JumpFall;
    engine::Vector2 fallVel{0.5f, -9.5f};
    bool shouldStopAtEnd = false;
    bool isTouched = false;
    std::vector<engine::Ref<ModelSet>> lstModelSet;
    ModelType myModelType = ModelType::Generic;
    engine::Ref<engine::Animator> myAnimator;
    std::shared_ptr<engine::AnimatorController> defaultAnim;
    engine::Ref<engine::Transform> modelTransformGet;
    engine::Ref<engine::Transform> modelTransformSet;
    engine::Ref<engine::Transform> myTransform;

    void Awake() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

    // The level it runs in (the clock, the course, the controller's events), handed over once when the
    // level is prepared; without one the runner stands.
    void SetLevel(std::shared_ptr<const LevelContext> level);
    const std::shared_ptr<const LevelContext>& Level() const { return level_; }

    // ---- called by the game controller ----
    void OnPrepare();
    void InstallHandObj();
    void OnEnterObstacleZone(std::shared_ptr<SpawnInfo> record);
    void OnExitObstacleZone(bool passThrough);
    void OnEnterLastobstacle() override { enterLastObstacle = true; }
    void OnPassLastObstacle() override { passAllObstacle = true; }
    void OnEnterNewConnect();
    void OnExitNewConnect();
    void OnEnterLastNewConnect() override { enterLastNewConnect = true; }
    void OnPassLastConnect() override { passAllNewConnect = true; }
    bool PassLast() const { return passAllNewConnect && passAllObstacle; }
    void StartGetIntoCenter();

    // ---- called by the animation state hooks ----
    void SetTouched(bool b);
    void ResetPlayerPosToModel(bool toObstacleHeight);
    void Dead(bool animationOnly, float fallSpeed);
    void OnSwitchRunState();
    void OnStateMachineChange();
    void Blink(const engine::Vector3& v);

    // ---- called by the obstacle pivot sets ----
    void OnSetHumanPartPivot(ObstaclePivotSet& pivotSet);
    void UnSetHumanPartPivot(ObstaclePivotSet& pivotSet);
    ModelSet* GetActiveModelSet() const;

    // ---- what the course asks of the runner ----
    engine::Transform* Body() override { return myTransform ? myTransform.get() : transform(); }
    engine::Transform* FollowPoint() override { return modelTransformGet ? modelTransformGet.get() : transform(); }
    bool IsDead() const override { return isDead; }
    MoveState State() const override { return myMoveState; }
    const SpawnInfo* CurrentZone() const override { return curSpawnInfo.get(); }
    int ActionNumber() const override { return curActionNumber; }
    engine::Transform* HoldPart(HumanPartType part) override;
    void ReleasePart(HumanPartType part) override;

    // ---- small operations (also published for content) ----
    void SetTimerAcceleration(bool grow);
    bool SwitchModel(ModelType type);
    void SetStateMachineIndex(int i);
    void SwitchClimb(bool b);
    void SetMouseUp();
    void GetUpWhileSlide();
    void OnStartSlideAnim() {}
    void ResetTouchAndAction();
    void SwapAnimatorController(const std::shared_ptr<engine::AnimatorController>& c);
    void SetDefaultAnimatorController();
    void ResetAnimatorSpeed();
    void ChangeCamTarget();
    void SetSpeed(float v) { curSpeed = v; }
    void ReSetToBaseSpeed();
    void SetState(MoveState s) { myMoveState = s; }
    void SetInActionZone(bool b) { inActionZone = b; }
    void SetGetIntoCenter(bool b) { isGettingIntoCenter = b; }
    bool CanReceiveMouseDown() const { return myMoveState == MoveState::ObstacleCanAction; }
    void OnReceivePlayerAction() override;
    void OnActionComplete();
    void OnPlayerDead();

    // One frame of the runner (the per-frame update, callable directly by tests and benchmarks).
    void Tick();
    void InputHandle();
    void MoveHandle();
    void Move();
    void FollowHand();

    static void DeclareFields(engine::FieldList<Player>& f);

private:
    engine::Routine Fall(float forwardSpeed);
    float Clock() const;
    float BaseSpeed() const;
    // The speed outside obstacles now: the level's speed curve at the clock, or its base speed.
    float FreeSpeed() const;
    float TimeScale() const;
    std::shared_ptr<const LevelContext> level_;
};
// Out of the class: a record's member defaults are complete only once the class is.
inline Player::Measures Player::measures;
