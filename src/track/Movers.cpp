/*
 * Drives the moving parts of obstacles through small independent components. Two of them start
 * animations on request and two work every frame. Missing animators, renderers or targets are
 * passed over, so a partly fitted obstacle still runs.
 */
#include "track/Movers.h"

#include "platform/Animator.h"
#include "platform/Time.h"
#include "platform/Visuals.h"

void BobAnim::Awake() {
    if (!myAnimator) myAnimator = GetComponent<engine::Animator>();
}

void BobAnim::StartRotate() {
    if (alreadyRotate) return;
    // Set even when there is no animator, so only the first call has an effect until the flag is
    // cleared.
    alreadyRotate = true;
    if (myAnimator) myAnimator->SetTrigger(strTrigger);
}

void BobAnim::DeclareFields(engine::FieldList<BobAnim>& f) {
    f("myAnimator", &BobAnim::myAnimator)("strTrigger", &BobAnim::strTrigger)("alreadyRotate", &BobAnim::alreadyRotate);
    f.Method("StartRotate", &BobAnim::StartRotate);
}

void RopeManager::StartRotate(int n) {
    // An index without a rope is ignored, as is a rope whose animator is gone.
    if (n < 0 || n >= static_cast<int>(lstRopeAnimator.size())) return;
    if (auto* a = lstRopeAnimator[static_cast<size_t>(n)].get()) a->SetTrigger("Rotate");
}

void RopeManager::DeclareFields(engine::FieldList<RopeManager>& f) {
    f("lstRopeAnimator", &RopeManager::lstRopeAnimator);
    f.Method("StartRotate", &RopeManager::StartRotate);
}

// Scaling by the frame time keeps the pace independent of the frame rate: at 70, a frame of 0.02 s
// turns it by 1.4.
void Rotator::Update() { transform()->Rotate(engine::Vector3(0, RotationSpeed * engine::Time::deltaTime, 0)); }

void Rotator::DeclareFields(engine::FieldList<Rotator>& f) { f("RotationSpeed", &Rotator::RotationSpeed); }

void LineRopeHelper::Start() {
    if (!lineRenderer) lineRenderer = GetComponent<engine::LineRenderer>();
    if (!lineRenderer) return;
    // Update writes point 1, so the line needs at least two points; a longer line keeps its count.
    if (lineRenderer->positionCount() < 2) lineRenderer->SetPositionCount(2);
    // The near end is set once here, and only the far end follows its target afterwards.
    lineRenderer->SetPosition(0, transform()->position());
}

void LineRopeHelper::Update() {
    if (lineRenderer && target && lineRenderer->positionCount() >= 2)
        lineRenderer->SetPosition(1, target->transform()->position());
}

void LineRopeHelper::DeclareFields(engine::FieldList<LineRopeHelper>& f) {
    f("target", &LineRopeHelper::target)("lineRenderer", &LineRopeHelper::lineRenderer);
}

CADENCE_COMPONENT(BobAnim);
CADENCE_COMPONENT(RopeManager);
CADENCE_COMPONENT(Rotator);
CADENCE_COMPONENT(LineRopeHelper);
