#pragma once
// The camera's follower: trails its target at a fixed offset, smooths, and glides/turns to the camera
// cues the game controller hands it.
#include "platform/GameObject.h"

#include <memory>

struct LevelContext;

class FollowObj : public engine::Component {
public:
    engine::Ref<engine::Transform> followObj;
    engine::Ref<engine::Transform> myTransform;
    engine::Vector3 originalOffset{0, 0, 0};
    float zDistance = 0;
    float yDistance = 0;
    engine::Vector3 originalTarget{0, 0, 0};
    engine::Vector3 lerpTarget{0, 0, 0};
    engine::Vector3 subOffSet{0, 0, 0};
    engine::Vector3 curSubOffset{0, 0, 0};
    engine::Vector3 deltaSubOffset{0, 0, 0};
    float lerpSyncTimer = 0;
    float lerpDuration = 0;
    engine::Quaternion curRot{1, 0, 0, 0};
    engine::Quaternion targetRotation{1, 0, 0, 0};
    float counter = 1000000;
    bool shouldFollowY = false;

    // The level whose cues it follows and whose runner it trails, handed over by the camera.
    void SetLevel(std::shared_ptr<const LevelContext> level);
    void OnPrepare(engine::Transform* target);
    void Follow();
    void OnPrepareRevive(int offsetIndex, int rotationIndex);
    void ShouldFollowY(bool b) { shouldFollowY = b; }
    void OnChangeTarget();

    static void DeclareFields(engine::FieldList<FollowObj>& f);

private:
    engine::Transform* Me();
    std::shared_ptr<const LevelContext> level_;
};
