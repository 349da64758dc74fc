/*
 * Shows or hides the tween's object, or its own when no tween is set.
 */
#include "screens/SpriteQuality.h"

void SpriteQuality::SetActivate(bool enable) {
    engine::TweenScale* t = myTweenScale.get();
    if (!t) {
        gameObject()->SetActive(enable);
        return;
    }
    t->gameObject()->SetActive(enable);
    if (enable) {
        // Rewound first, so a sprite shown again in mid-pop starts over.
        t->ResetToBeginning();
        t->PlayForward();
    }
}

void SpriteQuality::DeclareFields(engine::FieldList<SpriteQuality>& f) { f("myTweenScale", &SpriteQuality::myTweenScale); }

CADENCE_COMPONENT(SpriteQuality);
