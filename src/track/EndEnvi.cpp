/*
 * Holds its object at a fixed z distance from the followed transform and stops it at a limit until
 * a switch completes. OnInit takes the distance and first limit from the current positions, so
 * EnviSpawner's looped objects must already be placed for it to line up with the last one. At the
 * limit Follow requests the switch, and Update stays idle until OnSwitch clears isSwitching and
 * advances the limit.
 */
#include "track/EndEnvi.h"

#include "track/EnviSpawner.h"
#include "track/LevelContext.h"

void EndEnvi::Awake() {
    instance = this;
    myTransform = transform();
}

void EndEnvi::SetLevel(std::shared_ptr<const LevelContext> level) { level_ = std::move(level); }

void EndEnvi::OnInit() {
    myTransform = transform();
    EnviSpawner* sp = EnviSpawner::instance.get();
    if (sp && !sp->lstLoopedObj.empty() && sp->lstLoopedObj.back()) {
        engine::Vector3 p = myTransform->position();
        p.z = sp->lstLoopedObj.back()->transform()->position().z;
        myTransform->SetPosition(p);
    }
    if (sp) followTransfrom = sp->followTransfrom;
    float followZ = followTransfrom ? followTransfrom->position().z : 0.0f;
    distanceToKeep = myTransform->position().z - followZ;
    // With the object at z 279, the followed transform at 0 and a step of 93, the limit is 372,
    // reached when the followed transform gets to 93.
    zLimitToSwitch = myTransform->position().z + (sp ? sp->deltaEnviZ : 93.0f);
}

void EndEnvi::Update() {
    if (isSwitching || shouldStop) return;
    if (!level_ || !level_->GameOnProgress()) return;
    Follow();
}

void EndEnvi::Follow() {
    if (!followTransfrom) return;
    float target = followTransfrom->position().z + distanceToKeep;
    if (zLimitToSwitch <= target) {
        float limit = zLimitToSwitch;
        // Set before the call, since OnSwitch may run inside it and must be the last to write the
        // flag.
        isSwitching = true;
        if (EnviSpawner::instance) EnviSpawner::instance->Switch();
        else OnSwitch();
        target = limit;
    }
    engine::Vector3 p = myTransform->position();
    p.z = target;
    myTransform->SetPosition(p);
}

void EndEnvi::OnSwitch() {
    isSwitching = false;
    zLimitToSwitch += EnviSpawner::instance ? EnviSpawner::instance->deltaEnviZ : 93.0f;
}

void EndEnvi::DeclareFields(engine::FieldList<EndEnvi>& f) {
    f("shouldStop", &EndEnvi::shouldStop)("speed", &EndEnvi::speed)("myTransform", &EndEnvi::myTransform);
}

CADENCE_COMPONENT(EndEnvi);
