#pragma once
// The beat-mark strip of the game screen: for each beat a mark enters at the start point and slides
// across so that it passes the arrow exactly on its beat, then on to the end point. A mark's width is the
// beat's safe window measured in lead times.
#include "platform/GameObject.h"

#include <vector>

class MusicVisualManager : public engine::Component {
public:
    static inline engine::Ref<MusicVisualManager> instance;
    // The strip's lead time and the geometry OnInit measured from its points.
    struct Strip {
        float moveTime = 4.0f;        // seconds from the start point to the arrow
        float totalDistance = 0;      // start x - arrow x (world units)
        float distanceFromTo = 0;     // start x - end x (world units)
        float moveTimeFactor = 2.0f;  // distanceFromTo / totalDistance
        float timeMoveFromTo = 0;     // seconds from the start point to the end point
        float timeAfterPassArrow = 0; // seconds from the arrow to the end point
        float uiRootScalex = 1;       // horizontal scale of the interface root
        void Reset() { *this = Strip{}; }
    };
    static Strip strip;

    engine::Ref<engine::GameObject> musicVisualPrefab;
    engine::Ref<engine::GameObject> fromTransformPrefab;
    engine::Ref<engine::Transform> spawnTransform;
    engine::Ref<engine::Transform> targetFrom;
    engine::Ref<engine::Transform> pivotArrowTransform;
    engine::Ref<engine::Transform> targetMoveTo;

    void OnInit();
    void OnActive() { OnInit(); }
    void InitMusicVisual(float deltaDuration, float timeLeftToMove, bool fullDuration);
    // Removes the marks of an earlier game, and the start points made for its late cues.
    void DestroyOld();

    static void DeclareFields(engine::FieldList<MusicVisualManager>& f);

private:
    // Start points made for late cues; they sit under the arrow, so they are tracked here to be removed
    // with the marks at the next initialisation.
    std::vector<engine::Ref<engine::GameObject>> lateStartPoints_;
};
// Out of the class: a record's member defaults are complete only once the class is.
inline MusicVisualManager::Strip MusicVisualManager::strip;
