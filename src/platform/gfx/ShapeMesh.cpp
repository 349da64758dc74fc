/*
 * Builds triangle meshes centred on the origin, each vertex holding a position and a normal.
 * BuildUnitShape picks the builder for a kind; BuildCapsule can also be called directly with other
 * measures. Flat faces go through Quad, while round shapes lay out rows or rings of vertices and
 * then index the strips between them. Where two surfaces meet at an edge the vertices are doubled,
 * so that each side keeps its own normal.
 */
#include "platform/gfx/ShapeMesh.h"

#include <algorithm>
#include <cmath>

namespace engine::gfx {

namespace {

constexpr float kPi = 3.14159265358979f;

// The corners must go round the face in order, because the two triangles share the diagonal from
// corner 0 to corner 2. Indices are offset by the vertices already in the mesh.
void Quad(MeshData& m, const float n[3], const float c[4][3]) {
    const auto base = static_cast<uint32_t>(m.vertices.size());
    for (int i = 0; i < 4; ++i) m.vertices.push_back({c[i][0], c[i][1], c[i][2], n[0], n[1], n[2]});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

MeshData Box() {
    MeshData m;
    const float h = 0.5f;
    // Each face: its normal and four corners going round it.
    for (int axis = 0; axis < 3; ++axis) {
        for (float s : {-1.0f, 1.0f}) {
            float n[3] = {0, 0, 0};
            n[axis] = s;
            // The other two axes in cyclic order: for axis 1 (y), u is 2 (z) and v is 0 (x), so
            // the face lies in z and x at y = s * 0.5.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            float c[4][3];
            const float du[4] = {-h, h, h, -h}, dv[4] = {-h, -h, h, h};
            for (int i = 0; i < 4; ++i) {
                c[i][axis] = s * h;
                c[i][u] = du[i];
                c[i][v] = dv[i];
            }
            Quad(m, n, c);
        }
    }
    return m;
}

MeshData Plane() {
    MeshData m;
    const float n[3] = {0, 1, 0};
    const float c[4][3] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
    Quad(m, n, c);
    return m;
}

MeshData Sphere(int segments, int rings) {
    MeshData m;
    for (int r = 0; r <= rings; ++r) {
        const float phi = kPi * float(r) / float(rings);
        // Runs to segments inclusive: the last column repeats the first position, so the index s +
        // 1 never has to wrap. With 14 segments a row has 15 vertices.
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2 * kPi * float(s) / float(segments);
            // On a unit sphere the position is also the normal; halving only the position gives a
            // diameter of 1.
            const float x = std::sin(phi) * std::cos(theta), y = std::cos(phi), z = std::sin(phi) * std::sin(theta);
            m.vertices.push_back({x * 0.5f, y * 0.5f, z * 0.5f, x, y, z});
        }
    }
    const auto row = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < uint32_t(rings); ++r)
        for (uint32_t s = 0; s < uint32_t(segments); ++s) {
            const uint32_t a = r * row + s, b = a + row;
            for (uint32_t i : {a, b, a + 1, a + 1, b, b + 1}) m.indices.push_back(i);
        }
    return m;
}

MeshData Cylinder(int segments) {
    MeshData m;
    // Side: its own ring of vertices per end so the normals point outwards, not up.
    for (int s = 0; s <= segments; ++s) {
        const float theta = 2 * kPi * float(s) / float(segments);
        const float x = std::cos(theta), z = std::sin(theta);
        m.vertices.push_back({x * 0.5f, -0.5f, z * 0.5f, x, 0, z});
        m.vertices.push_back({x * 0.5f, 0.5f, z * 0.5f, x, 0, z});
    }
    for (uint32_t s = 0; s < uint32_t(segments); ++s) {
        // Each step adds a bottom and a top vertex, so a and a + 1 are one edge of the strip and a
        // + 2 and a + 3 the next.
        const uint32_t a = 2 * s;
        for (uint32_t i : {a, a + 1, a + 2, a + 2, a + 1, a + 3}) m.indices.push_back(i);
    }
    // Caps.
    for (float y : {-0.5f, 0.5f}) {
        // Taken before the centre is added, so it is that vertex's own index; the rim starts at
        // centre + 1 and the cap is a fan around it.
        const auto centre = static_cast<uint32_t>(m.vertices.size());
        const float ny = y < 0 ? -1.0f : 1.0f;
        m.vertices.push_back({0, y, 0, 0, ny, 0});
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2 * kPi * float(s) / float(segments);
            m.vertices.push_back({std::cos(theta) * 0.5f, y, std::sin(theta) * 0.5f, 0, ny, 0});
        }
        for (uint32_t s = 0; s < uint32_t(segments); ++s)
            for (uint32_t i : {centre, centre + 1 + s, centre + 2 + s}) m.indices.push_back(i);
    }
    return m;
}

}  // namespace

MeshData BuildCapsule(float radius, float height, int segments, int rings) {
    MeshData m;
    radius = std::max(radius, 1e-4f);
    // Radius 0.5 and height 2 give 0.5, which puts the top at 0.5 + 0.5 = 1. A height below twice
    // the radius gives 0 and leaves a plain sphere.
    const float half = std::max(0.0f, height * 0.5f - radius);  // half the straight part
    // A sphere cut at the equator, its halves pushed apart by the straight part; the equator row is
    // doubled so the straight side joins them.
    const int rows = 2 * rings + 2;
    for (int r = 0; r < rows; ++r) {
        const bool top = r <= rings;
        // Subtracting 1 in the lower half repeats the equator. With 4 rings, rows 4 and 5 both
        // have phi at a quarter turn but opposite offsets, and row 9 reaches the lower pole.
        const float phi = kPi * 0.5f * float(top ? r : r - 1) / float(rings);
        const float y0 = std::cos(phi), ring = std::sin(phi);
        const float offset = top ? half : -half;
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2 * kPi * float(s) / float(segments);
            const float x = ring * std::cos(theta), z = ring * std::sin(theta);
            m.vertices.push_back({x * radius, y0 * radius + offset, z * radius, x, y0, z});
        }
    }
    const auto row = static_cast<uint32_t>(segments + 1);
    // The strip between the two equator rows is the straight side, so it needs no code of its own.
    for (uint32_t r = 0; r + 1 < uint32_t(rows); ++r)
        for (uint32_t s = 0; s < uint32_t(segments); ++s) {
            const uint32_t a = r * row + s, b = a + row;
            for (uint32_t i : {a, b, a + 1, a + 1, b, b + 1}) m.indices.push_back(i);
        }
    return m;
}

MeshData BuildUnitShape(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::Box: return Box();
        case ShapeKind::Sphere: return Sphere(14, 8);  // low-poly, as the whole look is
        case ShapeKind::Capsule: return BuildCapsule(0.5f, 2.0f);
        case ShapeKind::Cylinder: return Cylinder(20);
        case ShapeKind::Plane: return Plane();
    }
    // Reached only by a value outside the kinds listed above.
    return Box();
}

}  // namespace engine::gfx
