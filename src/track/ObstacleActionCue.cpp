#include "track/ObstacleActionCue.h"

#include "runner/Player.h"
#include "track/Obstacle.h"
#include "track/SpawnInfo.h"

#include <algorithm>

void ObstacleActionCue::Awake() {
    if (!myObstacle) myObstacle = GetComponent<Obstacle>();
}

void ObstacleActionCue::Update() {
    Player* p = Player::instance.get();
    if (!p || !myObstacle || p->isDead || p->myMoveState != MoveState::ObstacleCanAction) return;
    if (!p->curSpawnInfo || p->curSpawnInfo->myObstacle.get() != myObstacle.get() || myObstacle->isNewType) return;
    int actions = std::max<int>(1, static_cast<int>(p->curSpawnInfo->lstZActionLimit.size()));
    if (p->curActionNumber < actions) p->OnReceivePlayerAction();
}

void ObstacleActionCue::DeclareFields(engine::FieldList<ObstacleActionCue>& f) {
    f("myObstacle", &ObstacleActionCue::myObstacle);
}

CADENCE_COMPONENT(ObstacleActionCue);
