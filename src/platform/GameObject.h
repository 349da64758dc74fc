#pragma once
// Scene objects, their components and transforms.
//
// Hook order over a component's life: Awake (once, when its object is first active), OnEnable (each time
// it becomes enabled in an active hierarchy), Start (once, before its first Update), Update and LateUpdate
// (every frame while enabled and active), OnDisable, OnDestroy. Destroy() takes effect at the end of the
// frame; handles go false then.
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Serialize.h"

#include <coroutine>
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace engine {

class Collider;
class GameObject;
class Transform;
class Routine;
struct RoutineState;

enum ComponentHooks : unsigned {
    kHookUpdate = 1,
    kHookLateUpdate = 2,
    kHookStart = 4,
};

class Component : public Object {
public:
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    // Enabled and on an active hierarchy.
    bool isActiveAndEnabled() const;
    // Destroyed during this frame: still there until the frame ends, but no longer to be called.
    bool destroyPending() const { return destroyPending_; }

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    // Routines: C++20 coroutines owned by this component (see Routine.h).
    void StartRoutine(Routine routine);
    void StartRoutine(const std::string& name, Routine routine);
    void StopRoutine(const std::string& name);
    void StopAllRoutines();
    bool IsRoutineRunning(const std::string& name) const;

    // Calls a method this component's type published, by name. False when there is none.
    bool InvokeMethod(const std::string& method, const MethodArgs& args = {});

    const TypeInfo* typeInfo() const { return typeInfo_; }
    unsigned hooks() const { return hooks_; }

private:
    friend class GameObject;
    friend class World;
    friend class Transform;
    GameObject* gameObject_ = nullptr;
    const TypeInfo* typeInfo_ = nullptr;
    unsigned hooks_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyPending_ = false;
    bool buried_ = false;  // destroyed in the batch being carried out; freed when it ends
    bool isTransform_ = false;
    // Out of the frame lists while its object is inactive (see World::Park).
    bool parked_ = false;
    // Creation order: the frame lists are kept in it, so hooks run in the order components were added.
    uint64_t seq_ = 0;
};

class Transform : public Component {
public:
    Transform();

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p) {
        localPosition_ = p;
        Moved();
    }
    void SetLocalRotation(const Quaternion& q) {
        localRotation_ = glm::normalize(q);
        Moved();
    }
    void SetLocalScale(const Vector3& s) {
        localScale_ = s;
        Moved();
    }
    Vector3 localEulerAngles() const { return EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& e) {
        localRotation_ = Euler(e);
        Moved();
    }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return EulerAngles(rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Euler(e)); }

    Vector3 forward() const { return rotation() * Vec3::forward; }
    Vector3 right() const { return rotation() * Vec3::right; }
    Vector3 up() const { return rotation() * Vec3::up; }
    void Translate(const Vector3& worldDelta) { SetPosition(position() + worldDelta); }
    void Rotate(const Vector3& eulerDegrees);  // about the local axes
    void LookAt(const Vector3& worldPoint);

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }

    Transform* parent() const { return parent_; }
    // worldPositionStays: keep the world position, rotation and scale (true), or keep the local values (false).
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children().size()); }
    Transform* GetChild(int i) const { return children().at(static_cast<size_t>(i)); }
    const std::vector<Transform*>& children() const {
        if (hasDetachedChildren_) DropDetachedChildren();
        return children_;
    }
    Transform* Find(const std::string& path) const;  // "a/b/c" below this transform
    Transform* root() const;
    bool IsChildOf(const Transform* t) const;
    int GetSiblingIndex() const;
    void SetAsLastSibling();

    static void DeclareFields(FieldList<Transform>&) {}

private:
    friend class GameObject;
    friend class World;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    // World values as last worked out (by the same walk over the parents, so to the last bit), kept until
    // this transform's or an ancestor's local values or parent change. knownBelow_: some transform below
    // holds one, so a change here has to reach down.
    enum : unsigned char { kKnownPosition = 1, kKnownRotation = 2, kKnownScale = 4 };
    mutable Vector3 worldPosition_{0, 0, 0};
    mutable Quaternion worldRotation_{1, 0, 0, 0};
    mutable Vector3 worldScale_{1, 1, 1};
    mutable unsigned char worldKnown_ = 0;
    mutable bool knownBelow_ = false;
    // Local values or the parent changed: forget the world values here and below.
    void Moved() {
        worldKnown_ = 0;
        if (knownBelow_) ForgetBelow();
    }
    void ForgetBelow();
    void NoteKnown(unsigned char what) const;
    // Takes out the children that a batch destroy detached (their parent_ no longer points here).
    void DropDetachedChildren() const;
    std::vector<Transform*>& childList() {
        if (hasDetachedChildren_) DropDetachedChildren();
        return children_;
    }
    Transform* parent_ = nullptr;
    // A batch destroy detaches each destroyed child by clearing its parent_ only and leaves its slot here,
    // to be dropped in one pass the next time the list is read or when the batch ends: destroying N
    // siblings costs one pass over their parent's list instead of one erase each. Readers never see the
    // detached slots.
    mutable std::vector<Transform*> children_;
    mutable bool hasDetachedChildren_ = false;
};

class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    // Creates a live scene object in the active scene.
    static GameObject* Create(const std::string& name = "GameObject");

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    bool activeSelf() const { return activeSelf_; }
    // Kept up to date by SetActive and SetParent: the frame loop asks it for every component every frame.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool CompareTag(const std::string& t) const { return tag == t; }

    Transform* transform() const { return transform_; }

    template <class T> T* AddComponent();
    Component* AddComponentByTypeName(const std::string& typeName);
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    Component* GetComponentByTypeName(const std::string& typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool isPrototype() const { return isPrototype_; }
    bool destroyPending() const { return destroyPending_; }
    int sceneHandle() const { return sceneHandle_; }

    Component* AddComponentRaw(std::unique_ptr<Component> c, const TypeInfo* info);

private:
    void RefreshActiveInHierarchy();  // after activeSelf or the parent changed: this object and below
    template <class T> void AppendComponentsInChildren(bool includeInactive, std::vector<T*>& out) const;
    friend class World;
    friend class Component;
    friend class Transform;
    friend class ContentBuilder;

    std::vector<std::unique_ptr<Component>> components_;
    Transform* transform_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;  // activeSelf of this object and of every ancestor
    bool isPrototype_ = false;
    bool destroyPending_ = false;
    bool buried_ = false;  // destroyed in the batch being carried out; freed when it ends
    bool dontDestroyOnLoad_ = false;
    int sceneHandle_ = 0;
    double destroyAt_ = -1;  // scaled time of a delayed destroy, -1 for none
};

template <class T>
const TypeInfo& TypeInfoFor();

// ---- inline templates ------------------------------------------------------------------------------------

template <class T>
T* GameObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>();
    return static_cast<T*>(AddComponentRaw(std::move(c), &TypeInfoFor<T>()));
}

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (!c->destroyPending_)
            if (auto* p = dynamic_cast<T*>(c.get())) return p;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->destroyPending_)
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* p = GetComponent<T>()) return p;
    for (Transform* ch : transform_->children()) {
        if (auto* p = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return p;
    }
    return nullptr;
}

// Own components first, then each child's, depth first, into one list: per-frame callers walk whole
// obstacles and figures, and a list per object visited cost more than the walk.
template <class T>
void GameObject::AppendComponentsInChildren(bool includeInactive, std::vector<T*>& out) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
        if (!c->destroyPending_)
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    for (Transform* ch : transform_->children()) ch->gameObject()->AppendComponentsInChildren<T>(includeInactive, out);
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    AppendComponentsInChildren<T>(includeInactive, out);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (Transform* t = transform_; t; t = t->parent())
        if (auto* p = t->gameObject()->GetComponent<T>()) return p;
    return nullptr;
}

template <class T> T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return gameObject_->GetComponentInChildren<T>(inc); }
template <class T> T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
    return gameObject_->GetComponentsInChildren<T>(inc);
}

// Which per-frame hooks a type overrides, so the frame loop only visits components that do work.
template <class T>
unsigned HookMaskOf() {
    unsigned m = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kHookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kHookLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::Start), void (Component::*)()>) m |= kHookStart;
    return m;
}

// The registry entry of T, made on first use. Content can only create types registered by name with
// CADENCE_COMPONENT; every type still gets an entry so it can be cloned with its fields.
template <class T>
const TypeInfo& TypeInfoFor() {
    static TypeInfo* info = [] {
        if (TypeInfo* found = TypeRegistry::FindByType(typeid(T))) return found;
        TypeInfo ti;
        ti.name = DemangledName(typeid(T));
        ti.type = typeid(T);
        if constexpr (HasDeclareFields<T>::value) {
            const auto& fl = FieldsOf<T>();
            ti.fields = fl.fields;
            ti.methods = fl.methods;
        }
        ti.add = [](GameObject& go) -> Component* { return go.AddComponent<T>(); };
        ti.isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
        ti.hookMask = HookMaskOf<T>();
        return &TypeRegistry::Insert(std::move(ti));
    }();
    return *info;
}

namespace detail {
template <class T>
struct ComponentRegistrar {
    explicit ComponentRegistrar(const char* name);
};
void RenameType(std::type_index t, const std::string& name);
template <class T>
ComponentRegistrar<T>::ComponentRegistrar(const char* name) {
    TypeInfoFor<T>();
    RenameType(typeid(T), name);
}
}  // namespace detail

// Defines cadence_register_component_<Type>(), which registers a component type under its name so scene
// and template files can create it. Nothing registers by itself: start-up calls every one of these in
// order (src/app/Registration.cpp), and a test calls those of its own types.
#define CADENCE_COMPONENT(Type) \
    extern "C" void cadence_register_component_##Type() { ::engine::detail::ComponentRegistrar<Type> r(#Type); }

}  // namespace engine

#include "platform/RefField.h"
