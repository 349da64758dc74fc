#include "platform/gfx/FigurePose.h"

#include "platform/Visuals.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace engine::gfx {

namespace {

constexpr float kPi = 3.14159265358979f;

// The body's measures at a height of 1.8 m; a figure of another height is this one scaled.
constexpr float kHipY = 0.95f, kWaist = 0.08f, kTorso = 0.5f, kShoulderX = 0.24f, kHipX = 0.1f;
constexpr float kUpperArm = 0.3f, kForearm = 0.28f, kThigh = 0.45f, kShin = 0.43f;
constexpr float kDesignHeight = 1.8f;

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
float Smooth(float x) {
    x = Clamp01(x);
    return x * x * (3 - 2 * x);
}
// Up and down once over the state: 0 at its ends, 1 in its middle.
float Arc(float u) { return std::sin(kPi * Clamp01(u)); }

glm::mat4 RotX(float a) { return glm::rotate(glm::mat4(1.0f), a, Vector3(1, 0, 0)); }
glm::mat4 RotZ(float a) { return glm::rotate(glm::mat4(1.0f), a, Vector3(0, 0, 1)); }
glm::mat4 Move(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), Vector3(x, y, z)); }
glm::mat4 Size(float x, float y, float z) { return glm::scale(glm::mat4(1.0f), Vector3(x, y, z)); }

void Both(float (&v)[2], float x) { v[0] = v[1] = x; }

// Limb frames: a forward swing turns the downward limb towards +z.
glm::mat4 Swing(float forward) { return RotX(-forward); }

struct Skeleton {
    glm::mat4 hips, torso, head;
    glm::mat4 shoulder[2], elbow[2], hand[2];
    glm::mat4 hip[2], knee[2], ankle[2];
};

Skeleton Pose(const FigurePose& p, const glm::mat4& base) {
    Skeleton s;
    s.hips = base * Move(0, kHipY + p.rootY, 0) * RotX(p.bodyPitch);
    s.torso = s.hips * Move(0, kWaist, 0) * RotX(p.lean);
    const glm::mat4 neck = s.torso * Move(0, kTorso, 0);
    s.head = neck * Move(0, 0.05f, 0) * RotX(p.headPitch) * Move(0, 0.14f, 0.01f);
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        s.shoulder[i] = neck * Move(side * kShoulderX, -0.05f, 0) * RotZ(side * p.shoulderOut[i]) * Swing(p.shoulder[i]);
        s.elbow[i] = s.shoulder[i] * Move(0, -kUpperArm, 0) * Swing(p.elbow[i]);
        s.hand[i] = s.elbow[i] * Move(0, -kForearm - 0.04f, 0);
        s.hip[i] = s.hips * Move(side * kHipX, 0, 0) * Swing(p.hip[i]);
        s.knee[i] = s.hip[i] * Move(0, -kThigh, 0) * RotX(p.knee[i]);
        // The foot stays nearly level with the ground, whatever the leg does, so it points ahead.
        const float legPitch = p.bodyPitch - p.hip[i] + p.knee[i];
        s.ankle[i] = s.knee[i] * Move(0, -kShin, 0) * RotX(-legPitch * 0.8f);
    }
    return s;
}

}  // namespace

PoseKind PoseKindFromName(const std::string& n) {
    static const std::pair<const char*, PoseKind> names[] = {
        {"stand", PoseKind::Stand}, {"run", PoseKind::Run},     {"jump", PoseKind::Jump},       {"vault", PoseKind::Vault},
        {"hop", PoseKind::Hop},     {"climb", PoseKind::Climb}, {"stairs", PoseKind::Stairs}, {"slide", PoseKind::Slide},     {"swing", PoseKind::Swing},
        {"hang", PoseKind::Hang},   {"fall", PoseKind::Fall},   {"stumble", PoseKind::Stumble}, {"finish", PoseKind::Finish}};
    for (const auto& [name, kind] : names)
        if (n == name) return kind;
    return PoseKind::Run;
}

FigurePose Blend(const FigurePose& a, const FigurePose& b, float k) {
    k = Clamp01(k);
    auto mix = [k](float x, float y) { return x + (y - x) * k; };
    FigurePose r;
    r.rootY = mix(a.rootY, b.rootY);
    r.bodyPitch = mix(a.bodyPitch, b.bodyPitch);
    r.lean = mix(a.lean, b.lean);
    r.headPitch = mix(a.headPitch, b.headPitch);
    r.hang = mix(a.hang, b.hang);
    r.grounded = mix(a.grounded, b.grounded);
    for (int i = 0; i < 2; ++i) {
        r.hip[i] = mix(a.hip[i], b.hip[i]);
        r.knee[i] = mix(a.knee[i], b.knee[i]);
        r.shoulder[i] = mix(a.shoulder[i], b.shoulder[i]);
        r.shoulderOut[i] = mix(a.shoulderOut[i], b.shoulderOut[i]);
        r.elbow[i] = mix(a.elbow[i], b.elbow[i]);
    }
    return r;
}

float RunCadence(float speed) { return std::clamp(0.55f + std::fabs(speed) * 0.12f, 0.55f, 2.0f); }

FigurePose PoseAt(PoseKind kind, float seconds, float u, float phase, float speed) {
    FigurePose p;
    Both(p.knee, 0.08f);
    Both(p.elbow, 0.25f);
    Both(p.shoulderOut, 0.08f);
    switch (kind) {
        case PoseKind::Stand: break;
        case PoseKind::Finish:
        case PoseKind::Run: {
            // Stride length and arm swing grow with the speed; standing still it is a stand.
            const float go = Smooth(std::fabs(speed) / 2.0f);
            const float a = (0.45f + std::min(std::fabs(speed), 12.0f) * 0.04f) * go;
            const float s = std::sin(phase);
            p.hip[0] = 0.1f * go + a * s;
            p.hip[1] = 0.1f * go - a * s;
            // The knee folds most as the leg comes through.
            p.knee[0] = 0.15f + go * (0.25f + 1.1f * (0.5f + 0.5f * std::cos(phase)));
            p.knee[1] = 0.15f + go * (0.25f + 1.1f * (0.5f - 0.5f * std::cos(phase)));
            p.shoulder[0] = -a * s * 0.9f;
            p.shoulder[1] = a * s * 0.9f;
            Both(p.elbow, 0.25f + 1.25f * go);
            p.lean = 0.2f * go;
            p.headPitch = -0.12f * go;
            p.rootY = -0.05f * go + 0.045f * go * std::cos(2 * phase);
            if (kind == PoseKind::Finish) {
                // Arms up in a V, bouncing to the beat of the stride.
                Both(p.shoulder, 2.9f);
                Both(p.shoulderOut, 0.55f + 0.1f * std::sin(2 * phase));
                Both(p.elbow, 0.15f);
                p.lean = 0.05f;
                p.headPitch = -0.25f;
            }
            break;
        }
        case PoseKind::Jump: {
            const float k = Arc(u);
            p.hip[0] = 0.3f + 1.3f * k;
            p.hip[1] = 0.1f + 0.9f * k;
            p.knee[0] = 0.3f + 1.2f * k;
            p.knee[1] = 0.4f + 1.5f * k;
            Both(p.shoulder, 0.4f + 1.9f * k);
            Both(p.shoulderOut, 0.15f + 0.25f * k);
            Both(p.elbow, 0.4f);
            p.lean = 0.15f + 0.25f * k;
            p.grounded = 0;  // the game carries the runner over the bar
            break;
        }
        case PoseKind::Vault: {
            // One hand pushes off the hurdle, the legs tuck up and through.
            const float k = Arc(u);
            Both(p.hip, 0.2f + 1.5f * k);
            Both(p.knee, 0.3f + 1.7f * k);
            p.shoulder[0] = 0.5f + 0.4f * k;
            p.shoulder[1] = 0.5f + 1.6f * k;
            Both(p.shoulderOut, 0.2f + 0.5f * k);
            Both(p.elbow, 0.2f);
            p.lean = 0.3f * k;
            p.grounded = 0;
            break;
        }
        case PoseKind::Hop: {
            // Skipping the turning rope: feet together and tucked under at the top of the hop, arms
            // low at the sides with the forearms out, as a skipper's wrists turn.
            const float k = Arc(u);
            Both(p.hip, 0.15f + 0.55f * k);
            Both(p.knee, 0.25f + 1.2f * k);
            Both(p.shoulder, 0.25f + 0.1f * k);
            Both(p.shoulderOut, 0.3f);
            Both(p.elbow, 1.1f);
            p.lean = 0.08f;
            p.headPitch = 0.1f;
            p.grounded = 0;
            break;
        }
        case PoseKind::Stairs: {
            // Climbing steps: knees high in turn, the body leaning into the climb, arms pumping; the
            // feet stay on what is under them, so the figure rises with the steps.
            const float c = std::sin(phase);
            p.hip[0] = 0.55f + 0.5f * c;
            p.hip[1] = 0.55f - 0.5f * c;
            p.knee[0] = 0.5f + 0.6f * std::max(c, 0.0f);
            p.knee[1] = 0.5f + 0.6f * std::max(-c, 0.0f);
            p.shoulder[0] = -0.6f * c;
            p.shoulder[1] = 0.6f * c;
            Both(p.elbow, 1.3f);
            p.lean = 0.35f;
            p.headPitch = -0.2f;
            p.rootY = -0.08f;
            break;
        }
        case PoseKind::Climb: {
            // Hand over hand up the wall, one knee high: the cycle runs over the state.
            const float c = std::sin(seconds * 2 * kPi * 1.6f);
            p.shoulder[0] = 2.55f + 0.45f * c;
            p.shoulder[1] = 2.55f - 0.45f * c;
            p.elbow[0] = 0.5f - 0.35f * c;
            p.elbow[1] = 0.5f + 0.35f * c;
            Both(p.shoulderOut, 0.2f);
            p.hip[0] = 0.9f + 0.6f * c;
            p.hip[1] = 0.9f - 0.6f * c;
            p.knee[0] = 1.3f + 0.4f * c;
            p.knee[1] = 1.3f - 0.4f * c;
            p.lean = 0.2f;
            p.headPitch = -0.35f;
            p.grounded = 0;
            break;
        }
        case PoseKind::Slide: {
            // Laid back along the ground, the lead leg straight ahead, the other folded under.
            p.bodyPitch = -1.2f;
            p.rootY = -0.66f;
            p.hip[0] = 0.3f;
            p.knee[0] = 0.05f;
            p.hip[1] = -0.05f;
            p.knee[1] = 2.7f;
            p.shoulder[0] = -0.2f;
            p.shoulder[1] = 0.9f;
            Both(p.shoulderOut, 0.35f);
            Both(p.elbow, 0.3f);
            p.lean = 0.15f;
            p.headPitch = 0.75f;
            break;
        }
        case PoseKind::Swing: {
            // Hanging from the trapeze bar, arms straight up to it, the body below it in line with the
            // ropes as they swing from behind the frame's top to ahead of it: the runner moves 5 m ahead
            // while the bar starts 3 m behind the ropes' top and 1.6 m under it, and lifts 0.9 m at
            // mid-swing. The legs trail on the back swing and lead, a little piked, on the front one.
            const float ahead = 5.0f * u - 3.0f;
            const float below = 1.6f - 3.6f * u * (1.0f - u);
            const float rope = std::atan2(ahead, below);  // > 0: the bar ahead of the ropes' top
            const float front = Smooth((u - 0.45f) / 0.45f);
            p.bodyPitch = -rope;
            Both(p.shoulder, kPi - 0.08f);
            Both(p.shoulderOut, 0.12f);
            Both(p.elbow, 0.05f);
            Both(p.hip, 0.1f + 0.45f * front);
            Both(p.knee, 0.5f - 0.4f * front);
            p.lean = 0.05f;
            p.headPitch = 0.2f;
            p.hang = 1;
            p.grounded = 0;
            break;
        }
        case PoseKind::Hang: {
            // Hanging still from the hands, legs swaying a little.
            const float c = std::sin(seconds * 3.0f) * 0.3f;
            Both(p.shoulder, 3.0f);
            Both(p.shoulderOut, 0.18f);
            Both(p.elbow, 0.08f);
            Both(p.hip, 0.2f + 0.3f * c);
            Both(p.knee, 0.3f);
            p.hang = 1;
            p.grounded = 0;
            break;
        }
        case PoseKind::Stumble: {
            // Caught out: arms flung out, upper body pitched forward.
            const float k = Smooth(seconds / 0.25f);
            const float wave = std::sin(seconds * 14.0f) * 0.3f;
            p.bodyPitch = 0.45f * k;
            p.shoulder[0] = 1.2f * k + wave;
            p.shoulder[1] = 1.4f * k - wave;
            Both(p.shoulderOut, 0.9f * k);
            p.hip[0] = 0.5f * k;
            p.hip[1] = -0.3f * k;
            Both(p.knee, 0.5f * k);
            p.rootY = -0.1f * k;
            break;
        }
        case PoseKind::Fall: {
            // Down flat on the front, arms out ahead.
            const float k = Smooth(seconds / 0.45f);
            p.bodyPitch = 1.45f * k;
            p.rootY = -0.78f * k;
            Both(p.shoulder, 2.6f * k);
            Both(p.shoulderOut, 0.4f * k);
            Both(p.elbow, 0.4f);
            p.hip[0] = -0.15f * k;
            p.hip[1] = 0.1f * k;
            Both(p.knee, 0.35f * k);
            p.headPitch = -0.5f * k;
            break;
        }
    }
    return p;
}

Vector3 HandsCentre(const RunnerFigure& figure, const FigurePose& pose) {
    const float scale = figure.height / kDesignHeight;
    const Skeleton s = Pose(pose, Size(scale, scale, scale));
    return (Vector3(s.hand[0][3]) + Vector3(s.hand[1][3])) * 0.5f;
}

void BuildFigure(const RunnerFigure& f, const FigurePose& pose, const glm::mat4& base, std::vector<FigurePart>& out) {
    const float scale = f.height / kDesignHeight;
    glm::mat4 root = base * Size(scale, scale, scale);
    if (pose.hang > 0) {
        // Hang from the anchor: move the body so its hands are where the game holds the runner.
        const Vector3 hands = HandsCentre(f, pose) / scale;
        const Vector3 anchor = f.handAnchor / scale;
        root = root * Move(0, (anchor.y - hands.y) * pose.hang, (anchor.z - hands.z) * pose.hang);
    }
    const Skeleton s = Pose(pose, root);
    auto box = [&](const glm::mat4& frame, float cy, float w, float h, float d, const Color& c, float cz = 0) {
        out.push_back({FigurePart::Box, frame * Move(0, cy, cz) * Size(w, h, d), c});
    };
    auto ball = [&](const glm::mat4& frame, float r, const Color& c) {
        out.push_back({FigurePart::Sphere, frame * Size(2 * r, 2 * r, 2 * r), c});
    };
    // Body: shorts over the hips, a shirt on the torso, the head with its hair at the back and top.
    box(s.hips, 0.02f, 0.34f, 0.2f, 0.21f, f.trousers);
    box(s.torso, kTorso * 0.5f, 0.4f, kTorso + 0.02f, 0.23f, f.shirt);
    box(s.torso, kTorso - 0.02f, 0.12f, 0.1f, 0.12f, f.skin);  // neck
    ball(s.head, 0.125f, f.skin);
    box(s.head, 0.06f, 0.25f, 0.12f, 0.25f, f.hair, -0.02f);
    box(s.head, -0.01f, 0.24f, 0.14f, 0.08f, f.hair, -0.1f);
    for (int i = 0; i < 2; ++i) {
        box(s.shoulder[i], -kUpperArm * 0.5f, 0.11f, kUpperArm + 0.04f, 0.11f, f.shirt);
        box(s.elbow[i], -kForearm * 0.5f, 0.09f, kForearm, 0.09f, f.skin);
        ball(s.hand[i], 0.055f, f.skin);
        box(s.hip[i], -kThigh * 0.5f, 0.15f, kThigh + 0.04f, 0.16f, f.trousers);
        box(s.knee[i], -kShin * 0.5f, 0.115f, kShin, 0.12f, f.trousers);
        box(s.ankle[i], -0.035f, 0.12f, 0.08f, 0.27f, f.shoes, 0.06f);
    }
}

}  // namespace engine::gfx
