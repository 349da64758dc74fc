/*
 * Measures the strip and creates the marks that slide along it. OnInit publishes the instance,
 * clears earlier marks and turns the three point positions into the static strip record, so it has
 * to run before InitMusicVisual. For each cue InitMusicVisual takes the shared start point, or
 * makes one placed by the time left, puts a mark under it and passes it to MusicVisual::PlayVS,
 * which reads the strip's times back for its tween.
 */
#include "song/MusicVisualManager.h"

#include "platform/Log.h"
#include "platform/World.h"
#include "platform/ui/UIRoot.h"
#include "song/MusicVisual.h"
#include "level/SpawnInfo.h"

namespace {
void DestroyChildren(engine::Transform* t) {
    if (!t) return;
    while (t->childCount() > 0) {
        engine::Transform* ch = t->GetChild(0);
        // Detaching lowers childCount at once, so the loop ends even if the destruction itself is
        // deferred.
        ch->SetParent(nullptr, false);
        engine::Destroy(ch->gameObject());
    }
}
}  // namespace

void MusicVisualManager::OnInit() {
    instance = engine::Ref<MusicVisualManager>(this);
    DestroyOld();
    if (!targetFrom || !pivotArrowTransform || !targetMoveTo) {
        engine::Debug::LogError("MusicVisualManager: the strip's start, arrow or end point is not set");
        return;
    }
    strip.totalDistance = targetFrom->position().x - pivotArrowTransform->position().x;
    strip.distanceFromTo = targetFrom->position().x - targetMoveTo->position().x;
    if (strip.totalDistance != 0) {
        // With start, arrow and end at x 6, 0 and -6 the factor is 12 / 6 = 2, so a 4 s lead gives
        // 8 s in all and 4 s past the arrow.
        strip.moveTimeFactor = strip.distanceFromTo / strip.totalDistance;
    } else {
        engine::Debug::LogError("MusicVisualManager: the start point sits on the arrow; keeping the last speed factor");
    }
    strip.timeMoveFromTo = strip.moveTime * strip.moveTimeFactor;
    strip.timeAfterPassArrow = strip.timeMoveFromTo - strip.moveTime;
    const engine::UIRoot* root = GetComponentInParent<engine::UIRoot>();
    strip.uiRootScalex = root ? root->transform()->lossyScale().x : 1.0f;
    // InitMusicVisual divides by this scale, so zero is replaced by 1.
    if (strip.uiRootScalex == 0) strip.uiRootScalex = 1.0f;
}

void MusicVisualManager::DestroyOld() {
    DestroyChildren(spawnTransform.get());
    DestroyChildren(targetFrom.get());
    for (auto& p : lateStartPoints_)
        if (engine::GameObject* go = p.get()) {
            go->transform()->SetParent(nullptr, false);
            engine::Destroy(go);
        }
    lateStartPoints_.clear();
}

void MusicVisualManager::InitMusicVisual(float deltaDuration, float timeLeftToMove, bool fullDuration) {
    if (deltaDuration == 0) deltaDuration = BeatInfo::unusedBitTime;
    if (!targetFrom || !pivotArrowTransform || !musicVisualPrefab) {
        engine::Debug::LogError("MusicVisualManager: the strip is not set up; beat cue dropped");
        return;
    }
    // Covers the remaining time at the full slide's speed, then converts world units to the
    // interface's local ones: distance 6, 1 s left of 4 and scale 0.01 give 150.
    float distanceToArrow = strip.totalDistance * timeLeftToMove / (strip.moveTime * strip.uiRootScalex);
    engine::Transform* start = nullptr;
    if (fullDuration) {
        start = targetFrom.get();
    } else {
        engine::GameObject* parent = spawnTransform ? spawnTransform->gameObject() : gameObject();
        engine::GameObject* sp = engine::AddChild(parent, fromTransformPrefab.get());
        if (!sp) {
            engine::Debug::LogError("MusicVisualManager: no start point template; late cue dropped");
            return;
        }
        // Keeping the world position here preserves the point's height and depth; only x is then
        // replaced, measured from the arrow as the new parent.
        sp->transform()->SetParent(pivotArrowTransform.get(), true);
        engine::Vector3 lp = sp->transform()->localPosition();
        sp->transform()->SetLocalPosition({distanceToArrow, lp.y, lp.z});
        lateStartPoints_.push_back(engine::Ref<engine::GameObject>(sp));
        start = sp->transform();
    }
    engine::GameObject* mark = engine::AddChild(start->gameObject(), musicVisualPrefab.get());
    if (!mark) return;
    mark->SetActive(true);
    if (auto* mv = mark->GetComponent<MusicVisual>()) mv->PlayVS(deltaDuration / strip.moveTime, timeLeftToMove, start, distanceToArrow);
    else engine::Debug::LogError("MusicVisualManager: the mark template has no MusicVisual");
}

void MusicVisualManager::DeclareFields(engine::FieldList<MusicVisualManager>& f) {
    f("musicVisualPrefab", &MusicVisualManager::musicVisualPrefab)("fromTransformPrefab", &MusicVisualManager::fromTransformPrefab)(
        "spawnTransform", &MusicVisualManager::spawnTransform)("targetFrom", &MusicVisualManager::targetFrom)(
        "pivotArrowTransform", &MusicVisualManager::pivotArrowTransform)("targetMoveTo", &MusicVisualManager::targetMoveTo);
    f.Method("OnActive", &MusicVisualManager::OnActive);
}

CADENCE_COMPONENT(MusicVisualManager);
