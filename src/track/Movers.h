#pragma once
// Small moving parts of obstacles: a swinging weight started once, a set of turning ropes, a constant
// spinner and a line drawn between two points.
#include "platform/GameObject.h"

#include <string>
#include <vector>

namespace engine {
class Animator;
class LineRenderer;
}  // namespace engine

class BobAnim : public engine::Component {
public:
    engine::Ref<engine::Animator> myAnimator;
    std::string strTrigger = "Rotate";
    bool alreadyRotate = false;

    void Awake() override;
    void StartRotate();
    static void DeclareFields(engine::FieldList<BobAnim>& f);
};

class RopeManager : public engine::Component {
public:
    std::vector<engine::Ref<engine::Animator>> lstRopeAnimator;

    void StartRotate(int n);
    static void DeclareFields(engine::FieldList<RopeManager>& f);
};

class Rotator : public engine::Component {
public:
    float RotationSpeed = 70;

    void Update() override;
    static void DeclareFields(engine::FieldList<Rotator>& f);
};

class LineRopeHelper : public engine::Component {
public:
    engine::Ref<engine::GameObject> target;
    engine::Ref<engine::LineRenderer> lineRenderer;

    void Start() override;
    void Update() override;
    static void DeclareFields(engine::FieldList<LineRopeHelper>& f);
};
