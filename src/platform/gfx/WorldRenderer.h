#pragma once
// Draws the 3D world as the game camera sees it: a gradient sky with a sun, every visible MeshShape and
// runner figure lit by one directional light and a sky-tinted ambient, fogged towards the horizon,
// soft blob shadows on the road under what casts one, particle bursts as small glowing quads and line
// renderers as flat ribbons. Music cues (the beat) are handed in each frame by the front-end. Needs a
// current OpenGL 3.3 core context.
#include "platform/Math.h"
#include "platform/Visuals.h"
#include "platform/gfx/GlProgram.h"
#include "platform/gfx/FigurePose.h"
#include "platform/gfx/ShapeMesh.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Animator;
class Camera;
class Light;
class LineRenderer;
class MeshShape;
class ParticleSystem;
class RunnerFigure;
class Transform;
}

namespace engine::gfx {

// Model matrix of a transform with its parents (local position, rotation, scale).
glm::mat4 LocalToWorld(const Transform& t);
// The camera's view (into OpenGL's eye space, which looks down -z) and projection for an aspect ratio.
glm::mat4 ViewMatrix(const Vector3& position, const Quaternion& rotation);
glm::mat4 ProjectionMatrix(float fieldOfViewDegrees, float aspect, float nearPlane, float farPlane);
// The shape the course's cameras are framed for and the field of view drawn at a picture's shape: the
// camera's own rule (engine::Camera::FieldOfViewFor), which the interface places things over the world by.
inline constexpr float kFramedAspect = Camera::kFramedAspect;
float FieldOfViewFor(float fieldOfViewDegrees, float aspect);

// Where a skipping rope's turn stands (0..1: 0 over the top, 0.5 under the feet), so it turns on without
// a jump: steadily, one turn in kSeconds, and once over its "Turn" state, under the feet half-way through
// it. Where the steady turning stood when the state began is made up over the state's first half.
struct RopeTurn {
    static constexpr float kSeconds = 0.8f;
    float phase = 0, offset = 0;
    double lastTime = 0;
    int lastFrame = 0;  // the renderer's frame that last drew the rope
    bool seen = false, inTurn = false;
    // The turn drawn at `now` (seconds), in the "Turn" state at `normalizedTime` of it or not in it.
    float Advance(bool turnState, float normalizedTime, double now);
};

// What the game tells the picture each frame.
struct WorldCues {
    float beat = 0;         // the beat's light: 1 on a strong beat (less on the others), falling until the next
    bool finished = false;  // the level was won: the runner celebrates
};

class WorldRenderer {
public:
    WorldRenderer() = default;
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    bool Init(std::string& error);
    // Clears the viewport (already set with glViewport) to the camera's background and draws the
    // world. Without a camera it only clears, to `fallback`.
    void Draw(int viewportWidth, int viewportHeight, const Color& fallback);

    void SetCues(const WorldCues& cues) { cues_ = cues; }
    int drawnShapes() const { return drawnShapes_; }

private:
    struct Instance {
        float model[16];
        float normal[9];
        float color[4];
        float params[4];  // material, fog per pixel (1) or per vertex (0), 0, 0
    };

    // What a figure showed last frame, to blend into its next pose and keep its stride continuous.
    struct FigureState {
        Vector3 lastPosition{0, 0, 0};
        bool seen = false;
        float speed = 0;
        float phase = 0;
        std::string state;
        FigurePose from, shown;
        float blend = 1;
        int lastFrame = 0;
    };
    struct ShadowCaster {
        Vector3 position;   // bottom centre in the world
        float halfX, halfZ;
    };
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei count = 0;
        bool closed = false;  // a solid's surface: faces turned away from the eye need not be drawn
    };
    // Instances drawn together: one mesh, fog per vertex (0) or per pixel (1).
    using InstanceLists = std::map<std::pair<const GpuMesh*, int>, std::vector<Instance>>;
    static Instance MakeInstance(const glm::mat4& model, const Color& c, float material);
    GpuMesh Upload(MeshData m, bool closed);
    const GpuMesh& CapsuleMesh(float radius, float height);
    void DrawSky(const glm::mat4& viewProj, const Vector3& camPos, const Color& horizon, float nearPlane, float farPlane);
    void PoseFigures(InstanceLists& figureParts, std::vector<ShadowCaster>& casters);
    // `seen(centre, radius)`: whether a sphere is in the picture (inside the frustum, short of the fog's end).
    void AddShadows(const std::vector<ShadowCaster>& casters, const std::function<bool(const Vector3&, float)>& seen);
    void AddSpeedMarks(const Vector3& camPos, const Vector3& right, const Vector3& up);
    void TurnRope(std::vector<Vector3>& points, const Animator& animator, int id);
    void GatherScene();
    void DrawParticlesAndLines(const glm::mat4& viewProj, const Vector3& camRight, const Vector3& camUp,
                               const Vector3& camPos);

    // A lit program and where its uniforms are.
    struct LitProgram {
        GlProgram program;
        GLint viewProj = -1, lightDir = -1, lightColor = -1, camPos = -1, fogColor = -1, fogRange = -1, ambient = -1, beat = -1;
        void Find();
    };
    // What every lit program is told each frame.
    struct LitFrame {
        glm::mat4 viewProj{1.0f};
        Vector3 lightDir{0, -1, 0}, lightColor{1, 1, 1}, camPos{0, 0, 0}, fogColor{1, 1, 1}, ambient{0.5f, 0.5f, 0.5f};
        float fogNear = 22, fogFar = 130, beat = 0;
    };
    static constexpr int kRoadStyles = 4;  // city street, park path, forest trail, temple stone
    void UseLit(const LitProgram& p) const;

    // Indexed by fog per vertex (0) or per pixel (1); the road's by its look, then the same.
    LitProgram lit_[2], roads_[kRoadStyles][2];
    LitFrame litFrame_;
    GlProgram unlit_, sky_;
    GLint uSkyInv_ = -1, uSkyCam_ = -1, uSkyRect_ = -1, uSkySun_ = -1;
    std::vector<float> skyVertices_;  // the sky's grid, x y z r g b a per vertex
    GLuint skyVao_ = 0;
    WorldCues cues_;
    std::map<int, FigureState> figures_;  // by the figure's object
    std::map<int, RopeTurn> ropes_;  // by the rope's object
    std::vector<FigurePart> parts_;
    struct Receiver {
        float x0, x1, z0, z1, top;
    };
    std::vector<Receiver> receivers_;  // tops of road and ground this frame, for shadows
    std::vector<Receiver> covers_;     // tops of opaque road and ground drawn this frame, a little inset
    bool haveRunner_ = false;
    Vector3 runner_{0, 0, 0};          // where the first figure stands, for the rewards it passes
    Vector3 runnerFeet_{0, 0, 0};      // where it is drawn standing, for its dust
    float runnerSpeed_ = 0;            // how fast it runs (m/s), for the speed marks
    float runnerGrounded_ = 1;         // its feet are on the road (no dust in the air)
    int roadStyle_ = 0;                // this frame's road look, which the dust is coloured against
    int frame_ = 0;
    // What the frame draws, gathered in one walk over the world's active objects (in their order).
    struct SceneParts {
        std::vector<MeshShape*> shapes;
        std::vector<RunnerFigure*> figures;
        std::vector<ParticleSystem*> particles;
        std::vector<LineRenderer*> lines;
        std::vector<Light*> lights;
    } scene_;
    GLint uUnlitViewProj_ = -1;
    GpuMesh shapes_[5];
    std::map<std::pair<int, int>, GpuMesh> capsules_;  // by radius and height in millimetres
    GLuint dynVao_ = 0, dynVbo_ = 0, instanceVbo_ = 0;
    std::vector<float> dynamic_;  // x y z r g b a per vertex, rebuilt each frame
    size_t shadowFloats_ = 0;     // the shadows come first in it, then the glowing particles, then lines
    size_t particleFloats_ = 0;
    int drawnShapes_ = 0;
    bool ready_ = false;
};

}  // namespace engine::gfx
