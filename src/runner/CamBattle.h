#pragma once
// The game camera object: holds the camera and its follower, and the action camera that frames each
// move for the picture (CamBattleShot.h) on top of the follower's pose.
#include "level/LevelLinks.h"
#include "platform/GameObject.h"
#include "runner/CamBattleShot.h"

#include <memory>
#include <vector>

namespace engine {
class Camera;
}
class FollowObj;
struct LevelContext;
struct SpawnInfo;

class CamBattle : public engine::Component, public CourseCamera {
public:
    static inline engine::Ref<CamBattle> instance;

    engine::Ref<engine::Camera> camBattle;
    engine::Ref<engine::Transform> myTransform;
    engine::Ref<FollowObj> myFollowObj;

    void Awake() override;
    // After every part has moved this frame: the action camera's shot for the picture.
    void LateUpdate() override;
    void OnInit();
    // The level it films, handed over once when the level is prepared (and on to its follower).
    void SetLevel(std::shared_ptr<const LevelContext> level);
    void OnPrepare();
    void OnPrepareRevive(int offsetIndex, int rotationIndex) override;
    void FollowPlayer();

    const ActionCamera& action() const { return action_; }

    static void DeclareFields(engine::FieldList<CamBattle>& f);

private:
    // The course's boxes that may stand between the camera and the runner (the obstacles near them,
    // not the rewards, not the runner's own).
    void GatherOccluders(const engine::Vector3& camera, const engine::Vector3& runner, const SpawnInfo* zone,
                         const engine::Transform* body);

    std::shared_ptr<const LevelContext> level_;
    ActionCamera action_;
    std::vector<ActionCamera::Occluder> occluders_;
    bool revived_ = false;
    size_t nextCursor_ = 0;  // the spawner's next obstacle still to come
};
