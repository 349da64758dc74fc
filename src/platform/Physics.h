#pragma once
// Trigger volumes: colliders (box, sphere, capsule) on scene objects, the layer matrix that says which
// layers meet, and the per-frame detection that sends OnTriggerEnter / OnTriggerExit.
//
// Every collider is a trigger; nothing is pushed apart. Detection runs once per frame before Start and
// Update (FramePhase::Physics):
//  - A collider whose world shape changed since the last step is "moving". It is swept from its previous
//    shape to its current one (both boxes move linearly over the frame) against every other collider whose
//    layer meets its own, so a runner crossing a thin trigger within one long frame still touches it.
//  - A pair that starts touching fires OnTriggerEnter on both sides. A pair that was only crossed during
//    the sweep (apart again at the end of the frame) fires its enter in this step and its exit in the next.
//  - A touching pair fires OnTriggerExit once its colliders are apart (tested when either moves).
//  - Two colliders that both stay still are never re-tested.
//  - A collider that is enabled (or whose object is activated) is tested in full on its first step.
//  - A collider that is disabled, deactivated or destroyed drops its pairs without exit events (game
//    code switches off a reward's collider inside its own enter event; nothing must fire back at it).
// Events go to every enabled component of the collider's object, and of the nearest ancestor carrying a
// Rigidbody when that is another object. Each side receives the other side's collider.
//
// Shapes: world bounds are axis-aligned boxes (a rotated box is bounded by the box around it). Spheres
// and capsules are tested as spheres and capsules (against each other and against boxes); a swept sphere
// or capsule is tested at steps along its sweep within the time its bounds overlap.
#include "platform/GameObject.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Rigidbody;

struct Bounds {
    Vector3 min{0, 0, 0}, max{0, 0, 0};

    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return max - min; }
    Vector3 extents() const { return (max - min) * 0.5f; }
    bool Intersects(const Bounds& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y && min.z <= o.max.z &&
               o.min.z <= max.z;
    }
    bool Contains(const Vector3& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    void Encapsulate(const Bounds& o);
    static Bounds FromCenterSize(const Vector3& c, const Vector3& s) { return {c - s * 0.5f, c + s * 0.5f}; }
    bool operator==(const Bounds&) const = default;
};

namespace detail {
// A collider's shape in world space, as the detection tests it.
struct WorldShape {
    enum Kind : uint8_t { Box, Sphere, Capsule } kind = Box;
    Bounds box;                 // world bounds (the whole shape for Box)
    Vector3 a{0, 0, 0};         // sphere centre, or capsule segment start
    Vector3 b{0, 0, 0};         // capsule segment end (= a for a sphere)
    float radius = 0;
    bool operator==(const WorldShape&) const = default;
};
struct LocalPose {
    Vector3 p;
    Quaternion q;
    Vector3 s;
};
struct ChainLink {
    const Transform* t;
    LocalPose pose;
};
}  // namespace detail

class Collider : public Component {
public:
    bool isTrigger = true;  // kept for content; every collider behaves as a trigger
    Vector3 center{0, 0, 0};

    // World axis-aligned bounds (computed from the transform now).
    virtual Bounds bounds() const;
    // The nearest Rigidbody on this object or its ancestors, or null.
    Rigidbody* attachedRigidbody() const;

    ~Collider() override;
    void OnEnable() override;
    void OnDisable() override;

    // Shared by the shapes: BoxCollider::DeclareFields calls Collider::DeclareFields(f) first.
    template <class T>
    static void DeclareFields(FieldList<T>& f) {
        f("isTrigger", &Collider::isTrigger)("center", &Collider::center);
    }

    // The shape in world space from the current transform (a point at `center` for the bare base).
    virtual detail::WorldShape ComputeWorldShape() const;

protected:
    // Where the subclass keeps the settings its shape depends on (one block of members), so the detection
    // notices edits between frames with one comparison.
    struct SettingsBlock {
        const void* data = nullptr;
        size_t size = 0;
    };
    virtual SettingsBlock ShapeSettings() const { return {}; }

private:
    friend class Physics;
    friend struct PhysicsState;
    // Detection state, owned by Physics.
    int slot_ = -1;                           // index in the physics list, -1 when not registered
    uint32_t serial_ = 0;                     // registration number (pair keys)
    bool fresh_ = true;                       // not yet tested since it was registered
    int cachedLayer_ = 0;
    SettingsBlock settings_;                  // ShapeSettings(), taken at registration
    const Transform* tf_ = nullptr;           // its transform, taken at registration
    std::array<unsigned char, 16> cachedSettings_{};  // the settings block at the last step
    Vector3 cachedCenter_{0, 0, 0};
    std::vector<detail::ChainLink> chain_;    // the transform chain at the last step
    detail::WorldShape shape_, prevShape_;
    bool moving_ = false;                     // its shape changed in the current step
    struct Contact {
        Collider* other;
        bool crossedOnly;  // met during the sweep but apart at its end: the exit is due at the next step
    };
    std::vector<Contact> contacts_;           // colliders touching this one (both sides hold the pair)
};

class BoxCollider : public Collider {
public:
    Vector3 size{1, 1, 1};
    detail::WorldShape ComputeWorldShape() const override;
    static void DeclareFields(FieldList<BoxCollider>& f) {
        Collider::DeclareFields(f);
        f("size", &BoxCollider::size);
    }

protected:
    SettingsBlock ShapeSettings() const override { return {&size, sizeof(size)}; }
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    detail::WorldShape ComputeWorldShape() const override;
    static void DeclareFields(FieldList<SphereCollider>& f) {
        Collider::DeclareFields(f);
        f("radius", &SphereCollider::radius);
    }

protected:
    SettingsBlock ShapeSettings() const override { return {&radius, sizeof(radius)}; }
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;
    int direction = 1;  // 0 x, 1 y, 2 z (local axis)
    detail::WorldShape ComputeWorldShape() const override;
    static void DeclareFields(FieldList<CapsuleCollider>& f) {
        Collider::DeclareFields(f);
        f("radius", &CapsuleCollider::radius)("height", &CapsuleCollider::height)("direction", &CapsuleCollider::direction);
    }

protected:
    // radius, height and direction lie next to each other.
    SettingsBlock ShapeSettings() const override {
        auto gap = reinterpret_cast<const char*>(&direction) - reinterpret_cast<const char*>(&radius);
        return {&radius, gap == 2 * sizeof(float) ? 2 * sizeof(float) + sizeof(int) : sizeof(float) * 2};
    }
};

// Marker: the object that receives its child colliders' trigger events. Nothing simulates it.
class Rigidbody : public Component {
public:
    bool isKinematic = true;
    bool useGravity = false;
    static void DeclareFields(FieldList<Rigidbody>& f) {
        f("isKinematic", &Rigidbody::isKinematic)("useGravity", &Rigidbody::useGravity);
    }
};

class Physics {
public:
    static constexpr int kLayerCount = 32;

    // Whether colliders on layers a and b meet (symmetric). Every pair meets until content says otherwise.
    static void SetLayerCollision(int a, int b, bool collide);
    static bool GetLayerCollision(int a, int b);
    // -1 when no layer has that name.
    static int NameToLayer(const std::string& name);
    // "" for an unnamed or out-of-range layer.
    static std::string LayerToName(int layer);
    static void SetLayerName(int layer, const std::string& name);
    // Restores the default: no names but "Default" (0), every pair meets.
    static void ResetLayers();

    // Reads a layer file (format at the top of Physics.cpp). On any problem nothing changes; each problem
    // goes to `ctx`, naming its file and the member path.
    static bool LoadLayerSettings(const std::string& file, ReadContext& ctx);
    // Finds "Physics.json" over the resource search roots and loads it; true when there is none.
    static bool LoadDefaultLayerSettings();

    // One detection step (the frame loop calls it in FramePhase::Physics).
    static void Step();
    // Forgets every pair and registered collider (between tests; World::Reset already unregisters them).
    static void Clear();
    static size_t colliderCount();
    static size_t contactCount();

    // The exact shape test the detection uses (exposed for tests and game queries).
    static bool Overlap(const detail::WorldShape& a, const detail::WorldShape& b);
    // The colliders on `root` and below were put somewhere, not moved there: their next step tests them
    // where they stand instead of sweeping the way between (a revive placing the runner at a checkpoint
    // must not collect or hit everything on the course in between).
    static void Teleported(Transform* root);
    // Whether `mover` going from `a0` to `a1` touches `other` going from `b0` to `b1` during the frame.
    static bool SweepTouches(const detail::WorldShape& a0, const detail::WorldShape& a1, const detail::WorldShape& b0,
                             const detail::WorldShape& b1);

private:
    friend class Collider;
    static void Register(Collider* c);
    static void Unregister(Collider* c);
};

// Adds trigger detection to the engine (its layers from Physics.json, its step in the physics phase).
void AddPhysicsModule();
}  // namespace engine
