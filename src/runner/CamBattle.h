#pragma once
// The game camera object: holds the camera and its follower.
#include "level/LevelLinks.h"
#include "platform/GameObject.h"

#include <memory>

namespace engine {
class Camera;
}
class FollowObj;
struct LevelContext;

class CamBattle : public engine::Component, public CourseCamera {
public:
    static inline engine::Ref<CamBattle> instance;

    engine::Ref<engine::Camera> camBattle;
    engine::Ref<engine::Transform> myTransform;
    engine::Ref<FollowObj> myFollowObj;

    void Awake() override;
    void OnInit();
    // The level it films, handed over once when the level is prepared (and on to its follower).
    void SetLevel(std::shared_ptr<const LevelContext> level);
    void OnPrepare();
    void OnPrepareRevive(int offsetIndex, int rotationIndex) override;
    void FollowPlayer();

    static void DeclareFields(engine::FieldList<CamBattle>& f);

private:
    std::shared_ptr<const LevelContext> level_;
};
