#include "runner/CamBattle.h"

#include "platform/Visuals.h"
#include "runner/FollowObj.h"
#include "runner/Player.h"
#include "runner/RunnerParts.h"
#include "track/LevelContext.h"

void CamBattle::Awake() { OnInit(); }

void CamBattle::OnInit() {
    if (!camBattle) camBattle = GetComponent<engine::Camera>();
    if (!myTransform) myTransform = transform();
    if (!myFollowObj) myFollowObj = GetComponent<FollowObj>();
    instance = this;
}

void CamBattle::SetLevel(std::shared_ptr<const LevelContext> level) {
    level_ = std::move(level);
    if (myFollowObj) myFollowObj->SetLevel(level_);
}

void CamBattle::OnPrepare() {
    CourseRunner* p = level_ ? level_->runner.get() : nullptr;
    if (!myFollowObj || !p) return;
    myFollowObj->OnPrepare(p->FollowPoint());
}

void CamBattle::OnPrepareRevive(int offsetIndex, int rotationIndex) {
    if (myFollowObj) myFollowObj->OnPrepareRevive(offsetIndex, rotationIndex);
}

void CamBattle::FollowPlayer() {
    if (myFollowObj) myFollowObj->Follow();
}

void CamBattle::DeclareFields(engine::FieldList<CamBattle>& f) {
    f("camBattle", &CamBattle::camBattle)("myTransform", &CamBattle::myTransform)("myFollowObj", &CamBattle::myFollowObj);
}

CADENCE_COMPONENT(CamBattle);

RunnerParts RunnerParts::Find() { return RunnerParts{Player::instance, CamBattle::instance}; }
