/*
 * Watches the runner each frame and gives the action cue for the obstacle it sits on. A cue needs
 * a living runner in the state that accepts actions, inside the zone of this very obstacle.
 */
#include "track/ObstacleActionCue.h"

#include "track/LevelContext.h"
#include "track/Obstacle.h"
#include "level/SpawnInfo.h"

#include <algorithm>

void ObstacleActionCue::Awake() {
    if (!myObstacle) myObstacle = GetComponent<Obstacle>();
}

void ObstacleActionCue::Update() {
    if (!myObstacle) return;
    CourseRunner* p = myObstacle->level ? myObstacle->level->runner.get() : nullptr;
    if (!p || p->IsDead() || p->State() != MoveState::ObstacleCanAction) return;
    const SpawnInfo* zone = p->CurrentZone();
    if (!zone || zone->myObstacle.get() != myObstacle.get() || myObstacle->isNewType) return;
    // With three markers it cues while the action number is 0, 1 or 2; without markers, only at 0.
    int actions = std::max<int>(1, static_cast<int>(zone->lstZActionLimit.size()));
    if (p->ActionNumber() < actions) p->OnReceivePlayerAction();
}

void ObstacleActionCue::DeclareFields(engine::FieldList<ObstacleActionCue>& f) {
    f("myObstacle", &ObstacleActionCue::myObstacle);
}

CADENCE_COMPONENT(ObstacleActionCue);
