#include "platform/Visuals.h"

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/World.h"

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

bool ParticleSystem::isPlaying() const {
    if (!playing_) return false;
    if (loop) return true;
    return Time::timeAsDouble - startedAt_ < double(duration);
}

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

CADENCE_COMPONENT(MeshShape);
CADENCE_COMPONENT(RunnerFigure);
CADENCE_COMPONENT(ParticleSystem);
CADENCE_COMPONENT(LineRenderer);
CADENCE_COMPONENT(Camera);
CADENCE_COMPONENT(Light);

}  // namespace engine
