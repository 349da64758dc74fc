#pragma once
// The climbing connector piece. The class-wide values describe one piece once Calculate has run on the
// pool's template: how fast the runner crosses it, how long it is and how long crossing takes.
#include "platform/GameObject.h"

// One connector piece as measured: the runner's speed on it, its length and the time to cross it.
struct ConnectorPiece {
    float speed = 3;
    float distance = 1;
    float duration = 0;
    void Reset() { *this = ConnectorPiece{}; }
};

class NewConnect : public engine::Component {
public:
    // The last piece Calculate measured.
    static ConnectorPiece piece;

    float mySpeed = 3;
    engine::Ref<engine::GameObject> enterTrigger;
    engine::Ref<engine::GameObject> exitTrigger;
    engine::Ref<engine::Transform> endTransform;
    engine::Ref<engine::Transform> myTransform;

    void Calculate();
    // The piece as Calculate left it.
    static ConnectorPiece Measured() { return piece; }

    static void DeclareFields(engine::FieldList<NewConnect>& f);
};
inline ConnectorPiece NewConnect::piece;
