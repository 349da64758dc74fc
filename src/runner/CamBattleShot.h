#pragma once
// The action camera: what the picture adds to the follower's pose so that a player sees each move.
// At an obstacle the camera closes in on the runner, keeping the runner large and framed with room for
// the jump arc, the climb or the swing (it follows the runner's height only slowly, so an arc is seen
// as an arc), kicks on the action's moment and eases back once the obstacle is behind; a streak of
// rewards swells the view and lets it sway a little; and nothing of the course may stand between the
// camera and the runner (after a revive the follower can start behind a beam): the camera rises over
// it and looks down at the runner.
//
// Only the picture moves: the result is an engine::Camera::Shot, which the renderer adds to the
// camera's transform. The follower, the game's clock and everything traced stay as they were.
#include "platform/Math.h"
#include "platform/Visuals.h"

#include <functional>
#include <vector>

class ActionCamera {
public:
    // A box of the course that can hide the runner: a shape's own box in its object's local frame.
    struct Occluder {
        const engine::Transform* transform = nullptr;
        engine::Vector3 center{0, 0, 0};
        engine::Vector3 size{1, 1, 1};
        // Part of the move under way (the beam slid under, the wall climbed): it may hide the runner until
        // the runner is past it.
        bool inMove = false;
    };
    // What the camera sees this frame.
    struct Frame {
        float dt = 0;     // seconds of game time (none while paused: the picture holds)
        float timer = 0;  // the game clock
        engine::Vector3 cameraPosition{0, 0, 0};  // the follower's pose
        engine::Quaternion cameraRotation{1, 0, 0, 0};
        engine::Vector3 runner{0, 0, 0};  // the runner's feet
        float runnerHeight = 1.8f;
        // The obstacle the runner is in: its index, its action moment on the clock; index -1 for none.
        int zone = -1;
        float zoneMoment = 0;
        // The next obstacle's moment on the clock (none: far away): the camera is in close by then.
        float nextMoment = 1e9f;
        int streak = 0;  // rewards taken in a row
        bool revived = false;  // the runner was just placed at a checkpoint: no easing into the picture
        // The move being framed reads only from the side (a swing's arc runs along the line of sight
        // from behind): the close-up comes round beside the runner.
        bool sideOn = false;
    };

    // How close the camera comes at an obstacle: the runner's chest this far ahead of it.
    static constexpr float kCloseDistance = 4.2f;
    // Seconds before an obstacle's moment the camera starts closing in.
    static constexpr float kLead = 0.6f;

    // One frame: the new shot. `occluders` are the boxes near the runner worth testing.
    engine::Camera::Shot Step(const Frame& frame, const std::vector<Occluder>& occluders);
    // Back to the follower's own pose (a new level).
    void Reset() { *this = ActionCamera{}; }

    // True when the straight line between the two points passes through none of the boxes.
    static bool ClearBetween(const engine::Vector3& from, const engine::Vector3& to, const std::vector<Occluder>& occluders);

    float closeness() const { return closeness_; }
    float lift() const { return lift_; }
    float side() const { return side_; }

private:
    float closeness_ = 0;   // 0 the follower's pose .. 1 closed in
    float heightRef_ = 0;   // the runner's height as the close-up follows it (slowly)
    bool haveHeight_ = false;
    float kickAge_ = 10;    // seconds since the last action moment
    int kickedZone_ = -1;   // the obstacle whose moment has kicked
    float lastTimer_ = 0;
    float swell_ = 0;       // the streak's share, smoothed
    float swayPhase_ = 0;
    float lift_ = 0;        // metres the camera rises to see over what stands in front of the runner
    float side_ = 0;        // 0 behind the runner .. 1 come round to its side
    std::vector<Occluder> apart_;  // this frame's boxes that are no part of the move (or are passed)
    std::vector<Occluder> raised_; // and those standing above the runner's feet
    float hold_ = 1;        // share of the close-up taken (1) while nothing stands right before the eye
};
