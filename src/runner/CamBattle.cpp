#include "runner/CamBattle.h"

#include "platform/Visuals.h"
#include "runner/FollowObj.h"
#include "runner/Player.h"

void CamBattle::Awake() { OnInit(); }

void CamBattle::OnInit() {
    if (!camBattle) camBattle = GetComponent<engine::Camera>();
    if (!myTransform) myTransform = transform();
    if (!myFollowObj) myFollowObj = GetComponent<FollowObj>();
    instance = this;
}

void CamBattle::OnPrepare() {
    Player* p = Player::instance.get();
    if (!myFollowObj || !p) return;
    myFollowObj->OnPrepare(p->modelTransformGet ? p->modelTransformGet.get() : p->transform());
}

void CamBattle::FollowPlayer() {
    if (myFollowObj) myFollowObj->Follow();
}

void CamBattle::DeclareFields(engine::FieldList<CamBattle>& f) {
    f("camBattle", &CamBattle::camBattle)("myTransform", &CamBattle::myTransform)("myFollowObj", &CamBattle::myFollowObj);
}

CADENCE_COMPONENT(CamBattle);
