#pragma once
// The scenery ring: a few identical pieces laid one behind the other and recycled front-to-back as the
// end piece runs ahead of the runner, instead of one long model.
#include "platform/GameObject.h"

#include <memory>
#include <vector>

struct LevelContext;

class LoopEnvi : public engine::Component {
public:
    engine::Ref<engine::Transform> myTransform;
    void OnInit();
    static void DeclareFields(engine::FieldList<LoopEnvi>& f);
};

class EnviSpawner : public engine::Component {
public:
    static inline engine::Ref<EnviSpawner> instance;

    engine::Ref<engine::GameObject> loopEnviPrefab;
    engine::Ref<engine::GameObject> endEnviPrefab;
    engine::Ref<engine::Transform> followTransfrom;
    float deltaEnviZ = 93;
    float moveSpeed = 0;
    float endDistance = 0;
    int numberOfLoopEnvi = 6;
    int startIndex = -2;
    float distanceToMove = 0;
    std::vector<engine::Ref<LoopEnvi>> lstLoopedObj;
    int endIndex = 0;

    void Awake() override;
    // The level it belongs to, handed over when the level is prepared.
    void SetLevel(std::shared_ptr<const LevelContext> level);
    void SpawnEndEnvi();
    void OnPrepare();
    void Switch();

    static void DeclareFields(engine::FieldList<EnviSpawner>& f);

private:
    std::shared_ptr<const LevelContext> level_;
};

// Level setting nothing reads; kept so level files that carry it still load.
class TempListTime : public engine::Component {
public:
    static inline engine::Ref<TempListTime> instance;
    std::vector<float> lstSpawnTime;
    void Awake() override;
    static void DeclareFields(engine::FieldList<TempListTime>& f);
};
