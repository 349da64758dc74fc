#pragma once
// The end piece of the scenery: runs ahead of the runner at a fixed lead and triggers the recycling of
// the ring each time it has advanced one piece length; stops for good at the end of the course.
#include "platform/GameObject.h"

#include <memory>

struct LevelContext;

class EndEnvi : public engine::Component {
public:
    static inline engine::Ref<EndEnvi> instance;

    bool shouldStop = false;
    float distanceToKeep = 0;
    float zLimitToSwitch = 0;
    engine::Ref<engine::Transform> followTransfrom;
    engine::Ref<engine::Transform> myTransform;
    bool isSwitching = false;
    float speed = 0;

    void Awake() override;
    void Update() override;
    // The level it belongs to, handed over when the level is prepared.
    void SetLevel(std::shared_ptr<const LevelContext> level);
    void OnInit();
    void Follow();
    void OnSwitch();
    void SetStop(bool stop) { shouldStop = stop; }
    void SetSwitching(bool b) { isSwitching = b; }

    static void DeclareFields(engine::FieldList<EndEnvi>& f);

private:
    std::shared_ptr<const LevelContext> level_;
};
