#pragma once
// The runner's character models (one per ModelType) and the hand pivots obstacle pieces hang on.
#include "platform/GameObject.h"
#include "level/RunnerTypes.h"

#include <vector>

namespace engine {
class Animator;
}

// A point that follows the mean position of a few bones (both hands for TwoHands).
class HumanPartPivot : public engine::Component {
public:
    HumanPartType myHumanPartType = HumanPartType::None;
    std::vector<engine::Ref<engine::Transform>> lstTransform;
    bool shouldSetPivot = false;
    engine::Ref<engine::Transform> myTransform;

    void Awake() override;
    void LateUpdate() override;
    void OnInit();
    void ShouldSetPivot(bool b);
    void SetPiVot();

    static void DeclareFields(engine::FieldList<HumanPartPivot>& f);
};

class ModelSet : public engine::Component {
public:
    int index = 0;
    ModelType myModelType = ModelType::Generic;
    engine::Ref<engine::Animator> myAnimator;
    engine::Ref<engine::GameObject> myModelObj;
    engine::Ref<engine::Transform> myModelTransformGet;
    engine::Ref<engine::Transform> myModelTransformSet;
    std::vector<engine::Ref<HumanPartPivot>> myListSetPivot;

    void OnInit();
    void SetModel(ModelType type);
    void StartSetPivot(HumanPartType part);
    void Unset(HumanPartType part);

    static void DeclareFields(engine::FieldList<ModelSet>& f);
};
