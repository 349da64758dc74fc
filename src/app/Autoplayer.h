#pragma once
// The built-in player of headless runs. It plays as a person does, only by dragging the pointer: it looks
// ahead at the next reward on the course and at the hand target, and drags so the runner goes through the
// reward. A share of the rewards (chosen with a seeded generator, in course order) is let pass on purpose,
// so a run can also lose a level.
#include "platform/Input.h"
#include "platform/Object.h"

#include <cstdint>
#include <random>
#include <vector>

class Spawner;
class Player;
class ObsReward;

class Autoplayer : public engine::InputSource {
public:
    // missShare: share of rewards to let pass (0 collects every reward it can reach, 1 none).
    explicit Autoplayer(double missShare = 0.0, uint64_t seed = 1);

    void Poll(engine::InputFrame& next, int frameIndex) override;

    // The sideways point it is steering to in the last frame (tests).
    float targetX() const { return targetX_; }
    int rewardsPlanned() const { return static_cast<int>(rewards_.size()); }
    int rewardsToMiss() const;

private:
    struct Planned {
        engine::Ref<ObsReward> reward;
        float z = 0;
        float x = 0;
        bool miss = false;
    };
    void BuildPlan(Spawner* spawner);
    float ChooseTarget(const Player& player);

    double missShare_;
    std::mt19937_64 rng_;
    // Instance ids, not addresses: the next game's objects may reuse the last game's memory.
    int plannedFor_ = 0;
    std::vector<Planned> rewards_;
    size_t cursor_ = 0;
    int pressedFor_ = 0;
    bool pressed_ = false;
    float downX_ = 0;   // screen x of the press
    float targetX_ = 0;
};
