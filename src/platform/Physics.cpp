// Trigger detection and the layer matrix.
//
// Layer file (assets/Physics.json, found over the resource search roots at start-up):
//   {
//     "layers": {"Default": 0, "UI": 5, "Player": 8, "Reward": 9, "MissTrigger": 10},
//     "meets":  {"MissTrigger": ["Reward"]},
//     "ignore": [["Player", "UI"]]
//   }
// "layers" names the layers (numbers 0..31; a name or a number used twice is an error). Every pair of
// layers meets unless the file says otherwise. "meets" gives, for a layer, the only layers it meets (the
// lists are read together, so "A": ["B"] and "B": ["A", "C"] make A meet B only and B meet A and C).
// "ignore" lists pairs of layers that do not meet, applied after "meets". Layers are written by name or by
// number. Every member is optional; an unknown layer name is an error naming the member.
#include "platform/Physics.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

struct PendingPair {
    Collider* a;
    Collider* b;
};

struct Event {
    bool enter;
    Ref<Collider> a, b;
};

struct LayerSettings {
    uint32_t meets[Physics::kLayerCount];
    std::string names[Physics::kLayerCount];
    LayerSettings() { Reset(); }
    void Reset() {
        for (auto& m : meets) m = 0xFFFFFFFFu;
        for (auto& n : names) n.clear();
        names[0] = "Default";
    }
};

}  // namespace

struct PhysicsState {
    std::vector<Collider*> list;  // registration order; null holes until the next compaction
    bool holes = false;
    uint32_t nextSerial = 1;
    LayerSettings layers;
    bool matrixChanged = false;  // every collider is re-tested at the next step
    size_t contactPairs = 0;
    std::vector<PendingPair> pending;
    std::vector<Event> events;
    std::vector<Collider*> movers;
    std::vector<Collider*> left;  // pairs the current mover has just left
    std::vector<Ref<Component>> receivers;
    bool stepping = false;

    static PhysicsState& Get() {
        static PhysicsState* s = new PhysicsState();  // outlives every collider, even at exit
        return *s;
    }

    static bool Meets(int a, int b) {
        auto& L = Get().layers;
        if (a < 0 || a >= Physics::kLayerCount || b < 0 || b >= Physics::kLayerCount) return true;
        return (L.meets[a] >> b) & 1u;
    }

    static Collider::Contact* FindContact(Collider* a, Collider* b) {
        for (auto& c : a->contacts_)
            if (c.other == b) return &c;
        return nullptr;
    }
    // Events are kept with the earlier registered collider first: that side hears first.
    void PushEvent(bool enter, Collider* a, Collider* b) {
        if (b->serial_ < a->serial_) std::swap(a, b);
        events.push_back({enter, Ref<Collider>(a), Ref<Collider>(b)});
    }
    void AddContact(Collider* a, Collider* b, bool crossedOnly) {
        a->contacts_.push_back({b, crossedOnly});
        b->contacts_.push_back({a, crossedOnly});
        ++contactPairs;
        if (crossedOnly) pending.push_back({a, b});
    }
    void RemoveContact(Collider* a, Collider* b) {
        auto drop = [](Collider* from, Collider* what) {
            auto& v = from->contacts_;
            for (size_t i = 0; i < v.size(); ++i)
                if (v[i].other == what) {
                    v.erase(v.begin() + static_cast<long>(i));
                    return true;
                }
            return false;
        };
        bool had = drop(a, b);
        drop(b, a);
        if (had && contactPairs) --contactPairs;
    }

    // Brings the cached shape up to date; true when the collider moved (or is new) this step.
    static bool Refresh(Collider* c);
    void TestMover(Collider* m);
    void Dispatch();
    void Deliver(Collider* self, Collider* other, bool enter);
    void Compact() {
        if (!holes) return;
        size_t w = 0;
        for (Collider* c : list)
            if (c) {
                c->slot_ = static_cast<int>(w);
                list[w++] = c;
            }
        list.resize(w);
        holes = false;
    }
};

// ---- bounds and shapes -----------------------------------------------------------------------------------

void Bounds::Encapsulate(const Bounds& o) {
    min = glm::min(min, o.min);
    max = glm::max(max, o.max);
}

namespace {

struct Pose {
    Vector3 p;
    Quaternion q;
    Vector3 s;
};

Pose WorldPose(const Transform* t, const Vector3& localPoint) {
    Pose r{t->TransformPoint(localPoint), t->rotation(), t->lossyScale()};
    return r;
}

Vector3 AbsRotate(const Quaternion& q, const Vector3& h) {
    glm::mat3 m = glm::mat3_cast(q);
    Vector3 out(0, 0, 0);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) out[row] += std::fabs(m[col][row]) * h[col];
    return out;
}

float MaxAbs(const Vector3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

float PointBoxDist2(const Vector3& p, const Bounds& b) {
    Vector3 c = glm::clamp(p, b.min, b.max);
    Vector3 d = p - c;
    return glm::dot(d, d);
}

// Squared distance between segments p1-q1 and p2-q2 (closest points by clamped parameters).
float SegmentSegmentDist2(const Vector3& p1, const Vector3& q1, const Vector3& p2, const Vector3& q2) {
    const float eps = 1e-12f;
    Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    float s = 0, t = 0;
    if (a <= eps && e <= eps) return glm::dot(r, r);
    if (a <= eps) {
        t = Clamp01(f / e);
    } else {
        float c = glm::dot(d1, r);
        if (e <= eps) {
            s = Clamp01(-c / a);
        } else {
            float b = glm::dot(d1, d2);
            float denom = a * e - b * b;
            s = denom > eps ? Clamp01((b * f - c * e) / denom) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = Clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = Clamp01((b - c) / a);
            }
        }
    }
    Vector3 c1 = p1 + d1 * s, c2 = p2 + d2 * t;
    Vector3 d = c1 - c2;
    return glm::dot(d, d);
}

// Squared distance between a segment and a box: convex along the segment, so a ternary search finds it.
float SegmentBoxDist2(const Vector3& a, const Vector3& b, const Bounds& box) {
    if (a == b) return PointBoxDist2(a, box);
    float lo = 0, hi = 1;
    for (int i = 0; i < 40 && hi - lo > 1e-5f; ++i) {
        float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (PointBoxDist2(a + (b - a) * m1, box) <= PointBoxDist2(a + (b - a) * m2, box)) hi = m2;
        else lo = m1;
    }
    return PointBoxDist2(a + (b - a) * ((lo + hi) * 0.5f), box);
}

detail::WorldShape LerpShape(const detail::WorldShape& s0, const detail::WorldShape& s1, float t) {
    detail::WorldShape s = s1;
    s.box.min = LerpUnclamped(s0.box.min, s1.box.min, t);
    s.box.max = LerpUnclamped(s0.box.max, s1.box.max, t);
    s.a = LerpUnclamped(s0.a, s1.a, t);
    s.b = LerpUnclamped(s0.b, s1.b, t);
    s.radius = s0.radius + (s1.radius - s0.radius) * t;
    return s;
}

// The time interval in [0, 1] during which two linearly moving boxes overlap; false when never.
bool BoxSweepInterval(const Bounds& a0, const Bounds& a1, const Bounds& b0, const Bounds& b1, float& t0, float& t1) {
    t0 = 0;
    t1 = 1;
    auto clip = [&](float c, float d) {  // c + t d <= 0
        if (d == 0) return c <= 0;
        float r = -c / d;
        if (d > 0) t1 = std::min(t1, r);
        else t0 = std::max(t0, r);
        return t0 <= t1;
    };
    for (int i = 0; i < 3; ++i) {
        // A.min(t) <= B.max(t)
        if (!clip(a0.min[i] - b0.max[i], (a1.min[i] - a0.min[i]) - (b1.max[i] - b0.max[i]))) return false;
        // B.min(t) <= A.max(t)
        if (!clip(b0.min[i] - a0.max[i], (b1.min[i] - b0.min[i]) - (a1.max[i] - a0.max[i]))) return false;
    }
    return t0 <= t1;
}

}  // namespace

detail::WorldShape Collider::ComputeWorldShape() const {
    detail::WorldShape s;
    Vector3 p = transform()->TransformPoint(center);
    s.kind = detail::WorldShape::Box;
    s.a = s.b = p;
    s.box = {p, p};
    return s;
}

detail::WorldShape BoxCollider::ComputeWorldShape() const {
    Pose w = WorldPose(transform(), center);
    Vector3 h = glm::abs(size * w.s) * 0.5f;
    Vector3 e = AbsRotate(w.q, h);
    detail::WorldShape s;
    s.kind = detail::WorldShape::Box;
    s.a = s.b = w.p;
    s.box = {w.p - e, w.p + e};
    return s;
}

detail::WorldShape SphereCollider::ComputeWorldShape() const {
    Pose w = WorldPose(transform(), center);
    detail::WorldShape s;
    s.kind = detail::WorldShape::Sphere;
    s.radius = std::fabs(radius) * MaxAbs(w.s);
    s.a = s.b = w.p;
    Vector3 r(s.radius);
    s.box = {w.p - r, w.p + r};
    return s;
}

detail::WorldShape CapsuleCollider::ComputeWorldShape() const {
    Pose w = WorldPose(transform(), center);
    int axis = (direction >= 0 && direction <= 2) ? direction : 1;
    Vector3 absS = glm::abs(w.s);
    float along = absS[axis];
    float across = 0;
    for (int i = 0; i < 3; ++i)
        if (i != axis) across = std::max(across, absS[i]);
    detail::WorldShape s;
    s.kind = detail::WorldShape::Capsule;
    s.radius = std::fabs(radius) * across;
    float half = std::max(0.0f, std::fabs(height) * along * 0.5f - s.radius);
    Vector3 localAxis(0, 0, 0);
    localAxis[axis] = 1;
    Vector3 d = w.q * localAxis * half;
    s.a = w.p - d;
    s.b = w.p + d;
    Vector3 r(s.radius);
    s.box = {glm::min(s.a, s.b) - r, glm::max(s.a, s.b) + r};
    return s;
}

Bounds Collider::bounds() const { return ComputeWorldShape().box; }

Rigidbody* Collider::attachedRigidbody() const { return gameObject() ? gameObject()->GetComponentInParent<Rigidbody>() : nullptr; }

Collider::~Collider() {
    if (slot_ >= 0) Physics::Unregister(this);
}

void Collider::OnEnable() { Physics::Register(this); }
void Collider::OnDisable() { Physics::Unregister(this); }

// ---- the exact tests -------------------------------------------------------------------------------------

bool Physics::Overlap(const detail::WorldShape& a, const detail::WorldShape& b) {
    using K = detail::WorldShape;
    if (!a.box.Intersects(b.box)) return false;
    if (a.kind == K::Box && b.kind == K::Box) return true;
    if (a.kind == K::Box) return SegmentBoxDist2(b.a, b.b, a.box) <= b.radius * b.radius;
    if (b.kind == K::Box) return SegmentBoxDist2(a.a, a.b, b.box) <= a.radius * a.radius;
    float r = a.radius + b.radius;
    return SegmentSegmentDist2(a.a, a.b, b.a, b.b) <= r * r;
}

bool Physics::SweepTouches(const detail::WorldShape& a0, const detail::WorldShape& a1, const detail::WorldShape& b0,
                           const detail::WorldShape& b1) {
    float t0, t1;
    if (!BoxSweepInterval(a0.box, a1.box, b0.box, b1.box, t0, t1)) return false;
    using K = detail::WorldShape;
    if (a1.kind == K::Box && b1.kind == K::Box) return true;
    // A rounded shape: test the exact shapes along the part of the sweep where the bounds overlap, at steps
    // no longer than half the smallest radius involved (the overlap region of a rounded shape is at least a
    // diameter thick, so no crossing falls between two steps).
    Vector3 relStart = (a0.a - b0.a), relEnd = (a1.a - b1.a);
    float travel = glm::length(relEnd - relStart) * (t1 - t0);
    float minR = 1e30f;
    if (a1.kind != K::Box) minR = std::min(minR, std::max(a1.radius, 1e-4f));
    if (b1.kind != K::Box) minR = std::min(minR, std::max(b1.radius, 1e-4f));
    int steps = static_cast<int>(std::ceil(travel / (0.5f * minR)));
    steps = std::clamp(steps, 1, 256);
    for (int i = 0; i <= steps; ++i) {
        float t = t0 + (t1 - t0) * float(i) / float(steps);
        if (Overlap(LerpShape(a0, a1, t), LerpShape(b0, b1, t))) return true;
    }
    return false;
}

// ---- registration ----------------------------------------------------------------------------------------

void Physics::Register(Collider* c) {
    auto& S = PhysicsState::Get();
    if (c->slot_ >= 0) return;
    if (c->gameObject() && c->gameObject()->isPrototype()) return;
    c->slot_ = static_cast<int>(S.list.size());
    c->serial_ = S.nextSerial++;
    c->fresh_ = true;
    c->moving_ = false;
    c->chain_.clear();
    c->contacts_.clear();
    c->settings_ = c->ShapeSettings();
    c->tf_ = c->transform();
    if (c->settings_.size > c->cachedSettings_.size()) c->settings_.size = 0;  // too big to watch: never expected
    S.list.push_back(c);
}

void Physics::Unregister(Collider* c) {
    auto& S = PhysicsState::Get();
    if (c->slot_ < 0) return;
    // Pairs are dropped without exit events (see Physics.h).
    while (!c->contacts_.empty()) S.RemoveContact(c, c->contacts_.back().other);
    std::erase_if(S.pending, [c](const PendingPair& p) { return p.a == c || p.b == c; });
    std::erase(S.movers, c);
    if (static_cast<size_t>(c->slot_) < S.list.size() && S.list[static_cast<size_t>(c->slot_)] == c)
        S.list[static_cast<size_t>(c->slot_)] = nullptr;
    S.holes = true;
    c->slot_ = -1;
}

void Physics::Clear() {
    auto& S = PhysicsState::Get();
    for (Collider* c : S.list)
        if (c) {
            c->contacts_.clear();
            c->slot_ = -1;
        }
    S.list.clear();
    S.pending.clear();
    S.events.clear();
    S.movers.clear();
    S.contactPairs = 0;
    S.holes = false;
}

size_t Physics::colliderCount() {
    auto& S = PhysicsState::Get();
    size_t n = 0;
    for (Collider* c : S.list) n += c != nullptr;
    return n;
}

size_t Physics::contactCount() { return PhysicsState::Get().contactPairs; }

// ---- the step ----------------------------------------------------------------------------------------------

namespace {
detail::LocalPose PoseOf(const Transform* x) { return {x->localPosition(), x->localRotation(), x->localScale()}; }
// Bit-exact comparison, straight from the transform's values (no temporary: cheaper than memcmp here).
inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
bool SamePose(const detail::LocalPose& a, const Transform* x) {
    const Vector3 p = x->localPosition(), s = x->localScale();
    const Quaternion q = x->localRotation();
    uint32_t d = (Bits(a.p.x) ^ Bits(p.x)) | (Bits(a.p.y) ^ Bits(p.y)) | (Bits(a.p.z) ^ Bits(p.z));
    d |= (Bits(a.q.w) ^ Bits(q.w)) | (Bits(a.q.x) ^ Bits(q.x)) | (Bits(a.q.y) ^ Bits(q.y)) | (Bits(a.q.z) ^ Bits(q.z));
    d |= (Bits(a.s.x) ^ Bits(s.x)) | (Bits(a.s.y) ^ Bits(s.y)) | (Bits(a.s.z) ^ Bits(s.z));
    return d == 0;
}
}  // namespace

bool PhysicsState::Refresh(Collider* c) {
    const Transform* t = c->tf_;
    bool changed = c->fresh_;
    if (!changed) {
        // The transform chain, compared link by link (far cheaper than composing world matrices every frame).
        size_t i = 0;
        const size_t n = c->chain_.size();
        for (const Transform* x = t; x; x = x->parent(), ++i) {
            if (i >= n || c->chain_[i].t != x || !SamePose(c->chain_[i].pose, x)) {
                changed = true;
                break;
            }
        }
        if (i != n) changed = true;
        if (!changed && (c->cachedCenter_ != c->center ||
                         (c->settings_.size && std::memcmp(c->settings_.data, c->cachedSettings_.data(), c->settings_.size) != 0)))
            changed = true;
    }
    int layer = c->gameObject()->layer;
    bool layerChanged = layer != c->cachedLayer_;
    if (!changed && !layerChanged) return false;

    if (changed) {
        c->chain_.clear();
        for (const Transform* x = t; x; x = x->parent()) c->chain_.push_back({x, PoseOf(x)});
        c->cachedCenter_ = c->center;
        if (c->settings_.size) std::memcpy(c->cachedSettings_.data(), c->settings_.data, c->settings_.size);
    }
    c->cachedLayer_ = layer;
    detail::WorldShape now = changed ? c->ComputeWorldShape() : c->shape_;
    if (c->fresh_) {
        c->fresh_ = false;
        c->prevShape_ = c->shape_ = now;
        return true;
    }
    if (now == c->shape_ && !layerChanged) return false;  // e.g. a sphere turning about its centre
    c->prevShape_ = c->shape_;
    c->shape_ = now;
    return true;
}

void PhysicsState::TestMover(Collider* m) {
    // Pairs it was in: still touching at the end of the step? Those it left are not entered again by the
    // sweep below (which starts where they touched).
    left.clear();
    for (size_t k = 0; k < m->contacts_.size();) {
        auto ct = m->contacts_[k];
        Collider* o = ct.other;
        if (!ct.crossedOnly && (!Meets(m->cachedLayer_, o->cachedLayer_) || !Physics::Overlap(m->shape_, o->shape_))) {
            RemoveContact(m, o);
            PushEvent(false, m, o);
            left.push_back(o);
            continue;
        }
        ++k;
    }
    Bounds reach = m->prevShape_.box;  // everything the sweep can touch lies in here
    reach.Encapsulate(m->shape_.box);
    for (Collider* o : list) {
        if (o == m) continue;
        if (!o->moving_ && !reach.Intersects(o->shape_.box)) continue;
        // Two movers: the one registered first tests the pair, with both sweeps.
        if (o->moving_ && o->slot_ < m->slot_) continue;
        if (!Meets(m->cachedLayer_, o->cachedLayer_)) continue;
        const detail::WorldShape& o0 = o->moving_ ? o->prevShape_ : o->shape_;
        if (!Physics::SweepTouches(m->prevShape_, m->shape_, o0, o->shape_)) continue;
        if (FindContact(m, o)) continue;
        if (!left.empty() && std::find(left.begin(), left.end(), o) != left.end()) continue;
        bool touching = Physics::Overlap(m->shape_, o->shape_);
        AddContact(m, o, !touching);
        PushEvent(true, m, o);
    }
}

void PhysicsState::Deliver(Collider* self, Collider* other, bool enter) {
    GameObject* go = self->gameObject();
    receivers.clear();
    // Straight from the objects' own lists: a trigger event costs no allocation once the buffers have grown.
    for (const auto& c : go->components())
        if (!c->destroyPending()) receivers.emplace_back(c.get());
    if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != go)
        for (const auto& c : rb->gameObject()->components())
            if (!c->destroyPending()) receivers.emplace_back(c.get());
    // A handler may add components or deliver more; work on our own copy.
    std::vector<Ref<Component>> list;
    list.swap(receivers);
    for (auto& r : list) {
        Component* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        try {
            if (enter) c->OnTriggerEnter(*other);
            else c->OnTriggerExit(*other);
        } catch (const std::exception& e) {
            std::string type = c->typeInfo() ? c->typeInfo()->name : "Component";
            Debug::LogException(type + (enter ? ".OnTriggerEnter" : ".OnTriggerExit") + " on " + c->gameObject()->name +
                                ": " + e.what());
        }
    }
    list.clear();
    if (receivers.empty()) receivers.swap(list);
}

void PhysicsState::Dispatch() {
    std::vector<Event> batch;
    batch.swap(events);
    for (auto& e : batch) {
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        if (!a || !b) continue;
        Deliver(a, b, e.enter);
        if ((a = e.a.get()) && (b = e.b.get())) Deliver(b, a, e.enter);
    }
    batch.clear();
    if (events.empty()) events.swap(batch);
}

void Physics::Step() {
    auto& S = PhysicsState::Get();
    if (S.stepping) return;
    S.stepping = true;
    S.Compact();
    S.movers.clear();
    bool all = S.matrixChanged;
    S.matrixChanged = false;
    for (Collider* c : S.list) {
        bool moved = PhysicsState::Refresh(c);
        if (!moved && all) {
            c->prevShape_ = c->shape_;
            moved = true;
        }
        if (!moved) {
            // Still: its previous shape is where it stands (a later sweep starts here).
            c->moving_ = false;
            continue;
        }
        c->moving_ = true;
        S.movers.push_back(c);
    }
    // Pairs crossed during the last step's sweep: their exit is due now unless they touch again.
    if (!S.pending.empty()) {
        std::vector<PendingPair> due;
        due.swap(S.pending);
        for (auto& p : due) {
            auto* ca = PhysicsState::FindContact(p.a, p.b);
            if (!ca || !ca->crossedOnly) continue;
            if (PhysicsState::Meets(p.a->cachedLayer_, p.b->cachedLayer_) && Overlap(p.a->shape_, p.b->shape_)) {
                ca->crossedOnly = false;
                if (auto* cb = PhysicsState::FindContact(p.b, p.a)) cb->crossedOnly = false;
                continue;
            }
            S.RemoveContact(p.a, p.b);
            S.PushEvent(false, p.a, p.b);
        }
        // Hand the buffer back so the next frame's pairs reuse it instead of allocating anew.
        due.clear();
        if (S.pending.empty()) S.pending.swap(due);
    }
    for (Collider* m : S.movers) S.TestMover(m);
    for (Collider* m : S.movers) m->moving_ = false;
    S.movers.clear();
    S.stepping = false;
    if (!S.events.empty()) S.Dispatch();
}

// ---- layers ------------------------------------------------------------------------------------------------

void Physics::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Debug::LogWarning("Physics.SetLayerCollision: layer out of range (" + std::to_string(a) + ", " + std::to_string(b) + ")");
        return;
    }
    auto& L = PhysicsState::Get().layers;
    if (collide) {
        L.meets[a] |= 1u << b;
        L.meets[b] |= 1u << a;
    } else {
        L.meets[a] &= ~(1u << b);
        L.meets[b] &= ~(1u << a);
    }
    PhysicsState::Get().matrixChanged = true;
}

bool Physics::GetLayerCollision(int a, int b) { return PhysicsState::Meets(a, b); }

int Physics::NameToLayer(const std::string& name) {
    if (name.empty()) return -1;
    auto& L = PhysicsState::Get().layers;
    for (int i = 0; i < kLayerCount; ++i)
        if (L.names[i] == name) return i;
    return -1;
}

std::string Physics::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return "";
    return PhysicsState::Get().layers.names[layer];
}

void Physics::SetLayerName(int layer, const std::string& name) {
    if (layer < 0 || layer >= kLayerCount) return;
    PhysicsState::Get().layers.names[layer] = name;
}

void Physics::ResetLayers() {
    PhysicsState::Get().layers.Reset();
    PhysicsState::Get().matrixChanged = true;
}

namespace {

// A layer as the file names one: by its name or by its number.
struct LayerRef {
    std::string name;
    long long number = -1;  // when no name is given
};

}  // namespace

template <>
struct FieldTraits<LayerRef> {
    static void Read(const Json& j, LayerRef& v, ReadContext& ctx) {
        if (j.is_number_integer()) v = {{}, j.get<long long>()};
        else if (j.is_string()) v = {j.get<std::string>(), -1};
        else ctx.Error("expected a layer name or number 0..31, found " + JsonTypeName(j));
    }
    static Json Write(const LayerRef& v) { return v.name.empty() ? Json(v.number) : Json(v.name); }
    static void Clone(LayerRef& d, const LayerRef& s, CloneContext&) { d = s; }
};

namespace {

// The layer file as written (the format is at the top of this file); what the members mean together is
// checked afterwards, by CheckLayerFile.
struct LayerFileRecord {
    OrderedMap<LayerRef> layers;                // name -> number
    OrderedMap<std::vector<LayerRef>> meets;    // layer -> the only layers it meets
    std::vector<std::vector<LayerRef>> ignore;  // pairs that do not meet
    static void DeclareFields(FieldList<LayerFileRecord>& f) {
        f("layers", &LayerFileRecord::layers)("meets", &LayerFileRecord::meets)("ignore", &LayerFileRecord::ignore);
    }
};

std::string OutsideLayers(long long n) { return "layer number " + std::to_string(n) + " is outside 0..31"; }

// The check after reading, building the matrix: numbers within 0..31, each number and name given once,
// "Default" on layer 0, every layer that "meets" and "ignore" name exists, each ignored entry a pair.
class LayerFileCheck {
public:
    LayerFileCheck(ReadContext& ctx, LayerSettings& out) : ctx_(ctx), next_(out) {}

    void Run(const LayerFileRecord& rec) {
        for (auto& n : next_.names) n.clear();
        {
            ReadContext::Scope s(ctx_, "layers");
            for (const auto& [name, ref] : rec.layers) {
                ReadContext::Scope sl(ctx_, name);
                Name(name, ref);
            }
        }
        if (next_.names[0].empty()) {
            for (const auto& n : next_.names)
                if (n == "Default") {
                    ReadContext::Scope s(ctx_, "layers"), sd(ctx_, "Default");
                    ctx_.Error("\"Default\" must be layer 0");
                }
            next_.names[0] = "Default";
        }
        Meets(rec.meets);
        ReadContext::Scope s(ctx_, "ignore");
        for (size_t k = 0; k < rec.ignore.size(); ++k) {
            ReadContext::Scope sk(ctx_, "[" + std::to_string(k) + "]");
            const auto& pair = rec.ignore[k];
            if (pair.size() != 2) {
                ctx_.Error("expected a pair of layers [a, b], found " + std::to_string(pair.size()) + " of them");
                continue;
            }
            const int a = Layer(pair[0], "[0]"), b = Layer(pair[1], "[1]");
            if (a < 0 || b < 0) continue;
            next_.meets[a] &= ~(1u << b);
            next_.meets[b] &= ~(1u << a);
        }
    }

private:
    void Name(const std::string& name, const LayerRef& ref) {
        if (!ref.name.empty()) return ctx_.Error("expected a layer number 0..31, found a text");
        if (ref.number < 0 || ref.number >= Physics::kLayerCount) return ctx_.Error(OutsideLayers(ref.number));
        if (name.empty()) return ctx_.Error("a layer needs a name");
        std::string& slot = next_.names[ref.number];
        if (!slot.empty()) return ctx_.Error("layer " + std::to_string(ref.number) + " is already named \"" + slot + "\"");
        slot = name;
    }

    // The layer's number, or -1 with the reason at `member`.
    int Layer(const LayerRef& ref, const std::string& member) {
        ReadContext::Scope s(ctx_, member);
        if (ref.name.empty()) {
            if (ref.number >= 0 && ref.number < Physics::kLayerCount) return static_cast<int>(ref.number);
            ctx_.Error(OutsideLayers(ref.number));
            return -1;
        }
        for (int i = 0; i < Physics::kLayerCount; ++i)
            if (next_.names[i] == ref.name) return i;
        ctx_.Error("unknown layer \"" + ref.name + "\"");
        return -1;
    }

    // A key names a layer, or gives its number as text.
    int KeyLayer(const std::string& key) {
        for (int i = 0; i < Physics::kLayerCount; ++i)
            if (next_.names[i] == key) return i;
        char* end = nullptr;
        const long n = key.empty() ? -1 : std::strtol(key.c_str(), &end, 10);
        if (!key.empty() && !*end && n >= 0 && n < Physics::kLayerCount) return static_cast<int>(n);
        ctx_.Error(!key.empty() && !*end ? OutsideLayers(n) : "unknown layer \"" + key + "\"");
        return -1;
    }

    // The lists are read together: a layer listed meets only what its list names, and what names it.
    void Meets(const OrderedMap<std::vector<LayerRef>>& meets) {
        ReadContext::Scope s(ctx_, "meets");
        std::vector<std::pair<int, std::vector<int>>> lists;
        for (const auto& [key, refs] : meets) {
            ReadContext::Scope sk(ctx_, key);
            const int a = KeyLayer(key);
            std::vector<int> others;
            for (size_t k = 0; k < refs.size(); ++k)
                if (int b = Layer(refs[k], "[" + std::to_string(k) + "]"); b >= 0) others.push_back(b);
            if (a >= 0) lists.emplace_back(a, std::move(others));
        }
        for (auto& [a, others] : lists) {
            next_.meets[a] = 0;
            for (auto& m : next_.meets) m &= ~(1u << a);
        }
        for (auto& [a, others] : lists)
            for (int b : others) {
                next_.meets[a] |= 1u << b;
                next_.meets[b] |= 1u << a;
            }
    }

    ReadContext& ctx_;
    LayerSettings& next_;
};

}  // namespace

bool Physics::LoadLayerSettings(const std::string& file, ReadContext& ctx) {
    const size_t before = ctx.errors().size();
    const Json j = ReadJsonFile(file, ctx);
    if (j.is_discarded()) return false;
    LayerFileRecord rec;
    ReadFields(j, rec, ctx);
    if (ctx.errors().size() != before) return false;
    LayerSettings next;
    LayerFileCheck(ctx, next).Run(rec);
    if (ctx.errors().size() != before) return false;
    PhysicsState::Get().layers = next;
    PhysicsState::Get().matrixChanged = true;
    return true;
}

bool Physics::LoadDefaultLayerSettings() {
    std::string file = Resources::FindAssetFile("Physics.json");
    if (file.empty()) return true;
    ReadContext ctx(file);
    if (!LoadLayerSettings(file, ctx)) {
        // The reasons below the heading, each with its file and member, as the content check lists them.
        std::string msg = file + ": the physics layers cannot be read, every layer meets every layer:";
        for (const auto& e : ctx.errors()) msg += "\n  " + e;
        Debug::LogError(msg);
        return false;
    }
    return true;
}

// ---- registration with the engine ------------------------------------------------------------------------

void AddPhysicsModule() {
    AddEngineModule(
        "physics",
        [] {
            Physics::ResetLayers();
            Physics::LoadDefaultLayerSettings();
            AddEngineSystem(FramePhase::Physics, "trigger detection", [] { Physics::Step(); });
        },
        [] { Physics::Clear(); });
}

CADENCE_COMPONENT(BoxCollider);
CADENCE_COMPONENT(SphereCollider);
CADENCE_COMPONENT(CapsuleCollider);
CADENCE_COMPONENT(Rigidbody);

void Physics::Teleported(Transform* root) {
    if (!root) return;
    for (Collider* c : root->gameObject()->GetComponentsInChildren<Collider>(true)) c->fresh_ = true;
}

}  // namespace engine
