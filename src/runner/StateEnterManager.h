#pragma once
// State hooks of the runner's obstacle controllers: they spend stamina and tell the animator whether the
// action succeeds, move the runner along scripted paths, kill it, carry the animated model's progress
// over to the root, start obstacle parts, hand obstacle pieces to the runner's hands and switch back to
// free running. Their settings are per state in the controller files; fresh objects are built at every
// controller swap, so the values they consume start over at every obstacle.
#include "platform/Animator.h"

#include <string>

// The common entry hook.
class StateEnterManager : public engine::StateMachineBehaviour {
public:
    bool activateBob = false;
    int activateRopeIndex = -1;
    bool resetRoot = false;
    engine::Vector3 teleportPlayer{0, 0, 0};
    bool blink = false;
    int myStaminaCost = 0;
    bool setDead = false;
    bool setFallDead = false;
    float vZFallDead = 0;
    bool setObstacleObjectPivot = false;
    int indexobstacleObjectPivot = 0;

    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layer) override;
    bool SetPivot() const { return setObstacleObjectPivot; }

    // The common entry steps (also run by the hooks built on this one).
    void EnterSteps();

    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        f("activateBob", &StateEnterManager::activateBob)("activateRopeIndex", &StateEnterManager::activateRopeIndex)(
            "resetRoot", &StateEnterManager::resetRoot)("teleportPlayer", &StateEnterManager::teleportPlayer)(
            "blink", &StateEnterManager::blink)("myStaminaCost", &StateEnterManager::myStaminaCost)(
            "setDead", &StateEnterManager::setDead)("setFallDead", &StateEnterManager::setFallDead)(
            "vZFallDead", &StateEnterManager::vZFallDead)("setObstacleObjectPivot",
                                                          &StateEnterManager::setObstacleObjectPivot)(
            "indexobstacleObjectPivot", &StateEnterManager::indexobstacleObjectPivot);
    }
};

// A scripted movement of the model's holder: a straight move, optionally a hop, for a duration or for as
// long as the state lasts.
class MotionState : public StateEnterManager {
public:
    engine::Vector3 moveDir{0, 0, 0};
    float moveDuration = 0;
    float aY = 0;
    float vY = 0;
    std::string strExitTriggerKey = "exit";
    bool hasTriggered = false;
    bool isDurationInit = false;

    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layer) override;
    void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layer) override;
    void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layer) override;
    // One movement step of frame time dt.
    void MoveStep(engine::Animator& animator, float dt);

    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        StateEnterManager::DeclareFields(f);
        f("moveDir", &MotionState::moveDir)("moveDuration", &MotionState::moveDuration)("aY", &MotionState::aY)(
            "strExitTriggerKey", &MotionState::strExitTriggerKey);
    }
};

// Ends the obstacle action: the runner runs free to the obstacle's end.
class SwitchRunState : public StateEnterManager {
public:
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layer) override;
    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        StateEnterManager::DeclareFields(f);
    }
};

class DeadState : public engine::StateMachineBehaviour {
public:
    void OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo&, int) override {}
};

class AnimatorMachineNone : public engine::StateMachineBehaviour {
public:
    void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layer) override;
};

// Exit hook: carries the model's progress over to the root and gives obstacle pieces back.
class PlayerAnimator : public engine::StateMachineBehaviour {
public:
    static inline const std::string strSlideStart = "Esc_Slide_Start";
    static inline const std::string strAirKeep = "Tobiki_Jmp_Base_A";
    static inline const std::string strLand = "Land_Base_Move_Root";

    bool resetRoot = false;
    bool resetToObstacleHeight = false;
    bool unSetObstacleObjectPivot = false;
    int indexobstacleObjectPivot = 0;

    void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layer) override;
    bool UnsetPivot() const { return unSetObstacleObjectPivot; }

    static void DeclareFields(engine::FieldList<PlayerAnimator>& f) {
        f("resetRoot", &PlayerAnimator::resetRoot)("resetToObstacleHeight", &PlayerAnimator::resetToObstacleHeight)(
            "unSetObstacleObjectPivot", &PlayerAnimator::unSetObstacleObjectPivot)(
            "indexobstacleObjectPivot", &PlayerAnimator::indexobstacleObjectPivot);
    }
};
