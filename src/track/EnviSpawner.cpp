/*
 * Lays a row of scenery pieces around the followed point and keeps them going as a ring, where
 * Switch takes the rearmost piece and sets it down in front. Awake has to run before OnPrepare,
 * because it works out the length of that jump and spawns the end piece. OnPrepare then hands the
 * end piece the level. lstLoopedObj stays ordered from back to front, so its first entry is the
 * next piece to move.
 */
#include "track/EnviSpawner.h"

#include "platform/World.h"
#include "track/EndEnvi.h"
#include "track/LevelContext.h"

void LoopEnvi::OnInit() { myTransform = transform(); }

void LoopEnvi::DeclareFields(engine::FieldList<LoopEnvi>& f) { f("myTransform", &LoopEnvi::myTransform); }

void EnviSpawner::Awake() {
    instance = this;
    endIndex = numberOfLoopEnvi + startIndex;
    // One jump is the whole ring: 93 * 6 = 558 with the defaults. It is worked out only here, so
    // later changes to either field do not reach Switch.
    distanceToMove = deltaEnviZ * static_cast<float>(numberOfLoopEnvi);
    SpawnEndEnvi();
}

void EnviSpawner::SpawnEndEnvi() {
    if (endEnviPrefab) engine::Instantiate(endEnviPrefab.get());
}

void EnviSpawner::SetLevel(std::shared_ptr<const LevelContext> level) { level_ = std::move(level); }

void EnviSpawner::OnPrepare() {
    if (CourseRunner* p = level_ ? level_->runner.get() : nullptr) followTransfrom = p->FollowPoint();
    float followZ = followTransfrom ? followTransfrom->position().z : 0.0f;
    if (loopEnviPrefab) {
        engine::Vector3 base = loopEnviPrefab->transform()->position();
        for (int i = 0; i < numberOfLoopEnvi; ++i) {
            engine::GameObject* go = engine::Instantiate(loopEnviPrefab.get());
            LoopEnvi* piece = go->GetComponent<LoopEnvi>();
            if (!piece) piece = go->AddComponent<LoopEnvi>();
            piece->OnInit();
            lstLoopedObj.push_back(piece);
            // Alternate pieces are lifted a hair so overlapping edges never flicker.
            float lift = (i % 2 == 0) ? 0.02f : 0.0f;
            // With the defaults the pieces stand from followZ - 186 to followZ + 279, two of them
            // behind the followed point.
            go->transform()->SetPosition(
                engine::Vector3(base.x + lift, base.y + lift, followZ + deltaEnviZ * static_cast<float>(i + startIndex)));
        }
    }
    if (EndEnvi::instance) {
        EndEnvi::instance->SetLevel(level_);
        EndEnvi::instance->OnInit();
    }
}

void EnviSpawner::Switch() {
    if (!lstLoopedObj.empty()) {
        engine::Ref<LoopEnvi> first = lstLoopedObj.front();
        if (first) {
            engine::Transform* t = first->myTransform ? first->myTransform.get() : first->transform();
            // The rearmost piece goes from -186 to 372, exactly one piece length past the foremost
            // at 279.
            t->SetPosition(t->position() + engine::Vector3(0, 0, distanceToMove));
        }
        // A piece that no longer exists still takes its turn, so the order of the others holds.
        lstLoopedObj.erase(lstLoopedObj.begin());
        lstLoopedObj.push_back(first);
    }
    if (EndEnvi::instance) EndEnvi::instance->OnSwitch();
}

void EnviSpawner::DeclareFields(engine::FieldList<EnviSpawner>& f) {
    f("loopEnviPrefab", &EnviSpawner::loopEnviPrefab)("endEnviPrefab", &EnviSpawner::endEnviPrefab)(
        "deltaEnviZ", &EnviSpawner::deltaEnviZ)("moveSpeed", &EnviSpawner::moveSpeed)("endDistance", &EnviSpawner::endDistance)(
        "numberOfLoopEnvi", &EnviSpawner::numberOfLoopEnvi)("startIndex", &EnviSpawner::startIndex);
}

void TempListTime::Awake() { instance = this; }

void TempListTime::DeclareFields(engine::FieldList<TempListTime>& f) { f("lstSpawnTime", &TempListTime::lstSpawnTime); }

CADENCE_COMPONENT(LoopEnvi);
CADENCE_COMPONENT(EnviSpawner);
CADENCE_COMPONENT(TempListTime);
