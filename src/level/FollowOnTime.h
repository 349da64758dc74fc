#pragma once
// One camera cue of a level: where the camera moves and turns to, and from which game time.
#include "platform/Math.h"

struct FollowOnTimeCfg;

struct FollowOnTime {
    engine::Vector3 offsetToPlayer{0, 0, 0};
    engine::Vector3 targetRotation{0, 0, 0};
    float timer = 0;
    float lerpDuration = 2;
    bool setOffset = false;
    bool setRotation = false;

    FollowOnTime() = default;
    // From the catalogue: both vectors are read as vector texts and both flags are set.
    explicit FollowOnTime(const FollowOnTimeCfg& cfg);
    FollowOnTime(const engine::Vector3& offset, const engine::Vector3& rotation, float time, bool shouldSetOffset,
                 bool shouldSetRotation)
        : offsetToPlayer(offset), targetRotation(rotation), timer(time), setOffset(shouldSetOffset),
          setRotation(shouldSetRotation) {}
};
