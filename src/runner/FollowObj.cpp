/*
 * Moves and turns the camera: it trails the target at the offset measured in OnPrepare, eases the
 * gap and adds a cue's extra offset on top. Follow takes one step per call, and OnPrepareRevive
 * jumps to the state a pair of cues describes. OnPrepare has to run first, with camera and target
 * at their starting places, because later positions build on that offset.
 */
#include "runner/FollowObj.h"

#include "level/FollowOnTime.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "track/LevelContext.h"

engine::Transform* FollowObj::Me() {
    if (!myTransform) myTransform = transform();
    return myTransform.get();
}

void FollowObj::SetLevel(std::shared_ptr<const LevelContext> level) { level_ = std::move(level); }

void FollowObj::OnPrepare(engine::Transform* target) {
    engine::Transform* me = Me();
    followObj = target;
    originalOffset = me->position() - (target ? target->position() : engine::Vec3::zero);
    originalTarget = lerpTarget = me->position();
    targetRotation = me->rotation();
    subOffSet = engine::Vec3::zero;
    zDistance = originalOffset.z;
    yDistance = originalOffset.y;
}

void FollowObj::Follow() {
    engine::Transform* me = Me();
    const float dt = engine::Time::deltaTime;
    if (CameraCues* cues = level_ ? level_->cues.get() : nullptr) {
        if (const FollowOnTime* cue = cues->GetFollowTarget()) {
            engine::Debug::Log("Start set here");
            lerpDuration = cue->lerpDuration;
            if (cue->setOffset) {
                // Kept as the difference from the base offset: with a base y of 4 and a cue y of 6
                // it is 2, and over 0.5 seconds curSubOffset rises by 4 a second.
                subOffSet = cue->offsetToPlayer - originalOffset;
                // A cue of no duration lands at once instead of dividing by zero.
                if (lerpDuration > 0) {
                    deltaSubOffset = (subOffSet - curSubOffset) / lerpDuration;
                    lerpSyncTimer = lerpDuration;
                } else {
                    curSubOffset = subOffSet;
                    lerpSyncTimer = 0;
                }
            }
            if (cue->setRotation) {
                curRot = me->rotation();
                targetRotation = engine::Euler(cue->targetRotation);
                counter = 0;
                // A cue of no duration turns at once, as its offset lands at once.
                if (!(lerpDuration > 0)) {
                    me->SetRotation(targetRotation);
                    // Parks the counter past the duration, which is how a finished turn is stored.
                    counter = 1000000;
                }
            }
        }
    }
    if (lerpSyncTimer > 0) {
        curSubOffset += deltaSubOffset * dt;
        lerpSyncTimer -= dt;
    }
    if (followObj) {
        engine::Vector3 t = followObj->position();
        // x comes from the offset alone, so the camera does not go sideways with the target; y
        // follows only when asked.
        originalTarget = engine::Vector3(originalOffset.x, shouldFollowY ? yDistance + t.y : originalTarget.y, zDistance + t.z);
    }
    // Closes 5% of the gap per call: 10 units away becomes 9.5.
    lerpTarget = engine::LerpUnclamped(lerpTarget, originalTarget, 0.05f);
    me->SetPosition(lerpTarget + curSubOffset);
    if (counter < lerpDuration) {
        counter += dt;
        me->SetRotation(engine::NormalizedLerp(curRot, targetRotation, engine::Clamp01(counter / lerpDuration)));
    } else {
        counter = 1000000;
    }
}

void FollowObj::OnPrepareRevive(int offsetIndex, int rotationIndex) {
    engine::Transform* me = Me();
    CameraCues* cues = level_ ? level_->cues.get() : nullptr;
    engine::Vector3 t = followObj ? followObj->position() : engine::Vec3::zero;
    auto cue = [cues](int i) -> const FollowOnTime* { return cues ? cues->FollowCue(i) : nullptr; };
    const FollowOnTime* off = cue(offsetIndex);
    const FollowOnTime* rot = cue(rotationIndex);
    if (!off) me->SetPosition(t + originalOffset);
    else curSubOffset = off->offsetToPlayer - originalOffset;
    if (rot) {
        me->SetRotation(engine::Euler(rot->targetRotation));
        // Both ends of the turn are made equal, so one still running in Follow has nowhere to go.
        curRot = me->rotation();
        targetRotation = curRot;
        engine::Debug::Log("euler" + engine::ToString(me->localEulerAngles()));
    }
    // Goal and eased point are set together, so the next Follow has no gap to glide across.
    originalTarget = lerpTarget = engine::Vector3(originalOffset.x, yDistance + t.y, zDistance + t.z);
    if (off) me->SetPosition(originalTarget + curSubOffset);
}

void FollowObj::OnChangeTarget() {
    // Without a runner the old target stays.
    if (CourseRunner* p = level_ ? level_->runner.get() : nullptr) followObj = p->FollowPoint();
}

void FollowObj::DeclareFields(engine::FieldList<FollowObj>& f) {
    f("followObj", &FollowObj::followObj)("myTransform", &FollowObj::myTransform)("shouldFollowY", &FollowObj::shouldFollowY);
}

CADENCE_COMPONENT(FollowObj);
