/*
 * Measures one connector piece from its own transform to its end marker and leaves speed, length
 * and crossing time in a value shared by the class. A later Calculate overwrites it, so a caller
 * that needs the figures must copy them straight away.
 */
#include "track/NewConnect.h"

#include "platform/Log.h"

void NewConnect::Calculate() {
    engine::Transform* own = myTransform ? myTransform.get() : transform();
    piece.speed = mySpeed;
    piece.distance = endTransform ? endTransform->position().z - own->position().z : piece.distance;
    // A piece with no length or no speed would make every connector infinitely many pieces long.
    if (piece.speed <= 0 || piece.distance <= 0) {
        engine::Debug::LogError("connector piece \"" + gameObject()->name +
                                "\" needs a positive mySpeed and an endTransform ahead of its origin");
        if (piece.speed <= 0) piece.speed = 3;
        if (piece.distance <= 0) piece.distance = 1;
    }
    // Both values are positive by now, so the division is sound: speed 3 over a length of 6 gives
    // 2 s.
    piece.duration = piece.distance / piece.speed;
}

void NewConnect::DeclareFields(engine::FieldList<NewConnect>& f) {
    f("mySpeed", &NewConnect::mySpeed)("enterTrigger", &NewConnect::enterTrigger)("exitTrigger", &NewConnect::exitTrigger)(
        "endTransform", &NewConnect::endTransform)("myTransform", &NewConnect::myTransform);
}

CADENCE_COMPONENT(NewConnect);
