#pragma once
// The climbing connector piece. The class-wide values describe one piece once Calculate has run on the
// pool's template: how fast the runner crosses it, how long it is and how long crossing takes.
#include "platform/GameObject.h"

// One connector piece as measured: the runner's speed on it, its length and the time to cross it.
struct ConnectorPiece {
    float speed = 3;
    float distance = 1;
    float duration = 0;
};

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
    // The class-wide values as Calculate left them.
    static ConnectorPiece Measured() { return ConnectorPiece{speed, distance, duration}; }

    static void DeclareFields(engine::FieldList<NewConnect>& f);
};
