/*
 * Keeps a trigger volume a fixed distance behind a target and passes contacts on to the level's
 * events. Nothing moves or is reported until OnInit has named the target, and after that Update
 * follows only while the game is in progress.
 */
#include "track/MissTrigger.h"

#include "platform/Physics.h"
#include "track/LevelContext.h"

void MissTrigger::Awake() {
    instance = this;
    myTransform = transform();
}

void MissTrigger::SetLevel(std::shared_ptr<const LevelContext> level) { level_ = std::move(level); }

void MissTrigger::OnInit(engine::Transform* target) {
    myTransform = transform();
    objToFollow = target;
    deltaDistance = engine::Vector3(0, 0, -deltaZ);
    // Taking up the place before shouldFollow is set keeps contacts at the spawn point from
    // counting as misses.
    Follow();
    shouldFollow = true;
}

void MissTrigger::Follow() {
    // If the target is gone, the trigger stays where it last was.
    if (!objToFollow) return;
    myTransform->SetPosition(objToFollow->position() + deltaDistance);
}

void MissTrigger::Update() {
    if (!shouldFollow) return;
    if (level_ && level_->GameOnProgress()) Follow();
}

void MissTrigger::OnTriggerEnter(engine::Collider&) {
    if (!shouldFollow) return;
    if (LevelEvents* events = level_ ? level_->events.get() : nullptr) events->OnMissReward();
}

void MissTrigger::DeclareFields(engine::FieldList<MissTrigger>& f) {
    f("objToFollow", &MissTrigger::objToFollow)("myTransform", &MissTrigger::myTransform)(
        "deltaDistance", &MissTrigger::deltaDistance)("shouldFollow", &MissTrigger::shouldFollow);
}

CADENCE_COMPONENT(MissTrigger);
