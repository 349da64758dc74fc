#include "runner/CamBattle.h"

#include "level/SpawnInfo.h"
#include "platform/Time.h"
#include "platform/Visuals.h"
#include "runner/FollowObj.h"
#include "runner/Player.h"
#include "runner/RunnerParts.h"
#include "track/LevelContext.h"
#include "track/Obstacle.h"
#include "track/Spawner.h"

#include <algorithm>

void CamBattle::Awake() { OnInit(); }

// Links that are already set are kept; only empty ones are looked up on this object.
void CamBattle::OnInit() {
    if (!camBattle) camBattle = GetComponent<engine::Camera>();
    if (!myTransform) myTransform = transform();
    if (!myFollowObj) myFollowObj = GetComponent<FollowObj>();
    instance = this;
}

void CamBattle::SetLevel(std::shared_ptr<const LevelContext> level) {
    level_ = std::move(level);
    if (myFollowObj) myFollowObj->SetLevel(level_);
    action_.Reset();
    nextCursor_ = 0;
}

void CamBattle::OnPrepare() {
    CourseRunner* p = level_ ? level_->runner.get() : nullptr;
    if (!myFollowObj || !p) return;
    myFollowObj->OnPrepare(p->FollowPoint());
}

void CamBattle::OnPrepareRevive(int offsetIndex, int rotationIndex) {
    if (myFollowObj) myFollowObj->OnPrepareRevive(offsetIndex, rotationIndex);
    revived_ = true;
}

void CamBattle::FollowPlayer() {
    if (myFollowObj) myFollowObj->Follow();
}

namespace {

bool Within(const engine::Transform* t, const engine::Transform* ancestor) {
    for (; t; t = t->parent())
        if (t == ancestor) return true;
    return false;
}

}  // namespace

void CamBattle::GatherOccluders(const engine::Vector3& camera, const engine::Vector3& runner, const SpawnInfo* zone,
                                const engine::Transform* body) {
    occluders_.clear();
    Spawner* spawner = level_ ? level_->spawner.get() : nullptr;
    if (!spawner) return;
    const float z0 = std::min(camera.z, runner.z) - 1.0f, z1 = std::max(camera.z, runner.z) + 0.5f;
    for (const auto& info : spawner->myListSpawnInfo) {
        // Rewards are small and the runner goes for them: never a reason to move the camera.
        if (!info || info->nonDurationType || !info->myObstacle) continue;
        engine::GameObject* go = info->myObstacle->gameObject();
        if (!go || !go->activeInHierarchy()) continue;
        const float at = info->myObstacle->transform()->position().z;
        // An obstacle's parts stand within its own length of where it is placed.
        const float reach = std::max(info->obstacleDistance, 0.0f) + 3.0f;
        if (at + reach < z0 || at - 3.0f > z1) continue;
        // Small pieces laid side by side under one parent (a beam of painted blocks) hide as one box.
        struct Pieces {
            const engine::Transform* parent;
            engine::Vector3 lo, hi;
            float volume;
        };
        std::vector<Pieces> pieces;
        for (engine::MeshShape* shape : go->GetComponentsInChildren<engine::MeshShape>()) {
            if (!shape->visible || !shape->enabled() || Within(shape->transform(), body)) continue;
            const engine::Transform* t = shape->transform();
            const engine::Vector3 extent = shape->size * t->lossyScale();
            if (std::max({std::fabs(extent.x), std::fabs(extent.y), std::fabs(extent.z)}) >= 0.6f) {
                occluders_.push_back({t, shape->center, shape->size, info.get() == zone});
                continue;
            }
            // A post or a rung the eye looks past hides too little of the runner to climb over, unless
            // it is one piece of something larger.
            const engine::Transform* parent = t->parent();
            if (!parent || std::fabs(glm::dot(t->localRotation(), engine::Quaternion(1, 0, 0, 0))) < 0.9999f) continue;
            const engine::Vector3 half = glm::abs(shape->size * t->localScale()) * 0.5f;
            const engine::Vector3 mid = t->localPosition() + shape->center * t->localScale();
            auto group = std::find_if(pieces.begin(), pieces.end(), [&](const Pieces& p) { return p.parent == parent; });
            if (group == pieces.end()) {
                pieces.push_back({parent, mid - half, mid + half, 0});
                group = std::prev(pieces.end());
            }
            group->lo = glm::min(group->lo, mid - half);
            group->hi = glm::max(group->hi, mid + half);
            group->volume += 8 * half.x * half.y * half.z;
        }
        for (const Pieces& p : pieces) {
            const engine::Vector3 size = p.hi - p.lo;
            const engine::Vector3 extent = size * p.parent->lossyScale();
            // Solid (mostly filled by its pieces, not a ladder's rungs with air between) and large.
            if (std::max({std::fabs(extent.x), std::fabs(extent.y), std::fabs(extent.z)}) < 0.6f ||
                p.volume < 0.6f * size.x * size.y * size.z)
                continue;
            occluders_.push_back({p.parent, (p.lo + p.hi) * 0.5f, size, info.get() == zone});
        }
    }
}

void CamBattle::LateUpdate() {
    engine::Camera* cam = camBattle.get();
    if (!cam || !myTransform) return;
    CourseRunner* runner = level_ ? level_->runner.get() : nullptr;
    engine::Transform* body = runner ? runner->Body() : nullptr;
    if (!runner || !body || !engine::Camera::picturesDrawn) {
        cam->shot = {};
        return;
    }
    ActionCamera::Frame f;
    f.dt = engine::Time::deltaTime;
    f.timer = level_->Timer();
    f.cameraPosition = myTransform->position();
    f.cameraRotation = myTransform->rotation();
    // The runner as drawn: its figure (the model shown for this obstacle), else its body.
    const engine::Transform* shown = body;
    if (const engine::RunnerFigure* figure = body->gameObject()->GetComponentInChildren<engine::RunnerFigure>()) {
        shown = figure->transform();
        f.runnerHeight = figure->height;
    }
    f.runner = shown->position();
    const SpawnInfo* zone = runner->CurrentZone();
    if (zone && !runner->IsDead()) {
        f.zone = zone->index;
        f.zoneMoment = zone->timeMusic;
    }
    if (Spawner* spawner = level_->spawner.get()) {
        // The list is in the course's order: the first obstacle whose moment is still to come.
        const auto& list = spawner->myListSpawnInfo;
        if (revived_ || nextCursor_ > list.size()) nextCursor_ = 0;
        // (Rewards are placed in it too, but they are no move to see.)
        while (nextCursor_ < list.size() && (!list[nextCursor_] || list[nextCursor_]->nonDurationType ||
                                             list[nextCursor_]->timeMusic < f.timer || list[nextCursor_].get() == zone))
            ++nextCursor_;
        if (nextCursor_ < list.size()) f.nextMoment = list[nextCursor_]->timeMusic;
        // A swing's arc runs along the line of sight from behind: it is framed from the side, from the
        // approach on.
        const SpawnInfo* framed = zone && !runner->IsDead() ? zone
                                  : nextCursor_ < list.size() && f.nextMoment - f.timer < ActionCamera::kLead ? list[nextCursor_].get()
                                                                                                               : nullptr;
        f.sideOn = framed && framed->strObstacle.rfind("Swing", 0) == 0;
    }
    f.streak = level_->events ? level_->events->Streak() : 0;
    f.revived = revived_;
    revived_ = false;
    GatherOccluders(f.cameraPosition, f.runner, zone, body);
    cam->shot = action_.Step(f, occluders_);
}

void CamBattle::DeclareFields(engine::FieldList<CamBattle>& f) {
    f("camBattle", &CamBattle::camBattle)("myTransform", &CamBattle::myTransform)("myFollowObj", &CamBattle::myFollowObj);
}

CADENCE_COMPONENT(CamBattle);

RunnerParts RunnerParts::Find() { return RunnerParts{Player::instance, CamBattle::instance}; }
