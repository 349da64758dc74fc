#pragma once
// A combo feedback sprite that pops with its scale tween each time it is shown.
#include "platform/GameObject.h"
#include "platform/ui/UITweener.h"

class SpriteQuality : public engine::Component {
public:
    engine::Ref<engine::TweenScale> myTweenScale;

    void SetActivate(bool enable);
    static void DeclareFields(engine::FieldList<SpriteQuality>& f);
};
