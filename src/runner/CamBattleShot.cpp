#include "runner/CamBattleShot.h"

#include "platform/GameObject.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using engine::Quaternion;
using engine::Vector3;

// Share of the way to a target covered in `dt` by a follower with time constant `tau` (seconds): the
// same at any frame rate.
float Approach(float dt, float tau) { return tau > 0 ? 1.0f - std::exp(-std::max(dt, 0.0f) / tau) : 1.0f; }

float SmoothStep(float t) {
    t = engine::Clamp01(t);
    return t * t * (3 - 2 * t);
}

// The turn that takes direction `from` onto direction `to` (both normalised), the shorter way.
Quaternion TurnBetween(const Vector3& from, const Vector3& to) {
    const float d = glm::dot(from, to);
    if (d > 0.99999f) return Quaternion(1, 0, 0, 0);
    Vector3 axis = glm::cross(from, to);
    if (glm::length(axis) < 1e-6f) axis = std::fabs(from.x) < 0.9f ? glm::cross(from, Vector3(1, 0, 0)) : glm::cross(from, Vector3(0, 1, 0));
    return glm::angleAxis(std::acos(engine::Clamp(d, -1.0f, 1.0f)), glm::normalize(axis));
}

// How the camera moves, in seconds and metres.
constexpr float kCloseIn = 0.16f;     // time constant closing in as the runner enters an obstacle
constexpr float kEaseBack = 0.45f;    // and easing back once it is behind
constexpr float kHeightFollow = 0.4f; // the close-up follows the runner's height this slowly: a jump is seen rising
constexpr float kChest = 0.55f;       // of the runner's height: the point the close-up is framed on
constexpr float kFrameLow = 0.45f;    // metres the framed point sits below the picture's middle (room for the arc)
constexpr float kKickSeconds = 0.28f;
constexpr float kKickPush = 0.45f;    // metres towards the runner at the moment, back within the kick
constexpr float kKickFov = -3.5f;     // degrees: a punch of zoom
constexpr float kKickRoll = 1.6f;     // degrees of shake
constexpr int kFullStreak = 20;       // rewards in a row for the whole swell
constexpr float kSwellFov = 6.0f;
constexpr float kSwayRoll = 1.2f;     // degrees
constexpr float kSwaySide = 0.12f;    // metres
constexpr float kSwayPeriod = 2.4f;   // seconds
constexpr float kMaxLift = 4.0f;
constexpr float kLiftStep = 0.25f;
constexpr float kNearRunner = 0.6f;
constexpr float kSideAngle = 72.0f;   // degrees the close-up comes round for a move seen from the side
constexpr float kSideBack = 0.0f;     // metres further off there
constexpr float kSideIn = 0.25f;      // time constant coming round

constexpr float kEyeClearance = 1.3f;  // metres between the eye and the nearest box of the course
constexpr float kLowRay = 25.0f;       // degrees below the view: the bottom of the picture
constexpr float kFaceReach = 2.5f;     // metres along it that must be clear

// The box's corners in the world.
std::array<Vector3, 8> Corners(const ActionCamera::Occluder& o) {
    std::array<Vector3, 8> c;
    for (int i = 0; i < 8; ++i) {
        const Vector3 sign(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        c[size_t(i)] = o.transform->TransformPoint(o.center + o.size * sign);
    }
    return c;
}

// The whole box lies behind `z` (the runner has gone past it).
bool Behind(const ActionCamera::Occluder& o, float z) {
    if (!o.transform) return false;
    for (const Vector3& c : Corners(o))
        if (c.z >= z) return false;
    return true;
}

float Top(const ActionCamera::Occluder& o) {
    float top = -1e9f;
    for (const Vector3& c : Corners(o)) top = std::max(top, c.y);
    return top;
}

// How far a world point is from the box (0 inside), measured in the box's own frame and scaled back.
float DistanceTo(const ActionCamera::Occluder& o, const Vector3& p) {
    const Vector3 local = o.transform->InverseTransformPoint(p);
    const Vector3 lo = o.center - glm::abs(o.size) * 0.5f, hi = o.center + glm::abs(o.size) * 0.5f;
    const Vector3 nearest = glm::clamp(local, lo, hi);
    return glm::length(o.transform->TransformPoint(nearest) - p);
}

}  // namespace

bool ActionCamera::ClearBetween(const Vector3& from, const Vector3& toPoint, const std::vector<Occluder>& occluders) {
    // Up to a hand's breadth short of the runner: what the runner stands on, holds or climbs touches it
    // and hides nothing.
    const Vector3 along = toPoint - from;
    const float length = glm::length(along);
    if (length < 1e-4f) return true;
    const Vector3 to = from + along * (std::max(length - kNearRunner, 0.0f) / length);
    for (const Occluder& o : occluders) {
        if (!o.transform) continue;
        // In the box's own frame the box is axis-aligned: a slab test of the segment.
        const Vector3 a = o.transform->InverseTransformPoint(from), b = o.transform->InverseTransformPoint(to);
        const Vector3 lo = o.center - o.size * 0.5f, hi = o.center + o.size * 0.5f;
        float t0 = 0, t1 = 1;
        bool misses = false;
        for (int k = 0; k < 3 && !misses; ++k) {
            const float d = b[k] - a[k];
            if (std::fabs(d) < 1e-7f) {
                misses = a[k] < lo[k] || a[k] > hi[k];
                continue;
            }
            float n = (lo[k] - a[k]) / d, f = (hi[k] - a[k]) / d;
            if (n > f) std::swap(n, f);
            t0 = std::max(t0, n);
            t1 = std::min(t1, f);
            misses = t0 > t1;
        }
        if (!misses) return false;
    }
    return true;
}

engine::Camera::Shot ActionCamera::Step(const Frame& f, const std::vector<Occluder>& occluders) {
    const float dt = std::max(f.dt, 0.0f);
    const Vector3 up = f.cameraRotation * engine::Vec3::up;
    const Vector3 forward = f.cameraRotation * engine::Vec3::forward;
    const Vector3 right = f.cameraRotation * engine::Vec3::right;

    // Closing in while the runner is in an obstacle, easing back after; a revive starts afresh.
    if (f.revived || !haveHeight_) {
        heightRef_ = f.runner.y;
        haveHeight_ = true;
    }
    if (f.revived) {
        closeness_ = f.zone >= 0 ? 1.0f : 0.0f;
        kickAge_ = 10;
        kickedZone_ = f.zone;
    }
    const float target = f.zone >= 0 ? 1.0f : 0.0f;
    closeness_ += (target - closeness_) * Approach(dt, target > closeness_ ? kCloseIn : kEaseBack);
    // On the way to the next obstacle: in close by its moment, whatever the easing had reached.
    if (f.zone < 0 && f.nextMoment > f.timer - 1e-4f) closeness_ = std::max(closeness_, engine::Clamp01(1 - (f.nextMoment - f.timer) / kLead));
    heightRef_ += (f.runner.y - heightRef_) * Approach(dt, kHeightFollow);

    // The action's moment: the clock passing it in this obstacle.
    if (f.zone >= 0 && f.zone != kickedZone_ && f.timer >= f.zoneMoment && lastTimer_ <= f.zoneMoment + 0.05f) {
        kickedZone_ = f.zone;
        kickAge_ = 0;
    } else {
        kickAge_ += dt;
    }
    lastTimer_ = f.timer;

    // The close-up: the runner's chest (at the height followed) ahead on the camera's own line of
    // sight, a little below the middle of the picture.
    const Vector3 chest(f.runner.x, heightRef_ + f.runnerHeight * kChest, f.runner.z);
    // A move seen from the side: the close-up comes round about the runner (and a little further off).
    const float sideTarget = f.sideOn ? 1.0f : 0.0f;
    side_ = f.revived ? sideTarget : side_ + (sideTarget - side_) * Approach(dt, sideTarget > side_ ? kSideIn : kEaseBack);
    const float sw = SmoothStep(side_);
    const Vector3 toward = sw > 1e-4f ? glm::angleAxis(glm::radians(kSideAngle * sw), engine::Vec3::up) * forward : forward;
    const Vector3 close = chest - toward * (kCloseDistance + kSideBack * sw) + up * kFrameLow;
    const float w = SmoothStep(closeness_);
    // Nothing of the course right before the eye: over a beam just passed, the close-up would look down
    // across it and it would fill the bottom of the picture. The close-up holds back towards the
    // follower's pose while it would be so, and comes on again as the easing does. What the runner
    // stands on lies below its feet and does not count.
    raised_.clear();
    for (const Occluder& o : occluders)
        if (o.transform && Top(o) > f.runner.y + 0.35f) raised_.push_back(o);
    const Vector3 low = glm::normalize(forward * std::cos(glm::radians(kLowRay)) - up * std::sin(glm::radians(kLowRay)));
    auto crowded = [&](const Vector3& eye) {
        for (const Occluder& o : raised_)
            if (DistanceTo(o, eye) < kEyeClearance) return true;
        return false;
    };
    auto inFace = [&](const Vector3& eye) { return crowded(eye) || !ClearBetween(eye, eye + low * (kFaceReach + kNearRunner), raised_); };
    float hold = 1;
    while (hold > 0 && !raised_.empty() && inFace(f.cameraPosition + (close - f.cameraPosition) * (w * hold))) hold -= 0.125f;
    hold = std::max(hold, 0.0f);
    hold_ = f.revived || hold < hold_ ? hold : hold_ + (hold - hold_) * Approach(dt, kEaseBack);
    Vector3 position = f.cameraPosition + (close - f.cameraPosition) * (w * hold_);
    float fov = 0;
    float roll = 0;

    // The kick: a push towards the runner and a punch of zoom that spring back, with a short shake.
    if (kickAge_ < kKickSeconds) {
        const float k = std::exp(-kickAge_ * 14.0f) * (1.0f - kickAge_ / kKickSeconds);
        position += forward * (kKickPush * k);
        fov += kKickFov * k;
        roll += kKickRoll * k * std::sin(kickAge_ * 60.0f);
    }

    // The streak: the view swells and sways gently with it, falling away when it breaks.
    const float streak = engine::Clamp01(float(f.streak) / float(kFullStreak));
    swell_ += (streak - swell_) * Approach(dt, 0.6f);
    swayPhase_ = std::fmod(swayPhase_ + dt * 6.2831853f / kSwayPeriod, 6.2831853f);
    fov += kSwellFov * swell_;
    roll += kSwayRoll * swell_ * std::sin(swayPhase_);
    position += right * (kSwaySide * swell_ * std::sin(swayPhase_ * 0.5f));

    // Nothing between the camera and the runner: rise until the whole runner is in sight (at once, so
    // a revive never starts behind a beam), settle back slowly once it is clear. What the runner is
    // passing under or climbing may hide it, until the runner is past it.
    const Vector3 feet(f.runner.x, f.runner.y + 0.15f, f.runner.z);
    const Vector3 head(f.runner.x, f.runner.y + f.runnerHeight * 0.95f, f.runner.z);
    const Vector3 sight(f.runner.x, f.runner.y + f.runnerHeight * kChest, f.runner.z);
    apart_.clear();
    for (const Occluder& o : occluders)
        if (!o.inMove || Behind(o, f.runner.z - kNearRunner)) apart_.push_back(o);
    auto seen = [&](const Vector3& from) {
        return ClearBetween(from, head, apart_) && ClearBetween(from, sight, apart_) && ClearBetween(from, feet, apart_) && !crowded(from);
    };
    float needed = 0;
    if (!occluders.empty()) {
        while (needed < kMaxLift && !seen(position + Vector3(0, needed, 0))) needed += kLiftStep;
        // No height shows it all (the runner low, just past a beam): as high as shows the head, no higher.
        if (needed >= kMaxLift) {
            needed = 0;
            while (needed < kMaxLift && !(ClearBetween(position + Vector3(0, needed, 0), head, apart_) && !crowded(position + Vector3(0, needed, 0))))
                needed += kLiftStep;
        }
    }
    lift_ = needed >= lift_ ? needed : lift_ + (needed - lift_) * Approach(dt, 0.5f);
    position.y += lift_;

    engine::Camera::Shot shot;
    shot.offset = position - f.cameraPosition;
    shot.fieldOfView = fov;
    // Closed in or risen, the camera looks at the runner (its chest a little below the middle);
    // otherwise the follower's own direction holds.
    Quaternion turn(1, 0, 0, 0);
    const float aim = std::max(w, engine::Clamp01(lift_ / 0.75f));
    const Vector3 toRunner = chest + engine::Vec3::up * kFrameLow - position;
    if (aim > 1e-3f && glm::length(toRunner) > 1e-3f) {
        const Vector3 look = glm::normalize(glm::mix(forward, glm::normalize(toRunner), aim));
        Quaternion world = TurnBetween(forward, look) * f.cameraRotation;
        // Come round to the side, the horizon stays level (the shortest turn would tilt it).
        if (sw > 1e-4f) world = glm::slerp(world, engine::LookRotation(look), sw * w);
        // As a turn after the camera's rotation: into the camera's own frame.
        turn = glm::conjugate(f.cameraRotation) * world;
    }
    if (roll != 0) turn = turn * glm::angleAxis(glm::radians(roll), engine::Vec3::forward);
    shot.turn = glm::normalize(turn);
    return shot;
}
