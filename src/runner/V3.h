/*
 * Holds three floats that start at zero and lists them by name for serialising.
 */
#pragma once
// A plain serialisable vector record.
#include "platform/Serialize.h"

struct V3 {
    float x = 0, y = 0, z = 0;
    V3() = default;
    V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    static void DeclareFields(engine::FieldList<V3>& f) { f("x", &V3::x)("y", &V3::y)("z", &V3::z); }
};
