/*
 * Implements the scene tree: components forward routines and enabled changes to the World,
 * transforms compute world values by walking parent links, and objects own their components and
 * cache whether they are active. World positions, rotations and scales are not stored, so moving a
 * parent needs no update below it, whereas the active flag is cached and has to be refreshed down
 * the tree after a change of parent or of the object's own flag. The World hears of a change after
 * the local state is complete, and prototypes change without it being told.
 */
#include "platform/GameObject.h"

#include "platform/Log.h"
#include "platform/World.h"

#include <algorithm>

namespace engine {

// ---- Component ---------------------------------------------------------------------------------------

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }
// Needs an owning object, as does tag(); transform() above returns null without one.
const std::string& Component::name() const { return gameObject_->name; }
const std::string& Component::tag() const { return gameObject_->tag; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && !gameObject_->isPrototype() && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool e) {
    // Setting the same value again stops here, so the World is told of real changes and not of
    // repeated calls.
    if (enabled_ == e) return;
    enabled_ = e;
    if (gameObject_ && !gameObject_->isPrototype()) World::Get().OnEnabledChanged(this);
}

void Component::StartRoutine(Routine routine) { World::Get().StartRoutine(this, {}, std::move(routine)); }
void Component::StartRoutine(const std::string& name, Routine routine) {
    World::Get().StartRoutine(this, name, std::move(routine));
}
void Component::StopRoutine(const std::string& name) { World::Get().StopRoutines(this, &name); }
void Component::StopAllRoutines() { World::Get().StopRoutines(this, nullptr); }
bool Component::IsRoutineRunning(const std::string& name) const { return World::Get().IsRoutineRunning(this, name); }

bool Component::InvokeMethod(const std::string& method, const MethodArgs& args) {
    if (!typeInfo_) return false;
    const MethodInfo* m = typeInfo_->FindMethod(method);
    if (!m) return false;
    World::HookGuard guard;
    try {
        m->invoke(this, args);
    } catch (const std::exception& e) {
        Debug::LogException(typeInfo_->name + "." + method + ": " + e.what());
    }
    // True means the method was found and called, even if it threw: a standard exception is logged
    // above and does not reach the caller.
    return true;
}

// ---- Transform ---------------------------------------------------------------------------------------

Transform::Transform() { isTransform_ = true; }

Vector3 Transform::position() const {
    Vector3 p = localPosition_;
    // Each ancestor applies scale, then rotation, then offset, from the nearest parent up to the
    // root. With no rotation, a local x of 1 under a parent at x 5 with scale 2 gives 5 + 2 * 1 =
    // 7.
    for (const Transform* t = parent_; t; t = t->parent_) p = t->localPosition_ + t->localRotation_ * (t->localScale_ * p);
    return p;
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
    return q;
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_) s *= t->localScale_;
    return s;
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    Vector3 p = localPosition_ + localRotation_ * (localScale_ * local);
    for (const Transform* t = parent_; t; t = t->parent_) p = t->localPosition_ + t->localRotation_ * (t->localScale_ * p);
    return p;
}

// Divides axis by axis and gives 0 where the divisor is 0, so an axis flattened by a zero scale
// yields 0 instead of infinity or NaN.
static Vector3 SafeDivide(const Vector3& v, const Vector3& s) {
    auto d = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    // Walk from the root down, undoing each level.
    std::vector<const Transform*> chain;
    for (const Transform* t = this; t; t = t->parent_) chain.push_back(t);
    Vector3 p = world;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Transform* t = *it;
        // Undoes offset, rotation and scale in the opposite order to TransformPoint. A world x of
        // 7 under an unrotated transform at x 5 with scale 2 gives (7 - 5) / 2 = 1.
        p = SafeDivide(glm::inverse(t->localRotation_) * (p - t->localPosition_), t->localScale_);
    }
    return p;
}

void Transform::SetPosition(const Vector3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

void Transform::SetRotation(const Quaternion& q) {
    // World rotation is parent * local, so the local part is the parent's inverse * world.
    // Normalizing stops rounding errors from building up over repeated calls.
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
}

void Transform::Rotate(const Vector3& e) { localRotation_ = glm::normalize(localRotation_ * Euler(e)); }

void Transform::LookAt(const Vector3& worldPoint) { SetRotation(LookRotation(worldPoint - position())); }

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // A cycle would make the parent walks in position(), root() and IsChildOf() run forever, so
    // such a parent is refused before anything changes.
    if (newParent && (newParent == this || newParent->IsChildOf(this))) {
        Debug::LogError("SetParent: " + gameObject()->name + " cannot become a child of its own descendant");
        return;
    }
    // World values and the active state are read while the old parent is still linked; after the
    // switch they would describe the new place in the tree.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    bool wasActive = gameObject()->activeInHierarchy();
    if (parent_) std::erase(parent_->childList(), this);
    parent_ = newParent;
    if (parent_) parent_->childList().push_back(this);
    // Refreshed whether or not the world position stays, since the new ancestors may be inactive.
    gameObject()->RefreshActiveInHierarchy();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1, 1, 1);
        // A world scale of 6 under a parent whose combined scale is 2 becomes a local scale of 3.
        localScale_ = SafeDivide(ws, ps);
    }
    bool nowActive = gameObject()->activeInHierarchy();
    if (wasActive != nowActive && !gameObject()->isPrototype()) World::Get().OnActiveChanged(gameObject(), nowActive);
}

Transform* Transform::Find(const std::string& path) const {
    const Transform* cur = this;
    size_t start = 0;
    // Takes one path segment per pass: "a/b" looks for "a" with start 0, then for "b" with start
    // 2, and stops as no slash follows. An empty path or a trailing slash leaves an empty segment,
    // which matches just a child with an empty name. The first sibling of that name that is not
    // pending destruction wins, with no backtracking if the rest of the path fails below it.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (Transform* c : cur->children())
            if (c->gameObject()->name == part && !c->gameObject()->destroyPending()) { next = c; break; }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* t) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == t) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    const std::vector<Transform*>& siblings = parent_->children();
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return static_cast<int>(it - siblings.begin());
}

void Transform::SetAsLastSibling() {
    if (!parent_) return;
    std::vector<Transform*>& siblings = parent_->childList();
    std::erase(siblings, this);
    siblings.push_back(this);
}

void Transform::DropDetachedChildren() const {
    // Keeps the order of the remaining children, which GetSiblingIndex and GetChild depend on. It
    // can be const because the list and its flag are mutable.
    std::erase_if(children_, [this](const Transform* c) { return c->parent_ != this; });
    hasDetachedChildren_ = false;
}

// ---- GameObject --------------------------------------------------------------------------------------

GameObject::GameObject(std::string n) : name(std::move(n)) {
    // The transform is built here and not through AddComponentRaw, so the World gets no notice of
    // it. It is the first component, and transform_ is a plain pointer into components_, which
    // owns it.
    auto t = std::make_unique<Transform>();
    t->gameObject_ = this;
    t->typeInfo_ = &TypeInfoFor<Transform>();
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(const std::string& n) { return World::Get().CreateObject(n); }

void GameObject::RefreshActiveInHierarchy() {
    Transform* p = transform_->parent();
    // Uses the parent's cached flag, so the parent has to be up to date first; the recursion sees
    // to this by setting each object before its children.
    activeInHierarchy_ = activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
    for (Transform* c : transform_->children()) c->gameObject()->RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool was = activeInHierarchy_;
    activeSelf_ = active;
    RefreshActiveInHierarchy();
    bool now = activeInHierarchy_;
    if (was != now && !isPrototype_) World::Get().OnActiveChanged(this, now);
}

Component* GameObject::AddComponentRaw(std::unique_ptr<Component> c, const TypeInfo* info) {
    Component* raw = c.get();
    // Owner, type and hook mask are set before the World is told, so that it receives a component
    // that knows its object and its per-frame hooks.
    raw->gameObject_ = this;
    raw->typeInfo_ = info;
    raw->hooks_ = info ? info->hookMask : 0;
    components_.push_back(std::move(c));
    if (!isPrototype_) World::Get().OnComponentAdded(raw);
    return raw;
}

Component* GameObject::AddComponentByTypeName(const std::string& typeName) {
    TypeInfo* info = TypeRegistry::FindByName(typeName);
    // An unknown name or a type without a factory gives null and leaves the object unchanged.
    if (!info || !info->add) return nullptr;
    return info->add(*this);
}

Component* GameObject::GetComponentByTypeName(const std::string& typeName) const {
    const TypeInfo* info = TypeRegistry::FindByName(typeName);
    if (!info) return nullptr;
    for (auto& c : components_)
        if (!c->destroyPending_ && info->isInstance(c.get())) return c.get();
    return nullptr;
}

}  // namespace engine
