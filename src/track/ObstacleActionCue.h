#pragma once
// Performs the player's action on an older-kind obstacle when the runner is in its zone. The older
// obstacles were acted on by a tap; today's controls only steer, so the obstacle itself gives the cue on
// its beat (one action per marker of lstActionLimitTransform, or one when it has none).
#include "platform/GameObject.h"

class Obstacle;

class ObstacleActionCue : public engine::Component {
public:
    engine::Ref<Obstacle> myObstacle;

    void Awake() override;
    void Update() override;

    static void DeclareFields(engine::FieldList<ObstacleActionCue>& f);
};
