#include "track/NewConnect.h"

#include "platform/Log.h"

void NewConnect::Calculate() {
    engine::Transform* own = myTransform ? myTransform.get() : transform();
    speed = mySpeed;
    distance = endTransform ? endTransform->position().z - own->position().z : distance;
    // A piece with no length or no speed would make every connector infinitely many pieces long.
    if (speed <= 0 || distance <= 0) {
        engine::Debug::LogError("connector piece \"" + gameObject()->name +
                                "\" needs a positive mySpeed and an endTransform ahead of its origin");
        if (speed <= 0) speed = 3;
        if (distance <= 0) distance = 1;
    }
    duration = distance / speed;
}

void NewConnect::DeclareFields(engine::FieldList<NewConnect>& f) {
    f("mySpeed", &NewConnect::mySpeed)("enterTrigger", &NewConnect::enterTrigger)("exitTrigger", &NewConnect::exitTrigger)(
        "endTransform", &NewConnect::endTransform)("myTransform", &NewConnect::myTransform);
}

CADENCE_COMPONENT(NewConnect);
