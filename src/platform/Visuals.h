#pragma once
// Visual components: data only. Headless runs keep their state (a particle system knows whether it is
// playing); the desktop renderer reads them to draw.
#include "platform/GameObject.h"

#include <string>
#include <vector>

namespace engine {

enum class ShapeKind { Box = 0, Sphere = 1, Capsule = 2, Cylinder = 3, Plane = 4 };

// A primitive drawn at the object's transform, `size` in local units.
// material: "" (lit and shaded), "road" (lit, with the lane markings painted on its top), "glow" (bright
// whatever the light, and brighter on each beat), "beat" (lit, brightening on each beat).
// shadow: a soft shadow on the ground under it.
class MeshShape : public Component {
public:
    ShapeKind shape = ShapeKind::Box;
    Vector3 size{1, 1, 1};
    Vector3 center{0, 0, 0};  // where the shape's middle sits, in the object's local units
    Color color;
    bool visible = true;
    std::string material;
    bool shadow = false;
    static void DeclareFields(FieldList<MeshShape>& f) {
        f("shape", &MeshShape::shape)("size", &MeshShape::size)("center", &MeshShape::center)("color", &MeshShape::color)(
            "visible", &MeshShape::visible)("material", &MeshShape::material)("shadow", &MeshShape::shadow);
    }
};

// A person made of shapes, drawn in place of the object and posed from the animator on the same object:
// `poses` names the pose each animator state shows ("run", "jump", "vault", "hop", "climb", "slide",
// "swing", "hang", "stumble", "fall", "finish", "stand"; a state not listed runs). Poses blend over
// `blendSeconds` when the state changes. Hanging poses hold on at `handAnchor` (local units), the point
// the game hangs the runner by.
class RunnerFigure : public Component {
public:
    float height = 1.8f;
    Color skin{0.93f, 0.76f, 0.6f, 1};
    Color hair{0.2f, 0.13f, 0.09f, 1};
    Color shirt{0.23f, 0.48f, 0.84f, 1};
    Color trousers{0.15f, 0.17f, 0.27f, 1};
    Color shoes{0.95f, 0.35f, 0.25f, 1};
    Vector3 handAnchor{0, 1.3f, 0.25f};
    float blendSeconds = 0.15f;
    OrderedMap<std::string> poses;
    static void DeclareFields(FieldList<RunnerFigure>& f) {
        f("height", &RunnerFigure::height)("skin", &RunnerFigure::skin)("hair", &RunnerFigure::hair)(
            "shirt", &RunnerFigure::shirt)("trousers", &RunnerFigure::trousers)("shoes", &RunnerFigure::shoes)(
            "handAnchor", &RunnerFigure::handAnchor)("blendSeconds", &RunnerFigure::blendSeconds)("poses", &RunnerFigure::poses);
    }
};

// A burst of particles. Headless it "plays" for `duration` seconds of scaled time (forever when looping).
class ParticleSystem : public Component {
public:
    float duration = 1;
    bool playOnAwake = true;
    bool loop = false;
    int burstCount = 12;
    Color color;
    float startSize = 0.1f;
    float startSpeed = 2;

    static void DeclareFields(FieldList<ParticleSystem>& f) {
        f("duration", &ParticleSystem::duration)("playOnAwake", &ParticleSystem::playOnAwake)("loop", &ParticleSystem::loop)(
            "burstCount", &ParticleSystem::burstCount)("color", &ParticleSystem::color)("startSize", &ParticleSystem::startSize)(
            "startSpeed", &ParticleSystem::startSpeed);
        f.Method("Play", &ParticleSystem::Play).Method("Stop", &ParticleSystem::Stop).Method("Clear", &ParticleSystem::Clear);
    }

    void Play();
    void Stop();   // no new particles; the live ones fade (headless: stops at once)
    void Clear();  // removes the live particles
    bool isPlaying() const;
    // Scaled seconds since the last Play (the renderer animates the burst by it); -1 when never played.
    float age() const;
    int particleCount() const;  // burstCount while playing, 0 otherwise

    void OnEnable() override;
    void OnDisable() override;

private:
    double startedAt_ = -1;  // Time::timeAsDouble at Play
    bool playing_ = false;
};

class LineRenderer : public Component {
public:
    std::vector<Vector3> positions;
    float width = 0.05f;
    Color color;
    bool useWorldSpace = true;

    static void DeclareFields(FieldList<LineRenderer>& f) {
        f("positions", &LineRenderer::positions)("width", &LineRenderer::width)("color", &LineRenderer::color)(
            "useWorldSpace", &LineRenderer::useWorldSpace);
    }

    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int n) { positions.resize(n < 0 ? 0 : static_cast<size_t>(n), Vector3(0, 0, 0)); }
    // An index outside 0..positionCount-1 is logged and ignored.
    void SetPosition(int i, const Vector3& v);
    Vector3 GetPosition(int i) const;
};

class Camera : public Component {
public:
    float fieldOfView = 60;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    // What the picture adds to the camera's pose, and only the picture: an action camera's close-ups,
    // kicks and sway. The transform stays where the game put it, so nothing the game reads moves.
    // An offset in world units, a turn after the camera's own rotation, degrees added to the view.
    struct Shot {
        Vector3 offset{0, 0, 0};
        Quaternion turn{1, 0, 0, 0};
        float fieldOfView = 0;
    };
    Shot shot;
    // Whether a picture of the world is drawn in this run (the window's renderer says so while it is open).
    // The shot is worked out only then: a headless run has no picture to shape, and working it out was
    // over a third of a headless game.
    static bool picturesDrawn;

    static void DeclareFields(FieldList<Camera>& f) {
        f("fieldOfView", &Camera::fieldOfView)("nearClipPlane", &Camera::nearClipPlane)("farClipPlane", &Camera::farClipPlane)(
            "backgroundColor", &Camera::backgroundColor);
    }

    // The beat's light a scene with no game pulses its world by (the song list's music), 0..1; negative
    // while a game's own beat lights the world. Picture-only, like the shot.
    float beatLight = -1;

    // The first enabled camera on an active object tagged "MainCamera", or null.
    static Camera* main();

    // How the picture is drawn, in one place for the renderer and for whatever places things over it
    // (the interface's pop-ups over the world):
    // The shape the course's cameras are framed for: a portrait phone, 9:16.
    static constexpr float kFramedAspect = 720.0f / 1280.0f;
    // The vertical field of view a camera of `fieldOfViewDegrees` (framed for kFramedAspect) draws a
    // picture of `aspect` with. At that shape and wider it is the camera's own: the road fits as framed
    // and a wider window sees more of the world at the sides. Narrower, the framed width is kept (the
    // view grows taller), so the road still fits from edge to edge.
    static float FieldOfViewFor(float fieldOfViewDegrees, float aspect);
    // The pose and vertical field of view the picture is drawn from: the camera's own with its shot.
    Vector3 picturePosition() const;
    Quaternion pictureRotation() const;
    float pictureFieldOfView(float aspect) const { return FieldOfViewFor(fieldOfView + shot.fieldOfView, aspect); }
    // Where `world` falls in a picture of `aspect` from this camera: -1..1 across (right) and up; false
    // when it is not in front of the near plane.
    bool WorldToViewport(const Vector3& world, float aspect, Vector2& out) const;
};

class Light : public Component {
public:
    Vector3 direction{0.3f, -1, 0.5f};
    Color color;
    float intensity = 1;

    static void DeclareFields(FieldList<Light>& f) {
        f("direction", &Light::direction)("color", &Light::color)("intensity", &Light::intensity);
    }
};

}  // namespace engine
