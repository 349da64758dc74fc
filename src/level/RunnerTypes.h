#pragma once
// Small shared types of the runner: its movement states, death kinds, body parts and model kinds.
// Stored as numbers in content, so the values are fixed.
#include <cstdint>

enum class MoveState : int32_t {
    Idle = 0,
    Move = 1,
    ObstacleCanAction = 2,
    ObstacleAction = 3,
    ObstacleIdle = 4,
    ObstacleRunFree = 5,
    Stop = 6,
    Dead = 7,
};

enum class DieType : int32_t { JumpFall = 0, Slide = 1, Salmon = 2 };

enum class HumanPartType : int32_t { None = -1, TwoHands = 0 };

// Also the index of the model set in the runner's lstModelSet.
enum class ModelType : int32_t { Generic = 0, Humanoid = 1 };

// Where the runner has to be, and when, while it paces itself into an obstacle.
struct TargetInfo {
    float timer = 0;
    float z = 0;
    TargetInfo() = default;
    TargetInfo(float timer_, float z_) : timer(timer_), z(z_) {}
};
