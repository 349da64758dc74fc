/*
 * Runs one mark's slide across the strip. PlayVS aims the tween from the given start point to the
 * manager's end point and restarts it; OnEndPlayVS hides the mark afterwards. The duration uses
 * the strip times that MusicVisualManager::OnInit measures, so that must have run first.
 */
#include "song/MusicVisual.h"

#include "song/MusicVisualManager.h"

void MusicVisual::Awake() { myTransform = engine::Ref<engine::Transform>(transform()); }

void MusicVisual::PlayVS(float scaleX_, float timeLeftToMove_, engine::Transform* startPoint, float distanceToArrow_) {
    scaleX = scaleX_;
    timeLeftToMove = timeLeftToMove_;
    distanceToArrow = distanceToArrow_;
    refTransform = engine::Ref<engine::Transform>(startPoint);
    if (spriteTransform) spriteTransform->SetLocalScale({scaleX, 1, 1});
    engine::TweenTransform* tw = myTweenTransform.get();
    if (!tw) return;
    tw->from = engine::Ref<engine::Transform>(startPoint);
    if (MusicVisualManager* m = MusicVisualManager::instance.get()) tw->to = m->targetMoveTo;
    // Time left to the arrow plus time from arrow to end: with 4 s after the arrow, a cue 1 s
    // early slides for 5 s.
    tw->duration = MusicVisualManager::strip.timeAfterPassArrow + timeLeftToMove;
    tw->ResetToBeginning();
    tw->SetEnabled(true);
    tw->PlayForward();
}

void MusicVisual::OnEndPlayVS() {
    MusicVisualManager* m = MusicVisualManager::instance.get();
    engine::Transform* from = m ? m->targetFrom.get() : nullptr;
    // A late cue's start point is switched off with its mark; targetFrom stays on because other
    // marks hang under it.
    if (refTransform && refTransform.get() != from) refTransform->gameObject()->SetActive(false);
    gameObject()->SetActive(false);
}

void MusicVisual::DeclareFields(engine::FieldList<MusicVisual>& f) {
    f("spriteTransform", &MusicVisual::spriteTransform)("myTweenTransform", &MusicVisual::myTweenTransform)(
        "myTweenScale", &MusicVisual::myTweenScale);
    f.Method("OnEndPlayVS", &MusicVisual::OnEndPlayVS);
}

CADENCE_COMPONENT(MusicVisual);
