#include "platform/gfx/WorldRenderer.h"

#include "platform/GameObject.h"
#include "platform/Visuals.h"
#include "platform/World.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace engine::gfx {

namespace {

const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;   // per instance, locations 2-5
layout(location = 6) in mat3 iNormal;  // per instance, locations 6-8
layout(location = 9) in vec4 iColor;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
void main() {
    vec4 w = iModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = iNormal * aNormal;
    vColor = iColor;
    gl_Position = uViewProj * w;
}
)";

// Lambert with a generous ambient term so shadowed faces still show their colour, and fog towards the
// sky colour so the course far ahead reads as far.
const char* kLitFs = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 toCam = uCamPos - vWorld;
    if (dot(n, toCam) < 0.0) n = -n;
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 c = vColor.rgb * (0.42 + 0.58 * diffuse * uLightColor);
    float fog = clamp((length(toCam) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    fragColor = vec4(mix(c, uFogColor, fog * 0.85), vColor.a);
}
)";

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

const char* kUnlitFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// A fixed pseudo-random number in [0, 1) per (seed, index): particles of one burst fly the same way on
// every frame without storing them.
float Hash01(uint32_t seed, uint32_t i) {
    uint32_t x = seed * 747796405u + i * 2891336453u + 12345u;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return float(x & 0xFFFFFFu) / float(0x1000000);
}

void PushVertex(std::vector<float>& out, const Vector3& p, const Color& c) {
    out.insert(out.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a});
}

void PushQuad(std::vector<float>& out, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
              const Color& col) {
    for (const Vector3* p : {&a, &b, &c, &a, &c, &d}) PushVertex(out, *p, col);
}

}  // namespace

glm::mat4 LocalToWorld(const Transform& t) {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
                      glm::scale(glm::mat4(1.0f), t.localScale());
    if (const Transform* p = t.parent()) return LocalToWorld(*p) * local;
    return local;
}

glm::mat4 ViewMatrix(const Vector3& position, const Quaternion& rotation) {
    // Into the camera's own frame (x right, y up, z ahead), then mirror z: OpenGL's eye looks down -z.
    glm::mat4 toCamera = glm::mat4_cast(glm::conjugate(rotation)) * glm::translate(glm::mat4(1.0f), -position);
    return glm::scale(glm::mat4(1.0f), Vector3(1, 1, -1)) * toCamera;
}

glm::mat4 ProjectionMatrix(float fov, float aspect, float nearPlane, float farPlane) {
    nearPlane = std::max(nearPlane, 0.01f);
    farPlane = std::max(farPlane, nearPlane * 2);
    return glm::perspective(glm::radians(std::clamp(fov, 1.0f, 179.0f)), std::max(aspect, 0.01f), nearPlane, farPlane);
}

WorldRenderer::~WorldRenderer() {
    if (!ready_) return;
    auto drop = [](GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ebo) glDeleteBuffers(1, &m.ebo);
    };
    for (auto& m : shapes_) drop(m);
    for (auto& [k, m] : capsules_) drop(m);
    if (dynVao_) glDeleteVertexArrays(1, &dynVao_);
    if (dynVbo_) glDeleteBuffers(1, &dynVbo_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
}

WorldRenderer::GpuMesh WorldRenderer::Upload(const MeshData& m) {
    GpuMesh g;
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
    glBindVertexArray(0);
    g.count = GLsizei(m.indices.size());
    return g;
}

const WorldRenderer::GpuMesh& WorldRenderer::CapsuleMesh(float radius, float height) {
    std::pair<int, int> key{int(std::lround(radius * 1000)), int(std::lround(height * 1000))};
    auto it = capsules_.find(key);
    if (it == capsules_.end()) it = capsules_.emplace(key, Upload(BuildCapsule(radius, height))).first;
    return it->second;
}

bool WorldRenderer::Init(std::string& error) {
    if (!lit_.Build(kLitVs, kLitFs, error) || !unlit_.Build(kUnlitVs, kUnlitFs, error)) return false;
    uViewProj_ = lit_.Uniform("uViewProj");
    uLightDir_ = lit_.Uniform("uLightDir");
    uLightColor_ = lit_.Uniform("uLightColor");
    uCamPos_ = lit_.Uniform("uCamPos");
    uFogColor_ = lit_.Uniform("uFogColor");
    uFogRange_ = lit_.Uniform("uFogRange");
    uUnlitViewProj_ = unlit_.Uniform("uViewProj");
    glGenBuffers(1, &instanceVbo_);
    for (int k = 0; k < 5; ++k) shapes_[k] = Upload(BuildUnitShape(static_cast<ShapeKind>(k)));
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

void WorldRenderer::Draw(int vw, int vh, const Color& fallback) {
    drawnShapes_ = 0;
    Camera* cam = Camera::main();
    const Color sky = cam ? cam->backgroundColor : fallback;
    glClearColor(sky.r, sky.g, sky.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!cam || !ready_) return;

    Transform* ct = cam->transform();
    const Vector3 camPos = ct->position();
    const Quaternion camRot = ct->rotation();
    const glm::mat4 viewProj = ProjectionMatrix(cam->fieldOfView, float(vw) / float(std::max(vh, 1)), cam->nearClipPlane,
                                                cam->farClipPlane) *
                               ViewMatrix(camPos, camRot);

    Vector3 lightDir{0.3f, -1, 0.5f};
    Color lightColor;
    for (Light* l : World::Get().FindObjectsOfType<Light>()) {
        if (!l->enabled()) continue;
        lightDir = l->direction;
        lightColor = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1};
        break;
    }
    if (glm::length(lightDir) < 1e-6f) lightDir = {0, -1, 0};
    lightDir = glm::normalize(lightDir);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    lit_.Use();
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3f(uLightDir_, lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(uLightColor_, lightColor.r, lightColor.g, lightColor.b);
    glUniform3f(uCamPos_, camPos.x, camPos.y, camPos.z);
    glUniform3f(uFogColor_, sky.r, sky.g, sky.b);
    glUniform2f(uFogRange_, 30.0f, std::max(60.0f, std::min(cam->farClipPlane, 140.0f)));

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

    std::map<const GpuMesh*, std::vector<Instance>> opaque;
    struct Translucent {
        const GpuMesh* mesh;
        Instance instance;
        float distance;
    };
    std::vector<Translucent> translucent;
    for (MeshShape* s : World::Get().FindObjectsOfType<MeshShape>()) {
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
        model = model * glm::translate(glm::mat4(1.0f), s->center) * glm::scale(glm::mat4(1.0f), size);
        // Bounding sphere of the unit shape (capsule: half its height) under the model matrix.
        const float extent = s->shape == ShapeKind::Capsule ? std::max(0.87f, std::fabs(s->size.y) * 0.5f) : 0.87f;
        const float scale = std::max({glm::length(Vector3(model[0])), glm::length(Vector3(model[1])), glm::length(Vector3(model[2]))});
        const Vector3 centre(model[3]);
        if (!visible(centre, extent * scale)) continue;
        Instance inst;
        std::memcpy(inst.model, glm::value_ptr(model), sizeof(inst.model));
        const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
        std::memcpy(inst.normal, glm::value_ptr(normal), sizeof(inst.normal));
        inst.color[0] = s->color.r;
        inst.color[1] = s->color.g;
        inst.color[2] = s->color.b;
        inst.color[3] = s->color.a;
        if (s->color.a < 1) translucent.push_back({mesh, inst, glm::length(centre - camPos)});
        else opaque[mesh].push_back(inst);
    }
    auto drawInstances = [&](const GpuMesh* mesh, const Instance* data, size_t count) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(Instance)), data, GL_STREAM_DRAW);
        glBindVertexArray(mesh->vao);
        glDrawElementsInstanced(GL_TRIANGLES, mesh->count, GL_UNSIGNED_INT, nullptr, GLsizei(count));
        drawnShapes_ += int(count);
    };
    for (const auto& [mesh, list] : opaque) drawInstances(mesh, list.data(), list.size());
    if (!translucent.empty()) {
        std::sort(translucent.begin(), translucent.end(),
                  [](const Translucent& a, const Translucent& b) { return a.distance > b.distance; });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const auto& t : translucent) drawInstances(t.mesh, &t.instance, 1);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    DrawParticlesAndLines(viewProj, camRot * Vec3::right, camRot * Vec3::up, camPos);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
}

void WorldRenderer::DrawParticlesAndLines(const glm::mat4& viewProj, const Vector3& right, const Vector3& up,
                                          const Vector3& camPos) {
    dynamic_.clear();
    for (ParticleSystem* ps : World::Get().FindObjectsOfType<ParticleSystem>()) {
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
    for (LineRenderer* lr : World::Get().FindObjectsOfType<LineRenderer>()) {
        if (!lr->enabled() || lr->positionCount() < 2) continue;
        const glm::mat4 m = lr->useWorldSpace ? glm::mat4(1.0f) : LocalToWorld(*lr->transform());
        const float half = std::max(lr->width, 0.005f) * 0.5f;
        for (int i = 0; i + 1 < lr->positionCount(); ++i) {
            const Vector3 a = Vector3(m * glm::vec4(lr->GetPosition(i), 1));
            const Vector3 b = Vector3(m * glm::vec4(lr->GetPosition(i + 1), 1));
            Vector3 side = glm::cross(b - a, camPos - a);
            if (glm::length(side) < 1e-6f) continue;
            side = glm::normalize(side) * half;
            PushQuad(dynamic_, a - side, b - side, b + side, a + side, lr->color);
        }
    }
    if (dynamic_.empty()) return;
    unlit_.Use();
    glUniformMatrix4fv(uUnlitViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glBindVertexArray(dynVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(dynamic_.size() * sizeof(float)), dynamic_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(dynamic_.size() / 7));
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace engine::gfx
