/*
 * Carries out what happens when OnCollid reaches each kind of trigger, and publishes their fields
 * by name. A reward differs from the other kinds: they switch their whole object off, while it
 * loses just its collider and stays active, so its particles and pick-up animation can still play.
 * It finds its level through the Obstacle above it and reports the stamina there.
 */
#include "track/TriggerBase.h"

#include "platform/Physics.h"
#include "platform/Visuals.h"
#include "track/LevelContext.h"
#include "track/Obstacle.h"

void TriggerBase::OnCollid() { gameObject()->SetActive(false); }

void TriggerBase::DeclareFields(engine::FieldList<TriggerBase>& f) { f("alreadyTrigger", &TriggerBase::alreadyTrigger); }

void ObsReward::OnCollid() {
    // The flag is set before any effect, so a repeated call neither counts nor animates the same
    // reward again.
    if (alreadyTrigger) return;
    alreadyTrigger = true;
    if (!myCollider) myCollider = GetComponent<engine::Collider>();
    if (myCollider) myCollider->SetEnabled(false);
    if (myParticle) myParticle->Play();
    // The pick-up is part of a placed reward; its level's controller counts it.
    Obstacle* placement = GetComponentInParent<Obstacle>();
    // With no Obstacle above, no level or no events, the pick-up still plays but nothing is
    // counted.
    if (LevelEvents* events = placement && placement->level ? placement->level->events.get() : nullptr)
        events->OnEatAReward(staminaCount);
    if (myRewardVisual) myRewardVisual->InvokeMethod("OnEatReward");
}

void ObsReward::DeclareFields(engine::FieldList<ObsReward>& f) {
    f("alreadyTrigger", &ObsReward::alreadyTrigger)("myParticle", &ObsReward::myParticle)(
        "myRewardVisual", &ObsReward::myRewardVisual)("myCollider", &ObsReward::myCollider)(
        "staminaCount", &ObsReward::staminaCount);
}

void ConnectTrigger::OnCollid() { gameObject()->SetActive(false); }

void ConnectTrigger::DeclareFields(engine::FieldList<ConnectTrigger>& f) {
    f("alreadyTrigger", &ConnectTrigger::alreadyTrigger)("myConnectTriggerType", &ConnectTrigger::myConnectTriggerType);
}

void EndTrigger::OnCollid() {
    if (myParticleSystem) myParticleSystem->Play();
    gameObject()->SetActive(false);
}

void EndTrigger::DeclareFields(engine::FieldList<EndTrigger>& f) {
    f("alreadyTrigger", &EndTrigger::alreadyTrigger)("myParticleSystem", &EndTrigger::myParticleSystem);
}

CADENCE_COMPONENT(TriggerBase);
CADENCE_COMPONENT(ObsReward);
CADENCE_COMPONENT(ConnectTrigger);
CADENCE_COMPONENT(EndTrigger);
