#pragma once
// Trigger volumes the runner's collider can enter. The runner looks for a TriggerBase on the entered
// volume or its parents and dispatches on its kind; a volume without one is deadly.
#include "platform/GameObject.h"

#include <cstdint>

namespace engine {
class Collider;
class ParticleSystem;
}  // namespace engine

enum class ConnectTriggerType : int32_t { Enter = 0, Exit = 1 };

class TriggerBase : public engine::Component {
public:
    bool alreadyTrigger = false;

    // Base behaviour: the trigger's object goes inactive, so it fires once.
    virtual void OnCollid();

    static void DeclareFields(engine::FieldList<TriggerBase>& f);
};

// A reward pick-up. Counted once; its visuals are handed to the pick-up animation.
class ObsReward : public TriggerBase {
public:
    engine::Ref<engine::ParticleSystem> myParticle;
    // The pick-up animation component (RewardVisual of the screens); reached through its published
    // "OnEatReward" so the course does not depend on the interface code.
    engine::Ref<engine::Component> myRewardVisual;
    engine::Ref<engine::Collider> myCollider;
    int staminaCount = 1;

    void OnCollid() override;

    static void DeclareFields(engine::FieldList<ObsReward>& f);
};

class ConnectTrigger : public TriggerBase {
public:
    ConnectTriggerType myConnectTriggerType = ConnectTriggerType::Enter;

    void OnCollid() override;

    static void DeclareFields(engine::FieldList<ConnectTrigger>& f);
};

class EndTrigger : public TriggerBase {
public:
    engine::Ref<engine::ParticleSystem> myParticleSystem;

    void OnCollid() override;

    static void DeclareFields(engine::FieldList<EndTrigger>& f);
};
