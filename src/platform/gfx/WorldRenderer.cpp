#include "platform/gfx/WorldRenderer.h"

#include "platform/gfx/PassTimes.h"

#include "platform/GameObject.h"
#include "platform/Animator.h"
#include "platform/Time.h"
#include "platform/Visuals.h"
#include "platform/World.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace engine::gfx {

namespace {

// The lit programs. Both sources are built once for each road look and once without the road
// (ROAD_STYLE -1), and each of those with the fog per vertex or per pixel (PIXEL_FOG 0 or 1): a
// software renderer runs every branch a pixel might take, so what a draw needs is fixed when its
// program is built, and no pixel pays for a look it does not show.
//
// Lambert under a sky-tinted ambient, fog towards the horizon so the course far ahead reads as far.
// Materials: 0 scenery (it breathes a little with the beat), 1 road (the course, in its world's look),
// 2 glow (bright whatever the light), 3 lit but flashing with the beat, 4 ground, 5 a figure (no beat).
// The road, its lane paint and the ground brighten on each beat, the lights most (uBeat: the beat's
// light, 1 on a strong beat).
//
// The light is worked out at the vertices. The shapes are flat-faced boxes, planes and low spheres
// under one far light: across a face the light changes little or not at all, so the pixels' values
// interpolated look as their own would, and a pixel of the scenery costs only its fog. Only the road's
// top keeps a per-pixel look (its grain and lane paint).
const char* kLitVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;   // per instance, locations 2-5
layout(location = 6) in mat3 iNormal;  // per instance, locations 6-8
layout(location = 9) in vec4 iColor;
layout(location = 10) in vec4 iParams;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec2 uFogRange;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uBeat;
out vec4 vColor;  // lit colour and alpha; on the road its own colour, lit in the pixel
#if ROAD_STYLE >= 0
out vec3 vLight;  // the light on the road
out vec3 vLocal;
out float vTop;   // 1 on the road's top, 0 on its sides
#endif
#if ROAD_STYLE >= 0 || PIXEL_FOG
out vec3 vWorld;
#endif
#if PIXEL_FOG
out float vFogScale;
#else
out float vFog;
#endif
void main() {
    vec4 w = iModel * vec4(aPos, 1.0);
    vec3 n = normalize(iNormal * aNormal);
    vec3 toCam = uCamPos - w.xyz;
    if (dot(n, toCam) < 0.0) n = -n;
    int material = int(iParams.x + 0.5);
    float diffuse = max(dot(n, -uLightDir), 0.0);
    float sky = 0.5 + 0.5 * n.y;
    vec3 light = uAmbient * (0.75 + 0.25 * sky) + diffuse * uLightColor * 0.62;
    float emissive = 0.0;
    if (material == 0) emissive = 0.08 * uBeat;
    else if (material == 1 || material == 4) emissive = 0.16 * uBeat;
    else if (material == 3) emissive = 0.7 * uBeat;
    vec3 c = iColor.rgb * (light + emissive);
    if (material == 2) c = iColor.rgb * (1.0 + 0.7 * uBeat) + vec3(0.08 + 0.1 * uBeat);
    vColor = vec4(c, iColor.a);
#if ROAD_STYLE >= 0
    vColor = iColor;
    vLight = light + emissive;
    vLocal = aPos;
    vTop = n.y > 0.5 ? 1.0 : 0.0;
#endif
#if ROAD_STYLE >= 0 || PIXEL_FOG
    vWorld = w.xyz;
#endif
    // Fog by the distance to the eye; glowing things shine through it a little.
    float fogScale = material == 2 ? 0.6 : 1.0;
#if PIXEL_FOG
    vFogScale = fogScale;
#else
    // Across a shape a few metres long the fog changes little, so the vertices' values interpolated
    // look as the pixels' own would; large shapes ask for it per pixel.
    float fog = clamp((length(toCam) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    vFog = fog * fog * (3.0 - 2.0 * fog) * fogScale;
#endif
    gl_Position = uViewProj * w;
}
)";

const char* kLitFs = R"(
in vec4 vColor;
#if ROAD_STYLE >= 0
in vec3 vLight;
in vec3 vLocal;
in float vTop;
#endif
#if ROAD_STYLE >= 0 || PIXEL_FOG
in vec3 vWorld;
#endif
#if PIXEL_FOG
in float vFogScale;
#else
in float vFog;
#endif
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uBeat;
out vec4 fragColor;
#if ROAD_STYLE >= 0
// Grain from integer mixing (a sine per pixel costs a software renderer several times as much).
float hash(vec2 p) {
    uvec2 q = uvec2(ivec2(p) + ivec2(1 << 20));
    uint h = q.x * 1597334677u ^ q.y * 3812015801u;
    h = (h ^ (h >> 15)) * 2246822519u;
    return float(h >> 8) * (1.0 / 16777216.0);
}
float band(float x, float centre, float halfWidth) {
    float d = abs(x - centre) - halfWidth;
    return 1.0 - smoothstep(0.0, fwidth(x) * 1.5, d);
}
// The road's top in its world's look; `paint` is what of it is lane paint (it lights on the beat).
vec3 roadTop(vec3 base, float x, out float paint) {
    float ax = abs(x);
    vec2 cell = floor(vWorld.xz * 6.0);
#if ROAD_STYLE == 1
    {
        // Park path: pale gravel between low kerbs of grey stone, the lanes marked by dotted white lines.
        base = mix(vec3(0.80, 0.72, 0.55) * (0.93 + 0.07 * hash(floor(vWorld.xz * 14.0))), vec3(0.64, 0.64, 0.62), step(0.44, ax));
        paint = band(ax, 0.1667, 0.012) * step(0.6, fract(vWorld.z * 0.8)) * step(ax, 0.44);
        return mix(base, vec3(0.97, 0.96, 0.92), paint);
    }
#elif ROAD_STYLE == 2
    {
        // Forest trail: trodden earth in patches, moss along its edges, pale pebbles between the lanes.
        base = vec3(0.47, 0.34, 0.22) * (0.8 + 0.3 * hash(cell));
        base = mix(base, vec3(0.27, 0.40, 0.19), smoothstep(0.40, 0.47, ax));
        paint = band(ax, 0.1667, 0.014) * step(0.7, fract(vWorld.z * 1.1)) * step(ax, 0.40);
        return mix(base, vec3(0.86, 0.82, 0.70), paint);
    }
#elif ROAD_STYLE == 3
    {
        // Temple stone: sandstone flags in courses, each its own shade, a carved border, inlaid gold lanes.
        vec2 flag = vec2(vWorld.x * 1.3, vWorld.z * 0.9 + 0.5 * step(0.5, fract(vWorld.x * 0.65)));
        vec2 f = fract(flag);
        vec2 edge = min(f, 1.0 - f);
        float joint = 1.0 - smoothstep(0.03, 0.03 + 1.5 * max(fwidth(flag.x), fwidth(flag.y)), min(edge.x, edge.y));
        base = vec3(0.80, 0.71, 0.55) * (0.85 + 0.2 * hash(floor(flag)));
        base = mix(base, vec3(0.52, 0.44, 0.33), joint);
        base = mix(base, vec3(0.60, 0.50, 0.36), step(0.43, ax));
        paint = band(ax, 0.1667, 0.012) * step(ax, 0.43);
        return mix(base, vec3(0.90, 0.74, 0.42), paint);
    }
#else
    // City street: asphalt grain, edge lines and dashed lane lines (the dashes run on in world z).
    base *= 0.9 + 0.1 * hash(cell);
    paint = max(band(ax, 0.455, 0.018), band(ax, 0.1667, 0.01) * step(0.45, fract(vWorld.z * 0.3)));
    return mix(base, vec3(0.96, 0.94, 0.86), paint);
#endif
}
// The road's sides: its world's kerb.
vec3 roadEdge(vec3 base) {
#if ROAD_STYLE == 1
    return vec3(0.58, 0.58, 0.56);
#elif ROAD_STYLE == 2
    return vec3(0.33, 0.24, 0.16);
#elif ROAD_STYLE == 3
    return vec3(0.62, 0.52, 0.38);
#else
    return base * 1.25;
#endif
}
#endif
void main() {
#if ROAD_STYLE >= 0
    vec3 base;
    float glow = 0.0;
    if (vTop > 0.5) {
        float paint = 0.0;
        base = roadTop(vColor.rgb, vLocal.x, paint);
        glow = paint * uBeat * 0.9;
    } else {
        base = roadEdge(vColor.rgb);
    }
    vec3 c = base * (vLight + glow);
#else
    vec3 c = vColor.rgb;
#endif
#if PIXEL_FOG
    float fog = clamp((length(uCamPos - vWorld) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    fog = fog * fog * (3.0 - 2.0 * fog) * vFogScale;
#else
    float fog = vFog;
#endif
    fragColor = vec4(mix(c, uFogColor, fog), vColor.a);
}
)";

// The sky is a gradient by the view ray's height with a sun. Its colours change slowly across the
// screen, so they are worked out on the CPU once per frame at the corners of a coarse grid (SkyColour)
// and the grid drawn with plain interpolated colours; only the sun's disc and narrow halo, which change
// fast, are drawn per pixel, on a quad around the sun, added on top.
const char* kSunVs = R"(#version 330 core
uniform vec4 uRect;  // the quad in normalised device coordinates: x0 y0 x1 y1
out vec2 vNdc;
void main() {
    vec2 k = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vNdc = mix(uRect.xy, uRect.zw, k);
    gl_Position = vec4(vNdc, 1.0, 1.0);
}
)";

const char* kSunFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uSunDir;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    float s = max(dot(dir, uSunDir), 0.0);
    fragColor = vec4(vec3(1.0, 0.93, 0.75) * (smoothstep(0.9990, 0.9994, s) * 0.9 + pow(s, 90.0) * 0.35), 1.0);
}
)";

// The sun's direction, and how far from it (as the cosine of the angle) its halo still shows.
const Vector3 kSunDir = glm::normalize(Vector3(0.32f, 0.085f, 1));
constexpr float kSunHaloCos = 0.944f;  // 0.35 * s^90 < half a colour step beyond

// The sky's colour along a view ray, without the sun's disc and halo (those are drawn per pixel).
Vector3 SkyColour(const Vector3& dir, const Vector3& horizon, const Vector3& zenith) {
    const float h = dir.y;
    Vector3 c = glm::mix(horizon, zenith, std::pow(std::clamp(h, 0.0f, 1.0f), 0.55f));
    c = glm::mix(c, horizon * 0.85f, std::clamp(-h * 6.0f, 0.0f, 1.0f));
    const float s = std::max(glm::dot(dir, kSunDir), 0.0f);
    const float s2 = s * s, s4 = s2 * s2;
    return c + Vector3(1.0f, 0.93f, 0.75f) * (s4 * s4 * 0.12f);
}

// Takes points already in world space with a colour per vertex, in the seven-float layout that
// PushVertex writes.
const char* kUnlitVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// No light and no fog: the blend mode set before each draw decides whether a colour covers or
// adds.
const char* kUnlitFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// A fixed pseudo-random number in [0, 1) per (seed, index): particles of one burst fly the same way on
// every frame without storing them.
float Hash01(uint32_t seed, uint32_t i) {
    // The multiplications wrap at 32 bits on purpose, which is well defined for unsigned numbers.
    // The shifts carry high bits down so that neighbouring indices give unrelated results.
    uint32_t x = seed * 747796405u + i * 2891336453u + 12345u;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    // Only 24 bits are kept because a float holds them exactly; more could round up to 1.0 and
    // leave the promised range.
    return float(x & 0xFFFFFFu) / float(0x1000000);
}

// Seven floats per vertex. The attribute pointers of dynVao_ and the divisions by 7 in
// DrawParticlesAndLines depend on this count.
void PushVertex(std::vector<float>& out, const Vector3& p, const Color& c) {
    out.insert(out.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a});
}

// k = 0 gives a and k = 1 gives b; it is not clamped, so callers keep it in range.
Color Mix(const Color& a, const Color& b, float k) {
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

bool IsGround(const std::string& m) { return m.compare(0, 6, "ground") == 0; }

float MaterialId(const std::string& m) {
    if (m == "road") return 1;
    if (IsGround(m)) return 4;
    if (m == "glow" || m == "reward") return 2;
    if (m == "beat") return 3;
    return 0;
}

// The dust the runner's feet kick up on a road look (alpha at full speed): it must stand out from the
// road it rises from, so a pale road (the park's gravel, the temple's sandstone) raises a darker,
// browner dust, and a dark one (the city's asphalt, the forest's earth) a pale one.
Color DustColour(int roadStyle) {
    switch (roadStyle) {
        case 1: return {0.47f, 0.37f, 0.26f, 0.9f};
        case 3: return {0.46f, 0.36f, 0.25f, 0.9f};
        case 2: return {0.86f, 0.80f, 0.68f, 0.65f};
        default: return {0.86f, 0.84f, 0.80f, 0.6f};
    }
}

// The road's look in a world, named after the world's ground: "ground/path" (a park), "ground/trail"
// (a forest), "ground/stone" (a temple); anything else is a city street.
int RoadStyle(const std::string& groundMaterial) {
    if (groundMaterial == "ground/path") return 1;
    if (groundMaterial == "ground/trail") return 2;
    if (groundMaterial == "ground/stone") return 3;
    return 0;
}

// The corners must run around the quad, since it is split along a-c; a crossed order would fold
// it. Which way round does not matter, as Draw turns face culling off.
void PushQuad(std::vector<float>& out, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
              const Color& col) {
    for (const Vector3* p : {&a, &b, &c, &a, &c, &d}) PushVertex(out, *p, col);
}

}  // namespace

// The figures' material: lit as the scenery is, without its beat.
constexpr float kFigureMaterial = 5;

// Shapes reaching further than this from their centre (metres) have their fog per pixel.
constexpr float kPerVertexFogReach = 6.0f;

// Scale is applied first, then rotation, then translation, and the parents' matrices after that,
// up to the root.
glm::mat4 LocalToWorld(const Transform& t) {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
                      glm::scale(glm::mat4(1.0f), t.localScale());
    if (const Transform* p = t.parent()) return LocalToWorld(*p) * local;
    return local;
}

glm::mat4 ViewMatrix(const Vector3& position, const Quaternion& rotation) {
    // Into the camera's own frame (x right, y up, z ahead), then mirror z: OpenGL's eye looks down -z.
    glm::mat4 toCamera = glm::mat4_cast(glm::conjugate(rotation)) * glm::translate(glm::mat4(1.0f), -position);
    // A point 5 units ahead of the camera has z = 5 in its frame and -5 after the mirror. The
    // mirror also reverses the winding of triangles, so turning on face culling would need the
    // opposite front face.
    return glm::scale(glm::mat4(1.0f), Vector3(1, 1, -1)) * toCamera;
}

// The limits keep the matrix invertible, which DrawSky relies on: near is at least 0.01, far at
// least twice near, and the angle stays strictly between 0 and 180 degrees. The field of view is
// vertical, in degrees.
glm::mat4 ProjectionMatrix(float fov, float aspect, float nearPlane, float farPlane) {
    nearPlane = std::max(nearPlane, 0.01f);
    farPlane = std::max(farPlane, nearPlane * 2);
    return glm::perspective(glm::radians(std::clamp(fov, 1.0f, 179.0f)), std::max(aspect, 0.01f), nearPlane, farPlane);
}

float FieldOfViewFor(float fov, float aspect) { return Camera::FieldOfViewFor(fov, aspect); }

WorldRenderer::~WorldRenderer() {
    PassTimes::Get().Print();
    if (!ready_) return;
    auto drop = [](GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ebo) glDeleteBuffers(1, &m.ebo);
    };
    for (auto& m : shapes_) drop(m);
    for (auto& [k, m] : capsules_) drop(m);
    if (dynVao_) glDeleteVertexArrays(1, &dynVao_);
    if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
    if (dynVbo_) glDeleteBuffers(1, &dynVbo_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
}

WorldRenderer::GpuMesh WorldRenderer::Upload(MeshData m, bool closed) {
    // Every triangle wound one way about its outward normal (the shape builders mix both), so faces
    // turned away can be culled; triangles of no area (a sphere's poles) are left out.
    std::vector<uint32_t> kept;
    kept.reserve(m.indices.size());
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
        const MeshVertex &va = m.vertices[a], &vb = m.vertices[b], &vc = m.vertices[c];
        const Vector3 pa(va.px, va.py, va.pz), pb(vb.px, vb.py, vb.pz), pc(vc.px, vc.py, vc.pz);
        const Vector3 face = glm::cross(pb - pa, pc - pa);
        if (glm::dot(face, face) < 1e-14f) continue;
        const Vector3 normal = Vector3(va.nx, va.ny, va.nz) + Vector3(vb.nx, vb.ny, vb.nz) + Vector3(vc.nx, vc.ny, vc.nz);
        if (glm::dot(face, normal) < 0) std::swap(b, c);
        kept.insert(kept.end(), {a, b, c});
    }
    m.indices = std::move(kept);
    GpuMesh g;
    g.closed = closed;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(MeshVertex)), m.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, nx)));
    // One draw per mesh for all its instances: per-draw cost is what a software renderer feels most.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const GLsizei stride = GLsizei(sizeof(Instance));
    for (GLuint i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(2 + i);
        glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Instance, model) + i * 16));
        glVertexAttribDivisor(2 + i, 1);
    }
    for (GLuint i = 0; i < 3; ++i) {
        glEnableVertexAttribArray(6 + i);
        glVertexAttribPointer(6 + i, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Instance, normal) + i * 12));
        glVertexAttribDivisor(6 + i, 1);
    }
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Instance, color)));
    glVertexAttribDivisor(9, 1);
    glEnableVertexAttribArray(10);
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Instance, params)));
    glVertexAttribDivisor(10, 1);
    glBindVertexArray(0);
    g.count = GLsizei(m.indices.size());
    return g;
}

const WorldRenderer::GpuMesh& WorldRenderer::CapsuleMesh(float radius, float height) {
    std::pair<int, int> key{int(std::lround(radius * 1000)), int(std::lround(height * 1000))};
    auto it = capsules_.find(key);
    if (it == capsules_.end()) it = capsules_.emplace(key, Upload(BuildCapsule(radius, height), true)).first;
    return it->second;
}

void WorldRenderer::LitProgram::Find() {
    viewProj = program.Uniform("uViewProj");
    lightDir = program.Uniform("uLightDir");
    lightColor = program.Uniform("uLightColor");
    camPos = program.Uniform("uCamPos");
    fogColor = program.Uniform("uFogColor");
    fogRange = program.Uniform("uFogRange");
    ambient = program.Uniform("uAmbient");
    beat = program.Uniform("uBeat");
}

void WorldRenderer::UseLit(const LitProgram& p) const {
    const LitFrame& f = litFrame_;
    p.program.Use();
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniform3f(p.lightDir, f.lightDir.x, f.lightDir.y, f.lightDir.z);
    glUniform3f(p.lightColor, f.lightColor.x, f.lightColor.y, f.lightColor.z);
    glUniform3f(p.camPos, f.camPos.x, f.camPos.y, f.camPos.z);
    glUniform3f(p.fogColor, f.fogColor.x, f.fogColor.y, f.fogColor.z);
    glUniform2f(p.fogRange, f.fogNear, f.fogFar);
    glUniform3f(p.ambient, f.ambient.x, f.ambient.y, f.ambient.z);
    glUniform1f(p.beat, f.beat);
}

bool WorldRenderer::Init(std::string& error) {
    // The lit programs for everything but the road, and for the road in each look; each with the fog
    // per vertex and per pixel.
    auto source = [](const char* body, int roadStyle, int pixelFog) {
        return "#version 330 core\n#define ROAD_STYLE " + std::to_string(roadStyle) + "\n#define PIXEL_FOG " +
               std::to_string(pixelFog) + "\n" + body;
    };
    auto build = [&](LitProgram& p, int roadStyle, int pixelFog) {
        if (!p.program.Build(source(kLitVs, roadStyle, pixelFog).c_str(), source(kLitFs, roadStyle, pixelFog).c_str(), error))
            return false;
        p.Find();
        return true;
    };
    for (int fog = 0; fog < 2; ++fog) {
        if (!build(lit_[fog], -1, fog)) return false;
        for (int k = 0; k < kRoadStyles; ++k)
            if (!build(roads_[k][fog], k, fog)) return false;
    }
    if (!unlit_.Build(kUnlitVs, kUnlitFs, error) || !sky_.Build(kSunVs, kSunFs, error)) return false;
    uSkyInv_ = sky_.Uniform("uInvViewProj");
    uSkyCam_ = sky_.Uniform("uCamPos");
    uSkyRect_ = sky_.Uniform("uRect");
    uSkySun_ = sky_.Uniform("uSunDir");
    glGenVertexArrays(1, &skyVao_);
    uUnlitViewProj_ = unlit_.Uniform("uViewProj");
    glGenBuffers(1, &instanceVbo_);
    // Every shape but the plane is a closed surface; a plane shows both its sides.
    for (int k = 0; k < 5; ++k)
        shapes_[k] = Upload(BuildUnitShape(static_cast<ShapeKind>(k)), static_cast<ShapeKind>(k) != ShapeKind::Plane);
    glGenVertexArrays(1, &dynVao_);
    glGenBuffers(1, &dynVbo_);
    glBindVertexArray(dynVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    ready_ = true;
    return true;
}

WorldRenderer::Instance WorldRenderer::MakeInstance(const glm::mat4& model, const Color& c, float material) {
    Instance inst;
    std::memcpy(inst.model, glm::value_ptr(model), sizeof(inst.model));
    // Normals need the inverse transpose to stay at right angles under uneven scale: with a scale
    // of (2, 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0). The shader normalises the length.
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
    std::memcpy(inst.normal, glm::value_ptr(normal), sizeof(inst.normal));
    inst.color[0] = c.r;
    inst.color[1] = c.g;
    inst.color[2] = c.b;
    inst.color[3] = c.a;
    inst.params[0] = material;
    // The shader reads only the first value; the others are zeroed so the upload holds no
    // undefined data.
    inst.params[1] = inst.params[2] = inst.params[3] = 0;
    return inst;
}

void WorldRenderer::DrawSky(const glm::mat4& viewProj, const Vector3& camPos, const Color& horizon, float nearPlane, float farPlane) {
    // The camera's background is the horizon; the zenith is a deeper shade of it.
    const Color hc = Mix(horizon, Color{1, 0.96f, 0.9f, 1}, 0.25f);
    const Vector3 h(hc.r, hc.g, hc.b);
    const Vector3 z(horizon.r * 0.45f, horizon.g * 0.55f, std::min(1.0f, horizon.b * 0.85f + 0.1f));
    const glm::mat4 inv = glm::inverse(viewProj);
    auto rayAt = [&](float x, float y) {
        const glm::vec4 far = inv * glm::vec4(x, y, 1, 1);
        return glm::normalize(Vector3(far) / far.w - camPos);
    };
    // The grid: few columns (across a row only the sun's wide glow changes), rows close enough that
    // the gradient's steep part at the horizon stays within a colour step or two.
    constexpr int kCols = 8, kRows = 64;
    static constexpr int kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    // Each corner's colour, and which of the flat tops drawn this frame its ray meets (within the
    // frustum's depth): a cell whose four corners meet the same top lies wholly on it, since a top is
    // convex and a plane maps the cell's straight edges to straight lines, so the sky there is hidden
    // and is not drawn (a software renderer pays for the depth test of every pixel it is asked to draw).
    constexpr int kTops = 64;
    std::vector<Receiver> tops(covers_.begin(), covers_.end());
    if (tops.size() > size_t(kTops)) {
        std::partial_sort(tops.begin(), tops.begin() + kTops, tops.end(), [](const Receiver& a, const Receiver& b) {
            return (a.x1 - a.x0) * (a.z1 - a.z0) > (b.x1 - b.x0) * (b.z1 - b.z0);
        });
        tops.resize(kTops);
    }
    const float nearest = 2 * std::max(nearPlane, 0.01f), farthest = 0.9f * farPlane;
    struct Corner {
        Vector3 colour;
        uint64_t on = 0;
    };
    std::vector<Corner> corners(size_t((kCols + 1) * (kRows + 1)));
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i <= kCols; ++i) {
            Corner& k = corners[size_t(j * (kCols + 1) + i)];
            const Vector3 dir = rayAt(-1 + 2 * float(i) / kCols, -1 + 2 * float(j) / kRows);
            k.colour = SkyColour(dir, h, z);
            if (dir.y > -1e-4f) continue;
            for (size_t t = 0; t < tops.size(); ++t) {
                const Receiver& r = tops[t];
                const float along = (r.top - camPos.y) / dir.y;
                if (!(along > nearest && along < farthest)) continue;
                const Vector3 p = camPos + dir * along;
                if (p.x >= r.x0 && p.x <= r.x1 && p.z >= r.z0 && p.z <= r.z1) k.on |= uint64_t(1) << t;
            }
        }
    skyVertices_.clear();
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kCols; ++i) {
            auto at = [&](int di, int dj) -> const Corner& { return corners[size_t((j + dj) * (kCols + 1) + i + di)]; };
            if (at(0, 0).on & at(1, 0).on & at(0, 1).on & at(1, 1).on) continue;
            for (const auto& d : kCorners) {
                const Vector3& c = at(d[0], d[1]).colour;
                skyVertices_.insert(skyVertices_.end(),
                                    {-1 + 2 * float(i + d[0]) / kCols, -1 + 2 * float(j + d[1]) / kRows, 1, c.x, c.y, c.z, 1});
            }
        }
    // On the far plane behind everything drawn: the depth test leaves only the open sky to shade.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    unlit_.Use();
    const glm::mat4 identity(1.0f);
    glUniformMatrix4fv(uUnlitViewProj_, 1, GL_FALSE, glm::value_ptr(identity));
    glBindVertexArray(dynVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(skyVertices_.size() * sizeof(float)), skyVertices_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(skyVertices_.size() / 7));
    // The sun's disc and halo on the quad that holds them, when the sun is ahead.
    const glm::vec4 sunClip = viewProj * glm::vec4(kSunDir, 0);
    if (sunClip.w > 0) {
        // The halo's edge seen from the eye, on the far plane: its reach on the screen from the sun's centre.
        const Vector2 centre(sunClip.x / sunClip.w, sunClip.y / sunClip.w);
        const Vector3 side = glm::normalize(glm::cross(kSunDir, std::fabs(kSunDir.y) < 0.9f ? Vec3::up : Vec3::right));
        const Vector3 up = glm::cross(side, kSunDir);
        const float sinHalo = std::sqrt(1 - kSunHaloCos * kSunHaloCos);
        Vector2 lo = centre, hi = centre;
        bool behind = false;
        for (int k = 0; k < 8; ++k) {
            const float a = 6.2831853f * float(k) / 8;
            const Vector3 d = kSunDir * kSunHaloCos + (side * std::cos(a) + up * std::sin(a)) * sinHalo;
            const glm::vec4 c = viewProj * glm::vec4(d, 0);
            if (c.w <= 0) {
                behind = true;
                break;
            }
            lo = glm::min(lo, Vector2(c.x, c.y) / c.w);
            hi = glm::max(hi, Vector2(c.x, c.y) / c.w);
        }
        // The octagon's corners lie inside the circle's box: widen by 1/cos(22.5 degrees).
        const Vector2 grow = (hi - lo) * 0.5f * (1.0f / 0.9239f - 1.0f) + Vector2(0.01f);
        lo -= grow;
        hi += grow;
        if (behind) lo = Vector2(-1), hi = Vector2(1);
        lo = glm::max(lo, Vector2(-1));
        hi = glm::min(hi, Vector2(1));
        if (lo.x < hi.x && lo.y < hi.y) {
            sky_.Use();
            glUniformMatrix4fv(uSkyInv_, 1, GL_FALSE, glm::value_ptr(inv));
            glUniform3f(uSkyCam_, camPos.x, camPos.y, camPos.z);
            glUniform3f(uSkySun_, kSunDir.x, kSunDir.y, kSunDir.z);
            glUniform4f(uSkyRect_, lo.x, lo.y, hi.x, hi.y);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            glBindVertexArray(skyVao_);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glDisable(GL_BLEND);
        }
    }
    glDepthMask(GL_TRUE);
}

void WorldRenderer::PoseFigures(InstanceLists& figureParts, std::vector<ShadowCaster>& casters) {
    const float dt = Time::deltaTime;
    haveRunner_ = false;
    for (RunnerFigure* f : scene_.figures) {
        if (!f->enabled()) continue;
        FigureState& st = figures_[f->gameObject()->GetInstanceID()];
        const Vector3 pos = f->transform()->position();
        if (st.seen && dt > 0) {
            // The stride follows how fast the figure really moves, whatever drives it.
            const Vector3 d = pos - st.lastPosition;
            const float measured = std::min(std::sqrt(d.x * d.x + d.z * d.z) / dt, 30.0f);
            st.speed += (measured - st.speed) * std::min(1.0f, dt * 6);
        }
        st.seen = true;
        st.lastPosition = pos;
        st.lastFrame = frame_;
        st.phase = std::fmod(st.phase + dt * 2 * 3.14159265f * RunCadence(st.speed), 2 * 3.14159265f * 64);

        std::string state;
        float seconds = 0, normalized = 0;
        if (const Animator* a = f->gameObject()->GetComponent<Animator>()) {
            const AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo();
            state = info.name;
            normalized = info.normalizedTime;
            seconds = info.normalizedTime * info.length;
        }
        PoseKind kind = PoseKind::Run;
        if (const std::string* name = f->poses.Find(state)) kind = PoseKindFromName(*name);
        if (cues_.finished && kind == PoseKind::Run) kind = PoseKind::Finish;
        const std::string key = state + (kind == PoseKind::Finish ? "/finish" : "");
        if (key != st.state) {
            st.from = st.shown;
            st.blend = st.state.empty() ? 1 : 0;
            st.state = key;
        }
        st.blend = f->blendSeconds > 0 ? std::min(1.0f, st.blend + dt / f->blendSeconds) : 1;
        const float k = st.blend * st.blend * (3 - 2 * st.blend);
        st.shown = Blend(st.from, PoseAt(kind, seconds, normalized, st.phase, st.speed), k);

        // Poses that touch the ground stand on the road under the figure, wherever the game carries
        // the runner's collider (it sinks it to slide, for one); airborne poses follow the game's arc.
        float groundOffset = 0;
        if (st.shown.grounded > 0) {
            float top = -1e9f;
            for (const Receiver& r : receivers_)
                if (pos.x >= r.x0 && pos.x <= r.x1 && pos.z >= r.z0 && pos.z <= r.z1 && std::fabs(r.top - pos.y) < 1.0f &&
                    r.top > top)
                    top = r.top;
            if (top > -1e8f) groundOffset = (top - pos.y) * st.shown.grounded;
        }
        parts_.clear();
        BuildFigure(*f, st.shown, glm::translate(glm::mat4(1.0f), Vector3(0, groundOffset, 0)) * LocalToWorld(*f->transform()),
                    parts_);
        for (const FigurePart& p : parts_)
            figureParts[{&shapes_[p.shape == FigurePart::Sphere ? 1 : 0], 0}].push_back(MakeInstance(p.model, p.color, kFigureMaterial));
        casters.push_back({pos + Vector3(0, groundOffset, 0), 0.42f, 0.5f});
        if (!haveRunner_) {
            haveRunner_ = true;
            runner_ = pos;
            runnerFeet_ = pos + Vector3(0, groundOffset, 0);
            runnerSpeed_ = st.speed;
            runnerGrounded_ = st.shown.grounded;
        }
    }
    // Figures gone from the world take their state with them.
    for (auto it = figures_.begin(); it != figures_.end();) {
        if (it->second.lastFrame != frame_) it = figures_.erase(it);
        else ++it;
    }
}

void WorldRenderer::AddShadows(const std::vector<ShadowCaster>& casters, const std::function<bool(const Vector3&, float)>& seen) {
    // A soft dark disc on the highest road or ground top under each caster, fading as it rises.
    for (const ShadowCaster& c : casters) {
        float top = -1e9f;
        for (const Receiver& r : receivers_)
            if (c.position.x >= r.x0 && c.position.x <= r.x1 && c.position.z >= r.z0 && c.position.z <= r.z1 &&
                r.top <= c.position.y + 0.3f && r.top > top)
                top = r.top;
        if (top < -1e8f) continue;
        const float rise = std::max(0.0f, c.position.y - top);
        const float strength = 0.5f * std::clamp(1.0f - rise / 3.0f, 0.0f, 1.0f);
        if (strength <= 0.01f) continue;
        const float grow = 1 + rise * 0.25f;
        const Vector3 centre{c.position.x, top + 0.012f, c.position.z};
        // A disc out of the picture would only cost its triangles' set-up.
        if (!seen(centre, std::max(c.halfX, c.halfZ) * grow)) continue;
        const int n = 18;
        for (int i = 0; i < n; ++i) {
            const float a0 = 6.2831853f * float(i) / float(n), a1 = 6.2831853f * float(i + 1) / float(n);
            const Vector3 p0 = centre + Vector3(std::cos(a0) * c.halfX * grow, 0, std::sin(a0) * c.halfZ * grow);
            const Vector3 p1 = centre + Vector3(std::cos(a1) * c.halfX * grow, 0, std::sin(a1) * c.halfZ * grow);
            PushVertex(dynamic_, centre, {0.02f, 0.02f, 0.05f, strength});
            PushVertex(dynamic_, p0, {0.02f, 0.02f, 0.05f, 0});
            PushVertex(dynamic_, p1, {0.02f, 0.02f, 0.05f, 0});
        }
    }
}

void WorldRenderer::Draw(int vw, int vh, const Color& fallback) {
    drawnShapes_ = 0;
    ++frame_;
    PassTimes& times = PassTimes::Get();
    times.BeginFrame();
    Camera* cam = Camera::main();
    const Color sky = cam ? cam->backgroundColor : fallback;
    if (cam && ready_) {
        // The sky is drawn only where the road and ground tops do not hide it; whatever a seam between
        // two of them lets through shows the sky's colour below the horizon.
        const Color below = Mix(sky, Color{1, 0.96f, 0.9f, 1}, 0.25f);
        glClearColor(below.r * 0.85f, below.g * 0.85f, below.b * 0.85f, 1);
    } else {
        glClearColor(sky.r, sky.g, sky.b, 1);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!cam || !ready_) return;

    const Vector3 camPos = cam->picturePosition();
    const Quaternion camRot = cam->pictureRotation();
    const float aspect = float(vw) / float(std::max(vh, 1));
    const glm::mat4 viewProj = ProjectionMatrix(cam->pictureFieldOfView(aspect), aspect, cam->nearClipPlane,
                                                cam->farClipPlane) *
                               ViewMatrix(camPos, camRot);
    times.Mark("clear");
    const Color horizon = Mix(sky, Color{1, 0.96f, 0.9f, 1}, 0.25f);

    Vector3 lightDir{0.3f, -1, 0.5f};
    Color lightColor;
    GatherScene();
    for (Light* l : scene_.lights) {
        if (!l->enabled()) continue;
        lightDir = l->direction;
        lightColor = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1};
        break;
    }
    if (glm::length(lightDir) < 1e-6f) lightDir = {0, -1, 0};
    lightDir = glm::normalize(lightDir);
    // The ambient is the sky's light: a little of its colour over a neutral grey.
    const Vector3 ambient = Vector3(0.5f) + Vector3(sky.r, sky.g, sky.b) * 0.22f;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    const float fogFar = std::max(60.0f, std::min(cam->farClipPlane, 130.0f));
    litFrame_ = {viewProj, lightDir, Vector3(lightColor.r, lightColor.g, lightColor.b), camPos, Vector3(horizon.r, horizon.g, horizon.b),
                 ambient, 22.0f, fogFar, std::clamp(cues_.beat, 0.0f, 1.0f)};

    // Frustum planes (inward normals) to skip what the camera cannot see.
    glm::vec4 planes[6];
    {
        const glm::mat4 t = glm::transpose(viewProj);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        for (auto& p : planes) p /= std::max(glm::length(Vector3(p)), 1e-6f);
    }
    auto visible = [&](const Vector3& c, float r) {
        for (const auto& p : planes)
            if (glm::dot(Vector3(p), c) + p.w < -r) return false;
        return true;
    };

    // Opaque instances by mesh and fog: the road, the ground, the rest of the scenery, the figures.
    InstanceLists roads, grounds, opaque, figureParts;
    int roadStyle = -1;  // the first ground in the world names the road's look
    struct Translucent {
        const GpuMesh* mesh;
        Instance instance;
        float distance;
    };
    std::vector<Translucent> translucent;
    std::vector<ShadowCaster> casters;
    receivers_.clear();
    covers_.clear();
    dynamic_.clear();
    const float beat = std::clamp(cues_.beat, 0.0f, 1.0f);
    for (MeshShape* s : scene_.shapes) {
        if (!s->enabled() || !s->visible || s->color.a <= 0) continue;
        glm::mat4 model = LocalToWorld(*s->transform());
        const GpuMesh* mesh = &shapes_[std::clamp(int(s->shape), 0, 4)];
        Vector3 size = s->size;
        if (s->shape == ShapeKind::Capsule) {
            // Built to its own proportions; only an oval cross-section is left to scaling.
            const float radius = std::max(0.01f, std::min(std::fabs(size.x), std::fabs(size.z)) * 0.5f);
            mesh = &CapsuleMesh(radius, std::max(std::fabs(size.y), 2 * radius));
            size = {std::fabs(size.x) / (2 * radius), 1, std::fabs(size.z) / (2 * radius)};
        } else if (s->shape == ShapeKind::Plane) {
            size.y = 1;
        }
        Color color = s->color;
        const bool reward = s->material == "reward";
        if (reward) {
            // Rewards swell on the beat, and one the runner has gone past fades away.
            size *= 1 + 0.14f * beat;
            if (haveRunner_) {
                const float behind = runner_.z - Vector3(model[3]).z - 0.6f;
                if (behind > 0) color.a *= std::clamp(1 - behind / 2.5f, 0.0f, 1.0f);
                if (color.a <= 0.01f) continue;
            }
        }
        model = model * glm::translate(glm::mat4(1.0f), s->center) * glm::scale(glm::mat4(1.0f), size);
        const Vector3 centre(model[3]);
        const Vector3 ax(model[0]), ay(model[1]), az(model[2]);
        const bool ground = IsGround(s->material);
        if (ground && roadStyle < 0) roadStyle = RoadStyle(s->material);
        if (s->material == "road" || ground) {
            // Its top, as a rectangle lying in x/z, receives shadows (pieces are laid without a turn).
            const float hx = (std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x)) * 0.5f;
            const float hz = (std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)) * 0.5f;
            const float hy = s->shape == ShapeKind::Plane ? 0 : (std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y)) * 0.5f;
            receivers_.push_back({centre.x - hx, centre.x + hx, centre.z - hz, centre.z + hz, centre.y + hy});
        }
        // Bounding sphere of the unit shape (capsule: half its height) under the model matrix.
        const float extent = s->shape == ShapeKind::Capsule ? std::max(0.87f, std::fabs(s->size.y) * 0.5f) : 0.87f;
        const float scale = std::max({glm::length(ax), glm::length(ay), glm::length(az)});
        if (s->shadow && color.a > 0.3f) {
            const float hx = (std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x)) * 0.5f;
            const float hz = (std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)) * 0.5f;
            const float hy = (std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y)) * 0.5f;
            casters.push_back({{centre.x, centre.y - hy, centre.z}, hx * 1.1f + 0.05f, hz * 1.1f + 0.05f});
        }
        if (!visible(centre, extent * scale)) continue;
        // Past the end of the fog nothing shows but the sky: not drawn at all, which spares a software
        // renderer the far scenery pieces.
        if (glm::length(centre - camPos) - extent * scale > fogFar) continue;
        // An opaque road or ground top lying flat, drawn this frame: the sky behind it need not be drawn.
        if ((s->material == "road" || ground) && color.a >= 1 && (s->shape == ShapeKind::Box || s->shape == ShapeKind::Plane) &&
            std::fabs(ax.y) + std::fabs(ax.z) + std::fabs(ay.x) + std::fabs(ay.z) + std::fabs(az.x) + std::fabs(az.y) < 1e-4f) {
            const Receiver& top = receivers_.back();
            constexpr float kInset = 0.02f;
            if (top.x1 - top.x0 > 4 * kInset && top.z1 - top.z0 > 4 * kInset)
                covers_.push_back({top.x0 + kInset, top.x1 - kInset, top.z0 + kInset, top.z1 - kInset, top.top});
        }
        Instance inst = MakeInstance(model, color, MaterialId(s->material));
        // Fog is worked out at the vertices; across a shape much longer than the fog's own scale that
        // would show, so such shapes have it per pixel.
        const int pixelFog = extent * scale > kPerVertexFogReach ? 1 : 0;
        inst.params[1] = float(pixelFog);
        if (color.a < 1) translucent.push_back({mesh, inst, glm::length(centre - camPos)});
        else if (s->material == "road") roads[{mesh, pixelFog}].push_back(inst);
        else if (ground) grounds[{mesh, pixelFog}].push_back(inst);
        else opaque[{mesh, pixelFog}].push_back(inst);
    }
    // After the shapes: figures stand on the road tops gathered above. Rewards used the runner's place
    // of the frame before, which is as good at this speed.
    PoseFigures(figureParts, casters);
    auto drawInstances = [&](const GpuMesh* mesh, const Instance* data, size_t count) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(Instance)), data, GL_STREAM_DRAW);
        glBindVertexArray(mesh->vao);
        glDrawElementsInstanced(GL_TRIANGLES, mesh->count, GL_UNSIGNED_INT, nullptr, GLsizei(count));
        drawnShapes_ += int(count);
    };
    // Nearest first: a software renderer tests depth before shading, so what lies behind something
    // already drawn costs next to nothing. The figures stand in front of everything, the road before
    // the ground it lies on (or the ground under it would be shaded too), then the rest; each list's
    // instances nearest first too.
    auto nearestFirst = [&](InstanceLists& lists) {
        for (auto& [key, list] : lists)
            std::sort(list.begin(), list.end(), [&](const Instance& a, const Instance& b) {
                const Vector3 pa(a.model[12], a.model[13], a.model[14]), pb(b.model[12], b.model[13], b.model[14]);
                return glm::dot(pa - camPos, pa - camPos) < glm::dot(pb - camPos, pb - camPos);
            });
    };
    nearestFirst(roads);
    nearestFirst(grounds);
    nearestFirst(opaque);
    // A solid's faces turned away from the eye lie behind its front ones: culled, they cost nothing. The
    // world's z is mirrored on the way to the eye, so an outward face turns clockwise on the screen, and
    // back again under a mirroring model matrix.
    auto drawSolid = [&](const GpuMesh* mesh, std::vector<Instance>& list) {
        if (!mesh->closed) {
            glDisable(GL_CULL_FACE);
            drawInstances(mesh, list.data(), list.size());
            return;
        }
        const auto mirrors = [](const Instance& i) {
            const float* m = i.model;
            return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) + m[8] * (m[1] * m[6] - m[2] * m[5]) < 0;
        };
        const auto mid = std::stable_partition(list.begin(), list.end(), [&](const Instance& i) { return !mirrors(i); });
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        const size_t plain = size_t(mid - list.begin());
        glFrontFace(GL_CW);
        if (plain > 0) drawInstances(mesh, list.data(), plain);
        glFrontFace(GL_CCW);
        if (plain < list.size()) drawInstances(mesh, list.data() + plain, list.size() - plain);
    };
    // Each list in the program for its fog (and the road's look), switched only when it changes.
    const LitProgram* current = nullptr;
    auto drawLists = [&](InstanceLists& lists, LitProgram (&programs)[2]) {
        for (auto& [key, list] : lists) {
            const LitProgram& p = programs[key.second];
            if (&p != current) UseLit(p);
            current = &p;
            drawSolid(key.first, list);
        }
    };
    times.Mark("prepare");
    drawLists(figureParts, lit_);
    times.Mark("figure");
    roadStyle_ = std::clamp(roadStyle, 0, kRoadStyles - 1);
    drawLists(roads, roads_[roadStyle_]);
    drawLists(grounds, lit_);
    times.Mark("ground");
    drawLists(opaque, lit_);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    times.Mark("scenery");
    // The sky last of the solid things, on the far plane: only what nothing covers is shaded.
    DrawSky(viewProj, camPos, sky, cam->nearClipPlane, cam->farClipPlane);
    times.Mark("sky");
    AddShadows(casters, [&](const Vector3& c, float r) { return visible(c, r) && glm::length(c - camPos) - r <= fogFar; });
    shadowFloats_ = dynamic_.size();
    if (!translucent.empty()) {
        std::sort(translucent.begin(), translucent.end(),
                  [](const Translucent& a, const Translucent& b) { return a.distance > b.distance; });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        current = nullptr;  // the sky's programs came between
        for (const auto& t : translucent) {
            const LitProgram& p = lit_[t.instance.params[1] != 0 ? 1 : 0];
            if (&p != current) UseLit(p);
            current = &p;
            drawInstances(t.mesh, &t.instance, 1);
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        times.Mark("see-through");
    }
    DrawParticlesAndLines(viewProj, camRot * Vec3::right, camRot * Vec3::up, camPos);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
}

void WorldRenderer::GatherScene() {
    // One walk instead of one per kind: each walk asks every object for a fresh list of its components.
    scene_.shapes.clear();
    scene_.figures.clear();
    scene_.particles.clear();
    scene_.lines.clear();
    scene_.lights.clear();
    for (const auto& go : World::Get().objects()) {
        if (go->destroyPending() || !go->activeInHierarchy()) continue;
        for (const auto& c : go->components()) {
            Component* k = c.get();
            if (k->destroyPending()) continue;
            if (auto* s = dynamic_cast<MeshShape*>(k)) scene_.shapes.push_back(s);
            else if (auto* f = dynamic_cast<RunnerFigure*>(k)) scene_.figures.push_back(f);
            else if (auto* p = dynamic_cast<ParticleSystem*>(k)) scene_.particles.push_back(p);
            else if (auto* l = dynamic_cast<LineRenderer*>(k)) scene_.lines.push_back(l);
            else if (auto* light = dynamic_cast<Light*>(k)) scene_.lights.push_back(light);
        }
    }
}

float RopeTurn::Advance(bool turnState, float normalizedTime, double now) {
    if (!seen) phase = float(std::fmod(now / kSeconds, 1.0));
    if (turnState) {
        const float t = std::clamp(normalizedTime, 0.0f, 1.0f);
        if (!inTurn) {
            // How far the steady turning is from the state's own start, the nearer way round.
            offset = phase - t;
            offset -= std::round(offset);
            inTurn = true;
        }
        phase = t + offset * std::max(0.0f, 1.0f - 2.0f * t);
    } else {
        inTurn = false;
        if (seen) phase = float(std::fmod(phase + std::clamp(now - lastTime, 0.0, 0.5) / kSeconds, 1.0));
    }
    seen = true;
    lastTime = now;
    return phase;
}

void WorldRenderer::TurnRope(std::vector<Vector3>& points, const Animator& animator, int id) {
    // A line with an animator is a skipping rope held at its two ends: it bows out from the line
    // between them as far as the ground under its middle allows and turns about that line as its
    // RopeTurn stands: steadily, and once over its "Turn" state, without a jump between the two.
    const Vector3 a = points[0], b = points[1];
    const Vector3 axis = b - a;
    if (glm::length(axis) < 1e-4f) return;
    const Vector3 along = glm::normalize(axis);
    Vector3 up = Vec3::up - along * glm::dot(Vec3::up, along);
    if (glm::length(up) < 1e-4f) return;
    up = glm::normalize(up);
    const Vector3 across = glm::cross(along, up);
    const Vector3 mid = (a + b) * 0.5f;
    float reach = 0.9f;
    for (const Receiver& r : receivers_)
        if (mid.x >= r.x0 && mid.x <= r.x1 && mid.z >= r.z0 && mid.z <= r.z1 && r.top < mid.y)
            reach = std::min(reach, mid.y - r.top - 0.03f);
    reach = std::max(reach, 0.2f);
    const AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo();
    constexpr float kTau = 6.2831853f;
    if (ropes_.size() > 256)
        for (auto it = ropes_.begin(); it != ropes_.end();) it = it->second.lastFrame < frame_ - 1 ? ropes_.erase(it) : std::next(it);
    RopeTurn& rope = ropes_[id];
    rope.lastFrame = frame_;
    const float angle = rope.Advance(state.name == "Turn", state.normalizedTime, Time::timeAsDouble) * kTau;
    const Vector3 out = (up * std::cos(angle) + across * std::sin(angle)) * reach;
    constexpr int kSegments = 14;
    points.clear();
    for (int i = 0; i <= kSegments; ++i) {
        const float k = float(i) / kSegments;
        points.push_back(a + axis * k + out * std::sin(3.14159265f * k));
    }
}

void WorldRenderer::AddSpeedMarks(const Vector3& camPos, const Vector3& right, const Vector3& up) {
    // At speed the runner's feet kick up dust and streaks rush past the eye; both grow with the speed
    // and stand still with the game's clock (nothing of them is the game's: pictures only).
    if (!haveRunner_) return;
    const float dust = std::clamp((runnerSpeed_ - 3.5f) / 3.0f, 0.0f, 1.0f) * runnerGrounded_;
    const Color puff = DustColour(roadStyle_);
    const float streaks = std::clamp((runnerSpeed_ - 4.2f) / 2.5f, 0.0f, 1.0f);
    const double now = Time::timeAsDouble;
    constexpr float kPuffLife = 0.45f;
    for (uint32_t i = 0; dust > 0 && i < 14; ++i) {
        // Each puff runs its own cycle; it was left where the feet were `age` seconds ago.
        const double cycle = now / kPuffLife + Hash01(7, i);
        const float age = float(cycle - std::floor(cycle)) * kPuffLife;
        const auto born = static_cast<uint32_t>(std::floor(cycle));
        const float k = age / kPuffLife;
        const Vector3 p = runnerFeet_ + Vector3((Hash01(born, i) - 0.5f) * 0.5f, 0.05f + 0.35f * k, -runnerSpeed_ * age + 0.1f);
        // A soft round puff facing the eye: densest at its middle, clear at its rim (a square would read
        // as a block once the dust is dark enough to see).
        const float half = 0.1f + 0.26f * k;
        const Color mid{puff.r, puff.g, puff.b, puff.a * dust * (1 - k)}, rim{puff.r, puff.g, puff.b, 0};
        constexpr int kSides = 10;
        for (int j = 0; j < kSides; ++j) {
            const float a0 = 6.2831853f * float(j) / kSides, a1 = 6.2831853f * float(j + 1) / kSides;
            PushVertex(dynamic_, p, mid);
            PushVertex(dynamic_, p + (right * std::cos(a0) + up * std::sin(a0)) * half, rim);
            PushVertex(dynamic_, p + (right * std::cos(a1) + up * std::sin(a1)) * half, rim);
        }
    }
    constexpr float kStreakRun = 14.0f;  // metres from where a streak appears to where it passes the eye
    for (uint32_t i = 0; streaks > 0 && i < 16; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        const double cycle = now * (1.6 + Hash01(11, i)) + Hash01(13, i);
        const float k = float(cycle - std::floor(cycle));
        const auto born = static_cast<uint32_t>(std::floor(cycle));
        const Vector3 at = camPos + Vector3(side * (1.4f + 2.2f * Hash01(born, i * 3)), -0.6f + 2.6f * Hash01(born, i * 3 + 1),
                                            2.0f + kStreakRun * (1 - k));
        const Vector3 tail = at - Vector3(0, 0, 1.2f + 1.2f * streaks);
        Vector3 width = glm::cross(at - tail, camPos - at);
        if (glm::length(width) < 1e-6f) continue;
        width = glm::normalize(width) * 0.02f;
        const Color c{1, 1, 1, 0.55f * streaks * std::sin(3.14159265f * k)};
        PushQuad(dynamic_, tail - width, at - width, at + width, tail + width, c);
    }
}

void WorldRenderer::DrawParticlesAndLines(const glm::mat4& viewProj, const Vector3& right, const Vector3& up,
                                          const Vector3& camPos) {
    for (ParticleSystem* ps : scene_.particles) {
        if (!ps->enabled() || !ps->isPlaying()) continue;
        const float age = std::max(0.0f, ps->age());
        const float life = std::max(ps->duration, 0.2f);
        const Vector3 origin = ps->transform()->position();
        const auto seed = static_cast<uint32_t>(ps->gameObject()->GetInstanceID());
        const int count = std::clamp(ps->burstCount, 0, 512);
        for (int i = 0; i < count; ++i) {
            const auto ui = static_cast<uint32_t>(i);
            // A loop keeps re-emitting: each particle runs its own cycle, offset so they do not pulse together.
            float t = ps->loop ? std::fmod(age + Hash01(seed, ui * 7 + 5) * life, life) : age;
            if (t > life) continue;
            const float k = t / life;
            const float theta = Hash01(seed, ui * 7) * 6.2831853f;
            const float cz = Hash01(seed, ui * 7 + 1) * 2 - 1;
            const float ring = std::sqrt(std::max(0.0f, 1 - cz * cz));
            const Vector3 dir{ring * std::cos(theta), std::fabs(cz) * 0.8f + 0.2f, ring * std::sin(theta)};
            const float speed = ps->startSpeed * (0.5f + Hash01(seed, ui * 7 + 2));
            const Vector3 p = origin + dir * speed * t + Vector3(0, -2.5f * t * t, 0);
            const float half = ps->startSize * (1.0f - 0.5f * k) * 0.5f;
            Color c = ps->color;
            c.a *= 1.0f - k;
            PushQuad(dynamic_, p - right * half - up * half, p + right * half - up * half, p + right * half + up * half,
                     p - right * half + up * half, c);
        }
    }
    particleFloats_ = dynamic_.size() - shadowFloats_;
    std::vector<Vector3> points;
    for (LineRenderer* lr : scene_.lines) {
        if (!lr->enabled() || lr->positionCount() < 2) continue;
        const glm::mat4 m = lr->useWorldSpace ? glm::mat4(1.0f) : LocalToWorld(*lr->transform());
        const float half = std::max(lr->width, 0.005f) * 0.5f;
        points.clear();
        for (int i = 0; i < lr->positionCount(); ++i) points.push_back(Vector3(m * glm::vec4(lr->GetPosition(i), 1)));
        if (const Animator* turning = lr->gameObject()->GetComponent<Animator>(); turning && points.size() == 2)
            TurnRope(points, *turning, lr->gameObject()->GetInstanceID());
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const Vector3 a = points[i], b = points[i + 1];
            Vector3 side = glm::cross(b - a, camPos - a);
            if (glm::length(side) < 1e-6f) continue;
            side = glm::normalize(side) * half;
            PushQuad(dynamic_, a - side, b - side, b + side, a + side, lr->color);
        }
    }
    AddSpeedMarks(camPos, right, up);
    if (dynamic_.empty()) return;
    unlit_.Use();
    glUniformMatrix4fv(uUnlitViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glBindVertexArray(dynVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(dynamic_.size() * sizeof(float)), dynamic_.data(), GL_STREAM_DRAW);
    // Shadows lie on the road: pulled a little towards the eye so they never fight it for depth.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(shadowFloats_ / 7));
    glDisable(GL_POLYGON_OFFSET_FILL);
    PassTimes::Get().Mark("shadows");
    // Particles glow: they add light.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDrawArrays(GL_TRIANGLES, GLint(shadowFloats_ / 7), GLsizei(particleFloats_ / 7));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const size_t lines = dynamic_.size() - shadowFloats_ - particleFloats_;
    glDrawArrays(GL_TRIANGLES, GLint((shadowFloats_ + particleFloats_) / 7), GLsizei(lines / 7));
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    PassTimes::Get().Mark("particles");
}

}  // namespace engine::gfx
