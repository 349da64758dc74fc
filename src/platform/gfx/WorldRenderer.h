#pragma once
// Draws the 3D world as the game camera sees it: every visible MeshShape lit by one directional light,
// particle bursts as small camera-facing quads and line renderers as flat ribbons. Needs a current
// OpenGL 3.3 core context.
#include "platform/Math.h"
#include "platform/gfx/GlProgram.h"
#include "platform/gfx/ShapeMesh.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Camera;
class Transform;
}

namespace engine::gfx {

// Model matrix of a transform with its parents (local position, rotation, scale).
glm::mat4 LocalToWorld(const Transform& t);
// The camera's view (into OpenGL's eye space, which looks down -z) and projection for an aspect ratio.
glm::mat4 ViewMatrix(const Vector3& position, const Quaternion& rotation);
glm::mat4 ProjectionMatrix(float fieldOfViewDegrees, float aspect, float nearPlane, float farPlane);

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

    int drawnShapes() const { return drawnShapes_; }

private:
    struct Instance {
        float model[16];
        float normal[9];
        float color[4];
    };
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei count = 0;
    };
    GpuMesh Upload(const MeshData& m);
    const GpuMesh& CapsuleMesh(float radius, float height);
    void DrawParticlesAndLines(const glm::mat4& viewProj, const Vector3& camRight, const Vector3& camUp,
                               const Vector3& camPos);

    GlProgram lit_, unlit_;
    GLint uViewProj_ = -1, uLightDir_ = -1, uLightColor_ = -1,
          uCamPos_ = -1, uFogColor_ = -1, uFogRange_ = -1;
    GLint uUnlitViewProj_ = -1;
    GpuMesh shapes_[5];
    std::map<std::pair<int, int>, GpuMesh> capsules_;  // by radius and height in millimetres
    GLuint dynVao_ = 0, dynVbo_ = 0, instanceVbo_ = 0;
    std::vector<float> dynamic_;  // x y z r g b a per vertex, rebuilt each frame
    int drawnShapes_ = 0;
    bool ready_ = false;
};

}  // namespace engine::gfx
