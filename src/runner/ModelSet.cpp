/*
 * Shows one of several character models and keeps pivot points at the mean position of chosen
 * bones. A ModelSet passes start and stop calls to the pivot of a body part, and a started pivot
 * then moves itself in LateUpdate. OnInit has to run before SetModel, which compares against the
 * index it sets.
 */
#include "runner/ModelSet.h"

#include "platform/Animator.h"

void HumanPartPivot::Awake() { OnInit(); }

void HumanPartPivot::OnInit() {
    if (!myTransform) myTransform = transform();
}

void HumanPartPivot::ShouldSetPivot(bool b) {
    shouldSetPivot = b;
    SetEnabled(b);
    // Placed at once, so a caller that uses the pivot straight away does not find it at its old
    // spot.
    if (b) SetPiVot();
}

void HumanPartPivot::LateUpdate() {
    if (shouldSetPivot) SetPiVot();
}

void HumanPartPivot::SetPiVot() {
    engine::Vector3 sum{0, 0, 0};
    int n = 0;
    // Empty entries are not counted: bones at x 1 and 3 with one empty entry give 4 / 2 = 2.
    for (auto& t : lstTransform)
        if (t) {
            sum += t->position();
            ++n;
        }
    if (n == 0) return;  // no bone to follow: the pivot stays where it is
    if (!myTransform) myTransform = transform();
    myTransform->SetPosition(sum / static_cast<float>(n));
}

void HumanPartPivot::DeclareFields(engine::FieldList<HumanPartPivot>& f) {
    f("myHumanPartType", &HumanPartPivot::myHumanPartType)("lstTransform", &HumanPartPivot::lstTransform)(
        "shouldSetPivot", &HumanPartPivot::shouldSetPivot)("myTransform", &HumanPartPivot::myTransform);
}

void ModelSet::OnInit() { index = static_cast<int>(myModelType); }

void ModelSet::SetModel(ModelType type) {
    if (myModelObj) myModelObj->SetActive(static_cast<int>(type) == index);
}

void ModelSet::StartSetPivot(HumanPartType part) {
    int i = static_cast<int>(part);
    // The part's number is its place in the list; a part with no pivot is ignored.
    if (i < 0 || i >= static_cast<int>(myListSetPivot.size()) || !myListSetPivot[static_cast<size_t>(i)]) return;
    myListSetPivot[static_cast<size_t>(i)]->ShouldSetPivot(true);
}

void ModelSet::Unset(HumanPartType part) {
    int i = static_cast<int>(part);
    if (i < 0 || i >= static_cast<int>(myListSetPivot.size()) || !myListSetPivot[static_cast<size_t>(i)]) return;
    myListSetPivot[static_cast<size_t>(i)]->ShouldSetPivot(false);
}

void ModelSet::DeclareFields(engine::FieldList<ModelSet>& f) {
    f("index", &ModelSet::index)("myModelType", &ModelSet::myModelType)("myAnimator", &ModelSet::myAnimator)(
        "myModelObj", &ModelSet::myModelObj)("myModelTransformGet", &ModelSet::myModelTransformGet)(
        "myModelTransformSet", &ModelSet::myModelTransformSet)("myListSetPivot", &ModelSet::myListSetPivot);
}

CADENCE_COMPONENT(HumanPartPivot);
CADENCE_COMPONENT(ModelSet);
