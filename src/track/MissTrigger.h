#pragma once
// Trails behind the runner and reports every volume that reaches it as a missed reward. The physics
// layers make sure only reward pick-ups can reach it.
#include "platform/GameObject.h"

#include <memory>

struct LevelContext;

namespace engine {
class Collider;
}

class MissTrigger : public engine::Component {
public:
    static inline engine::Ref<MissTrigger> instance;
    static constexpr float deltaZ = 1.6f;

    engine::Ref<engine::Transform> objToFollow;
    engine::Ref<engine::Transform> myTransform;
    engine::Vector3 deltaDistance{0, 0, 0};
    bool shouldFollow = false;

    void Awake() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

    // The level it belongs to, handed over when the level is prepared.
    void SetLevel(std::shared_ptr<const LevelContext> level);
    void OnInit(engine::Transform* objToFollow);
    void Follow();

    static void DeclareFields(engine::FieldList<MissTrigger>& f);

private:
    std::shared_ptr<const LevelContext> level_;
};
