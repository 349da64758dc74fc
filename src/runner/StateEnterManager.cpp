#include "runner/StateEnterManager.h"

#include "platform/Time.h"
#include "platform/Trace.h"
#include "runner/Player.h"
#include "sfx/Sfx.h"
#include "track/Obstacle.h"
#include "level/SpawnInfo.h"
#include "track/LevelContext.h"

namespace {
// Null without a current zone or when its record has no obstacle, so callers test the result
// before touching pivots.
Obstacle* CurrentObstacleOfRunner(Player& p) { return p.curSpawnInfo ? p.curSpawnInfo->myObstacle.get() : nullptr; }
}  // namespace

void StateEnterManager::OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo&, int) { EnterSteps(); }

void StateEnterManager::EnterSteps() {
    Player* player = Player::instance.get();
    if (!player) return;
    const LevelContext* level = player->Level().get();
    CourseZones* spawner = level ? level->course.get() : nullptr;
    LevelEvents* bm = level ? level->events.get() : nullptr;
    if (activateRopeIndex >= 0 && spawner) spawner->RotateRope(activateRopeIndex);
    if (activateBob && spawner) spawner->RotateBOB();
    if (resetRoot) player->ResetPlayerPosToModel(false);
    if (setDead) player->Dead(!setFallDead, vZFallDead);
    if (setObstacleObjectPivot)
        if (Obstacle* o = CurrentObstacleOfRunner(*player)) o->StartSetPivot(indexobstacleObjectPivot);
    bool success = true;
    if (myStaminaCost != 0 && !(bm && bm->CheatPass())) {
        success = bm ? !bm->AddStamina(-myStaminaCost) : true;
        std::shared_ptr<SpawnInfo> cur = spawner ? spawner->GetCurSpawnInfo() : nullptr;
        if (engine::Trace::enabled())
            engine::Trace::Write("stamina_hook", {{"name", cur ? cur->strObstacle : std::string()},
                                                  {"index", cur ? cur->index : -1},
                                                  {"timer", level ? level->Timer() : 0.0f},
                                                  {"beat", cur ? cur->timeMusic : 0.0f},
                                                  {"cost", myStaminaCost},
                                                  {"stamina", bm ? bm->Stamina() : 0},
                                                  {"success", success}});
        if (cur && cur->myObstacle) cur->myObstacle->FillBattery(myStaminaCost / 2, success);
        sfx::ObstacleAction(success, cur ? cur->index : -1, cur ? cur->strObstacle : std::string(), cur ? cur->timeMusic : 0.0f, level ? level->Timer() : 0.0f);
    }
    player->SetTouched(success);
    if (blink) player->Blink(teleportPlayer);
}

// Like every hook, a motion does nothing when no runner exists (a preview, a template being loaded).
void MotionState::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
    if (!Player::instance) return;
    // Half the hop's duration goes up and half down: aY 10 over 0.8 s gives vY 4, which reaches
    // zero at 0.4 s. With no duration vY starts at 0 and the holder simply falls.
    if (aY != 0) vY = aY * moveDuration * 0.5f;
    MoveStep(animator, engine::Time::deltaTime);
    EnterSteps();
}

void MotionState::OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
    if (!Player::instance) return;
    MoveStep(animator, engine::Time::deltaTime);
}

void MotionState::OnStateExit(engine::Animator&, const engine::AnimatorStateInfo&, int) {}

void MotionState::MoveStep(engine::Animator& animator, float frameTime) {
    // Remembers that a duration was set, because the countdown itself ends at 0. Without this
    // latch a finished move would look like one that lasts as long as its state.
    if (moveDuration > 0) isDurationInit = true;
    if (moveDuration > 0 || !isDurationInit) {
        float dt = frameTime;
        // The last step is cut to the time left: with 0.01 s remaining in a 0.016 s frame, it
        // moves for 0.01 s and the countdown lands on 0. The exit trigger follows on the next
        // step, once.
        if (moveDuration > 0 && moveDuration <= frameTime) dt = moveDuration;
        engine::Vector3 offset = moveDir * dt;
        if (aY != 0) {
            vY -= dt * aY;
            offset.y += dt * vY;
        }
        if (engine::Transform* holder = animator.transform()->parent()) holder->SetPosition(holder->position() + offset);
        moveDuration -= dt;
    } else if (!hasTriggered) {
        animator.SetTrigger(strExitTriggerKey);
        hasTriggered = true;
    }
}

void SwitchRunState::OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo&, int) {
    Player* player = Player::instance.get();
    if (!player) return;
    if (resetRoot) player->ResetPlayerPosToModel(false);
    // The shared steps come before the switch, so stamina is settled and the touch result set when
    // the runner goes back to running.
    EnterSteps();
    player->OnSwitchRunState();
    if (blink) player->Blink(teleportPlayer);
}

void AnimatorMachineNone::OnStateExit(engine::Animator&, const engine::AnimatorStateInfo&, int) {
    if (Player* player = Player::instance.get()) player->OnStateMachineChange();
}

void PlayerAnimator::OnStateExit(engine::Animator&, const engine::AnimatorStateInfo&, int) {
    Player* player = Player::instance.get();
    if (!player) return;
    if (resetRoot) player->ResetPlayerPosToModel(resetToObstacleHeight);
    player->OnStateMachineChange();
    // The obstacle is looked up after OnStateMachineChange, so the runner must still hold its zone
    // record for the piece to be released.
    if (unSetObstacleObjectPivot)
        if (Obstacle* o = CurrentObstacleOfRunner(*player)) o->UnsetPivot(indexobstacleObjectPivot);
}

CADENCE_STATE_HOOK(StateEnterManager);
CADENCE_STATE_HOOK(MotionState);
CADENCE_STATE_HOOK(SwitchRunState);
CADENCE_STATE_HOOK(DeadState);
CADENCE_STATE_HOOK(AnimatorMachineNone);
CADENCE_STATE_HOOK(PlayerAnimator);
