#include "runner/FollowObj.h"

#include "gameplay/BattleManager.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "runner/Player.h"

engine::Transform* FollowObj::Me() {
    if (!myTransform) myTransform = transform();
    return myTransform.get();
}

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
    if (BattleManager::instance) {
        if (const FollowOnTime* cue = BattleManager::instance->GetFollowTarget()) {
            engine::Debug::Log("Start set here");
            lerpDuration = cue->lerpDuration;
            if (cue->setOffset) {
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
        originalTarget = engine::Vector3(originalOffset.x, shouldFollowY ? yDistance + t.y : originalTarget.y, zDistance + t.z);
    }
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
    BattleManager* bm = BattleManager::instance.get();
    engine::Vector3 t = followObj ? followObj->position() : engine::Vec3::zero;
    auto cue = [bm](int i) -> const FollowOnTime* {
        if (!bm || i < 0 || i >= static_cast<int>(bm->lstFollowOnTime.size())) return nullptr;
        return &bm->lstFollowOnTime[static_cast<size_t>(i)];
    };
    const FollowOnTime* off = cue(offsetIndex);
    const FollowOnTime* rot = cue(rotationIndex);
    if (!off) me->SetPosition(t + originalOffset);
    else curSubOffset = off->offsetToPlayer - originalOffset;
    if (rot) {
        me->SetRotation(engine::Euler(rot->targetRotation));
        curRot = me->rotation();
        targetRotation = curRot;
        engine::Debug::Log("euler" + engine::ToString(me->localEulerAngles()));
    }
    originalTarget = lerpTarget = engine::Vector3(originalOffset.x, yDistance + t.y, zDistance + t.z);
    if (off) me->SetPosition(originalTarget + curSubOffset);
}

void FollowObj::OnChangeTarget() {
    if (Player* p = Player::instance.get()) followObj = p->modelTransformGet ? p->modelTransformGet.get() : p->transform();
}

void FollowObj::DeclareFields(engine::FieldList<FollowObj>& f) {
    f("followObj", &FollowObj::followObj)("myTransform", &FollowObj::myTransform)("shouldFollowY", &FollowObj::shouldFollowY);
}

CADENCE_COMPONENT(FollowObj);
