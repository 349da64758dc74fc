#pragma once
// The climbing connector piece. The class-wide values describe one piece once Calculate has run on the
// pool's template: how fast the runner crosses it, how long it is and how long crossing takes.
#include "platform/GameObject.h"

class NewConnect : public engine::Component {
public:
    static inline float speed = 3;
    static inline float distance = 1;
    static inline float duration = 0;

    float mySpeed = 3;
    engine::Ref<engine::GameObject> enterTrigger;
    engine::Ref<engine::GameObject> exitTrigger;
    engine::Ref<engine::Transform> endTransform;
    engine::Ref<engine::Transform> myTransform;

    void Calculate();

    static void DeclareFields(engine::FieldList<NewConnect>& f);
};
