#pragma once
// The game camera object: holds the camera and its follower.
#include "platform/GameObject.h"

namespace engine {
class Camera;
}
class FollowObj;

class CamBattle : public engine::Component {
public:
    static inline engine::Ref<CamBattle> instance;

    engine::Ref<engine::Camera> camBattle;
    engine::Ref<engine::Transform> myTransform;
    engine::Ref<FollowObj> myFollowObj;

    void Awake() override;
    void OnInit();
    void OnPrepare();
    void FollowPlayer();

    static void DeclareFields(engine::FieldList<CamBattle>& f);
};
