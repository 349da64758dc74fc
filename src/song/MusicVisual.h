#pragma once
// One beat mark of the strip: its picture is scaled to the beat's safe window and a transform tween
// carries it from its start point to the end of the strip.
#include "platform/GameObject.h"
#include "platform/ui/UITweener.h"

class MusicVisual : public engine::Component {
public:
    engine::Ref<engine::Transform> spriteTransform;
    engine::Ref<engine::TweenTransform> myTweenTransform;
    engine::Ref<engine::TweenScale> myTweenScale;
    engine::Ref<engine::Transform> myTransform;
    float scaleX = 0;
    float timeLeftToMove = 0;
    float distanceToArrow = 0;
    engine::Ref<engine::Transform> refTransform;

    void Awake() override;
    void PlayVS(float scaleX, float timeLeftToMove, engine::Transform* startPoint, float distanceToArrow);
    // End of the slide (wired to the tween's finished event in the template).
    void OnEndPlayVS();

    static void DeclareFields(engine::FieldList<MusicVisual>& f);
};
