#pragma once
// The runner as a low-poly person: a pose (joint angles) for each kind of movement, blended when the
// movement changes, and the boxes and spheres of the body placed by it. Pure arithmetic: the world
// renderer feeds it the animator's state and the figure's speed each drawn frame; nothing of it runs
// without a window.
#include "platform/Math.h"

#include <string>
#include <vector>

namespace engine {
class RunnerFigure;
}

namespace engine::gfx {

enum class PoseKind { Stand, Run, Jump, Vault, Hop, Climb, Stairs, Slide, Swing, Hang, Stumble, Fall, Finish };

// "run", "jump", ... as content names them; unknown names are Run.
PoseKind PoseKindFromName(const std::string& name);

// Angles in radians. Limbs hang straight down at 0; a positive hip or shoulder swings the limb forward,
// a positive knee folds the shin back, a positive elbow folds the forearm forward. Index 0 is the left.
struct FigurePose {
    float rootY = 0;       // hips above or below their standing height (m)
    float bodyPitch = 0;   // the whole body about the hips: > 0 tips forward, < 0 lies back
    float lean = 0;        // the torso about the waist
    float headPitch = 0;
    float hip[2] = {0, 0}, knee[2] = {0, 0};
    float shoulder[2] = {0, 0}, shoulderOut[2] = {0, 0}, elbow[2] = {0, 0};
    float hang = 0;        // 1: the body hangs from its hands at the figure's hand anchor
    float grounded = 1;    // 1: the feet (or back) are on the road, wherever the game holds the runner
};

FigurePose Blend(const FigurePose& a, const FigurePose& b, float k);

// The pose of a movement. `seconds` and `normalized` are the time in the animator state; `runPhase` is
// the run cycle's angle (the renderer advances it with the speed, so the stride follows the runner);
// `speed` in metres per second.
FigurePose PoseAt(PoseKind kind, float seconds, float normalized, float runPhase, float speed);

// Run cycles per second at a speed: quicker and longer strides as the runner speeds up.
float RunCadence(float speed);

struct FigurePart {
    enum Shape { Box = 0, Sphere = 1 } shape = Box;
    glm::mat4 model{1.0f};  // unit shape (1 x 1 x 1 about the origin) to world
    Color color;
};

// The parts of a figure in this pose, placed under `base` (the figure's object in the world).
void BuildFigure(const RunnerFigure& figure, const FigurePose& pose, const glm::mat4& base, std::vector<FigurePart>& out);

// Where the middle of the two hands is, in the figure's own units, before any hang offset.
Vector3 HandsCentre(const RunnerFigure& figure, const FigurePose& pose);

}  // namespace engine::gfx
