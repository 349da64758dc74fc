#include "platform/Visuals.h"

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <algorithm>
#include <cmath>

namespace engine {

// ---- particles ----

void ParticleSystem::Play() {
    startedAt_ = Time::timeAsDouble;
    playing_ = true;
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::Clear() {
    playing_ = false;
    startedAt_ = -1;
}

// With duration 1 and Play at time 5, this is true at 5.9 and false at 6. The flag itself stays
// set after the burst runs out.
bool ParticleSystem::isPlaying() const {
    if (!playing_) return false;
    if (loop) return true;
    return Time::timeAsDouble - startedAt_ < double(duration);
}

// Stop keeps the start time, so the age goes on counting after it; Clear resets it to -1.
float ParticleSystem::age() const { return startedAt_ < 0 ? -1.0f : static_cast<float>(Time::timeAsDouble - startedAt_); }

int ParticleSystem::particleCount() const { return isPlaying() ? burstCount : 0; }

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() { Clear(); }

// ---- lines ----

void LineRenderer::SetPosition(int i, const Vector3& v) {
    if (i < 0 || i >= positionCount()) {
        Debug::LogError("LineRenderer.SetPosition on " + gameObject()->name + ": index " + std::to_string(i) +
                        " is outside 0.." + std::to_string(positionCount() - 1));
        return;
    }
    positions[static_cast<size_t>(i)] = v;
}

Vector3 LineRenderer::GetPosition(int i) const {
    if (i < 0 || i >= positionCount()) return Vector3(0, 0, 0);
    return positions[static_cast<size_t>(i)];
}

// ---- camera ----

bool Camera::picturesDrawn = false;

Camera* Camera::main() {
    for (GameObject* go : World::Get().FindGameObjectsWithTag("MainCamera")) {
        if (!go->activeInHierarchy()) continue;
        for (Camera* c : go->GetComponents<Camera>())
            if (c->enabled()) return c;
    }
    return nullptr;
}

float Camera::FieldOfViewFor(float fov, float aspect) {
    if (!(aspect > 0) || aspect >= kFramedAspect) return fov;
    const float halfWidth = std::tan(glm::radians(std::clamp(fov, 1.0f, 179.0f)) * 0.5f) * kFramedAspect;
    return std::min(glm::degrees(2.0f * std::atan(halfWidth / aspect)), 179.0f);
}

Vector3 Camera::picturePosition() const { return transform()->position() + shot.offset; }

Quaternion Camera::pictureRotation() const { return glm::normalize(transform()->rotation() * shot.turn); }

bool Camera::WorldToViewport(const Vector3& world, float aspect, Vector2& out) const {
    // Into the camera's frame (x right, y up, z ahead).
    const Vector3 local = glm::conjugate(pictureRotation()) * (world - picturePosition());
    if (local.z <= nearClipPlane) return false;
    const float halfHeight = std::tan(glm::radians(std::clamp(pictureFieldOfView(aspect), 1.0f, 179.0f)) * 0.5f);
    const float halfWidth = halfHeight * std::max(aspect, 0.01f);
    out = {local.x / local.z / halfWidth, local.y / local.z / halfHeight};
    return true;
}

CADENCE_COMPONENT(MeshShape);
CADENCE_COMPONENT(RunnerFigure);
CADENCE_COMPONENT(ParticleSystem);
CADENCE_COMPONENT(LineRenderer);
CADENCE_COMPONENT(Camera);
CADENCE_COMPONENT(Light);

}  // namespace engine
