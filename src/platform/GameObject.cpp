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

void Transform::ForgetBelow() {
    knownBelow_ = false;
    // children_ may still hold slots of children a batch destroy detached; those are not below any more.
    for (Transform* c : children_)
        if (c->parent_ == this) c->Moved();
}

void Transform::NoteKnown(unsigned char what) const {
    worldKnown_ |= what;
    for (const Transform* t = parent_; t && !t->knownBelow_; t = t->parent_) t->knownBelow_ = true;
}

Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    if (worldKnown_ & kKnownPosition) return worldPosition_;
    Vector3 p = localPosition_;
    for (const Transform* t = parent_; t; t = t->parent_) p = t->localPosition_ + t->localRotation_ * (t->localScale_ * p);
    worldPosition_ = p;
    NoteKnown(kKnownPosition);
    return p;
}

Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    if (worldKnown_ & kKnownRotation) return worldRotation_;
    Quaternion q = localRotation_;
    for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
    worldRotation_ = q;
    NoteKnown(kKnownRotation);
    return q;
}

Vector3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    if (worldKnown_ & kKnownScale) return worldScale_;
    Vector3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_) s *= t->localScale_;
    worldScale_ = s;
    NoteKnown(kKnownScale);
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

// Undoes each level from the root down: the parent's levels first (recursion, so no list of the chain).
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    return SafeDivide(glm::inverse(localRotation_) * (p - localPosition_), localScale_);
}

void Transform::SetPosition(const Vector3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Moved();
}

void Transform::SetRotation(const Quaternion& q) {
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
    Moved();
}

void Transform::Rotate(const Vector3& e) {
    localRotation_ = glm::normalize(localRotation_ * Euler(e));
    Moved();
}

void Transform::LookAt(const Vector3& worldPoint) { SetRotation(LookRotation(worldPoint - position())); }

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && (newParent == this || newParent->IsChildOf(this))) {
        Debug::LogError("SetParent: " + gameObject()->name + " cannot become a child of its own descendant");
        return;
    }
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    bool wasActive = gameObject()->activeInHierarchy();
    if (parent_) std::erase(parent_->childList(), this);
    parent_ = newParent;
    if (parent_) parent_->childList().push_back(this);
    Moved();
    gameObject()->RefreshActiveInHierarchy();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1, 1, 1);
        localScale_ = SafeDivide(ws, ps);
        Moved();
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
    const bool was = activeInHierarchy_;
    activeInHierarchy_ = activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
    if (activeInHierarchy_ && !was && !isPrototype_) World::Get().Unpark(this);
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
