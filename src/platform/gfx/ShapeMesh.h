#pragma once
// Triangle meshes of the primitive shapes a MeshShape names, built once on the CPU. Box, sphere,
// cylinder and plane are unit shapes (1 x 1 x 1, centred on the origin; the plane lies in x/z at y 0)
// that the renderer scales by the shape's size. A capsule cannot be scaled that way without squashing
// its round ends, so it is built for its own radius and height.
#include "platform/Visuals.h"

#include <cstdint>
#include <vector>

namespace engine::gfx {

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

// Unit mesh of a shape (the capsule: radius 0.5, height 2, like the other shapes' unit size along x/z).
MeshData BuildUnitShape(ShapeKind kind);
// A capsule standing along y with its full height (round ends included) and radius in local units.
MeshData BuildCapsule(float radius, float height, int segments = 16, int rings = 6);

}  // namespace engine::gfx
