#include "platform/World.h"

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"

#include <algorithm>
#include <fstream>

namespace engine {

World& World::Get() {
    static World* w = new World();  // lives for the whole process; Reset() empties it
    return *w;
}

void World::SafeCall(Component* c, const char* hook, void (Component::*fn)()) {
    try {
        (c->*fn)();
    } catch (const std::exception& e) {
        std::string type = c->typeInfo() ? c->typeInfo()->name : "Component";
        Debug::LogException(type + "." + hook + " on " + c->gameObject()->name + ": " + e.what());
    }
}

// ---- creation ------------------------------------------------------------------------------------------

GameObject* World::CreateObject(const std::string& name) {
    auto go = std::make_unique<GameObject>(name);
    go->sceneHandle_ = sceneHandle_;
    GameObject* raw = go.get();
    objects_.push_back(std::move(go));
    OnComponentAdded(raw->transform());
    return raw;
}

GameObject* World::CreatePrototype(const std::string& name) {
    auto go = std::make_unique<GameObject>(name);
    go->isPrototype_ = true;
    GameObject* raw = go.get();
    prototypes_.push_back(std::move(go));
    return raw;
}

void World::BeginBuild(GameObject* root) { building_.push_back(root); }

void World::EndBuild(GameObject* root) {
    std::erase(building_, root);
    if (!root->isPrototype_ && root->activeInHierarchy()) ActivateHierarchy(root);
}

static bool UnderAny(const GameObject* go, const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots)
        if (go->transform()->IsChildOf(r->transform())) return true;
    return false;
}

void World::OnComponentAdded(Component* c) {
    c->orderIndex_ = static_cast<int>(pendingStart_.size());
    if (c->isTransform_) return;
    if (c->hooks_ & kHookUpdate) updaters_.push_back(c);
    if (c->hooks_ & kHookLateUpdate) lateUpdaters_.push_back(c);
    pendingStart_.push_back(c);
    GameObject* go = c->gameObject_;
    if (!building_.empty() && UnderAny(go, building_)) return;
    if (go->activeInHierarchy()) {
        if (!c->awoken_) {
            c->awoken_ = true;
            SafeCall(c, "Awake", &Component::Awake);
        }
        if (c->enabled_ && !c->onEnableCalled_ && !c->destroyPending_ && go->activeInHierarchy()) {
            c->onEnableCalled_ = true;
            SafeCall(c, "OnEnable", &Component::OnEnable);
        }
    }
}

void World::ActivateHierarchy(GameObject* go) {
    if (go->destroyPending_) return;
    // Components added by a hook are handled by OnComponentAdded, so walk a snapshot.
    std::vector<Component*> comps;
    for (auto& c : go->components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (c->isTransform_ || c->destroyPending_) continue;
        if (!go->activeInHierarchy()) return;  // a hook switched it off again
        if (!c->awoken_) {
            c->awoken_ = true;
            SafeCall(c, "Awake", &Component::Awake);
        }
        if (c->enabled_ && !c->onEnableCalled_ && !c->destroyPending_ && go->activeInHierarchy()) {
            c->onEnableCalled_ = true;
            SafeCall(c, "OnEnable", &Component::OnEnable);
        }
    }
    std::vector<Transform*> kids = go->transform_->children_;
    for (Transform* t : kids)
        if (t->gameObject()->activeSelf_) ActivateHierarchy(t->gameObject());
}

void World::DeactivateHierarchy(GameObject* go) {
    std::vector<Component*> comps;
    for (auto& c : go->components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (c->isTransform_) continue;
        StopRoutines(c, nullptr);
        if (c->onEnableCalled_) {
            c->onEnableCalled_ = false;
            SafeCall(c, "OnDisable", &Component::OnDisable);
        }
    }
    std::vector<Transform*> kids = go->transform_->children_;
    for (Transform* t : kids)
        if (t->gameObject()->activeSelf_) DeactivateHierarchy(t->gameObject());
}

void World::OnActiveChanged(GameObject* go, bool nowActive) {
    if (!building_.empty() && UnderAny(go, building_)) return;
    if (nowActive) ActivateHierarchy(go);
    else DeactivateHierarchy(go);
}

void World::OnEnabledChanged(Component* c) {
    GameObject* go = c->gameObject_;
    if (!building_.empty() && UnderAny(go, building_)) return;
    if (!go->activeInHierarchy() || c->destroyPending_) return;
    if (c->enabled_ && !c->onEnableCalled_) {
        if (!c->awoken_) {
            c->awoken_ = true;
            SafeCall(c, "Awake", &Component::Awake);
        }
        c->onEnableCalled_ = true;
        SafeCall(c, "OnEnable", &Component::OnEnable);
    } else if (!c->enabled_ && c->onEnableCalled_) {
        c->onEnableCalled_ = false;
        SafeCall(c, "OnDisable", &Component::OnDisable);
    }
}

// ---- destruction -----------------------------------------------------------------------------------------

void World::MarkPending(GameObject* go) {
    go->destroyPending_ = true;
    for (auto& c : go->components_) c->destroyPending_ = true;
    for (Transform* t : go->transform()->children()) MarkPending(t->gameObject());
}

void World::Destroy(GameObject* go, float delay) {
    if (!go || go->isPrototype_) return;
    if (delay > 0) {
        double at = Time::timeAsDouble + delay;
        if (go->destroyAt_ < 0 || at < go->destroyAt_) go->destroyAt_ = at;
        if (std::find(delayedDestroys_.begin(), delayedDestroys_.end(), go) == delayedDestroys_.end())
            delayedDestroys_.push_back(go);
        return;
    }
    if (go->destroyPending_) return;
    MarkPending(go);
    destroyQueue_.push_back(go);
    if (!inFrame_ && building_.empty()) ProcessDestroys();
}

void World::Destroy(Component* c) {
    if (!c || c->isTransform_ || c->destroyPending_) return;
    if (c->gameObject_->isPrototype_) return;
    c->destroyPending_ = true;
    componentDestroyQueue_.push_back(c);
    if (!inFrame_ && building_.empty()) ProcessDestroys();
}

void World::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    go->transform()->root()->gameObject()->dontDestroyOnLoad_ = true;
}

static void CollectHierarchy(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* t : go->transform()->children()) CollectHierarchy(t->gameObject(), out);
}

void World::DestroyNow(GameObject* root) {
    std::vector<GameObject*> all;
    CollectHierarchy(root, all);
    for (GameObject* go : all) {
        for (auto& c : go->components_) {
            Component* comp = c.get();
            if (comp->isTransform_) continue;
            StopRoutines(comp, nullptr);
            if (comp->onEnableCalled_) {
                comp->onEnableCalled_ = false;
                SafeCall(comp, "OnDisable", &Component::OnDisable);
            }
        }
    }
    for (GameObject* go : all) {
        for (auto& c : go->components_) {
            Component* comp = c.get();
            if (comp->isTransform_ || !comp->awoken_) continue;
            SafeCall(comp, "OnDestroy", &Component::OnDestroy);
        }
    }
    // Hooks may have re-parented things; detach the root and free the whole subtree.
    Transform* t = root->transform();
    if (t->parent_) std::erase(t->parent_->children_, t);
    t->parent_ = nullptr;
    all.clear();
    CollectHierarchy(root, all);
    for (GameObject* go : all) {
        for (auto& c : go->components_) {
            Component* comp = c.get();
            std::replace(updaters_.begin(), updaters_.end(), comp, static_cast<Component*>(nullptr));
            std::replace(lateUpdaters_.begin(), lateUpdaters_.end(), comp, static_cast<Component*>(nullptr));
            std::replace(pendingStart_.begin(), pendingStart_.end(), comp, static_cast<Component*>(nullptr));
        }
        std::erase(delayedDestroys_, go);
    }
    listsDirty_ = true;
    std::vector<GameObject*> doomed = all;
    std::sort(doomed.begin(), doomed.end());
    std::erase_if(objects_, [&](const std::unique_ptr<GameObject>& p) {
        return std::binary_search(doomed.begin(), doomed.end(), p.get());
    });
}

void World::ProcessDestroys() {
    // Delayed destroys whose time has come join the queue.
    for (size_t i = 0; i < delayedDestroys_.size();) {
        GameObject* go = delayedDestroys_[i];
        if (go->destroyAt_ >= 0 && Time::timeAsDouble >= go->destroyAt_) {
            delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<long>(i));
            go->destroyAt_ = -1;
            if (!go->destroyPending_) {
                MarkPending(go);
                destroyQueue_.push_back(go);
            }
        } else {
            ++i;
        }
    }
    // Hooks can destroy more; keep going until nothing is left.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        std::vector<Component*> comps;
        comps.swap(componentDestroyQueue_);
        for (Component* c : comps) {
            GameObject* go = c->gameObject_;
            if (std::find(destroyQueue_.begin(), destroyQueue_.end(), go) != destroyQueue_.end()) continue;
            StopRoutines(c, nullptr);
            if (c->onEnableCalled_) {
                c->onEnableCalled_ = false;
                SafeCall(c, "OnDisable", &Component::OnDisable);
            }
            if (c->awoken_) SafeCall(c, "OnDestroy", &Component::OnDestroy);
            std::replace(updaters_.begin(), updaters_.end(), c, static_cast<Component*>(nullptr));
            std::replace(lateUpdaters_.begin(), lateUpdaters_.end(), c, static_cast<Component*>(nullptr));
            std::replace(pendingStart_.begin(), pendingStart_.end(), c, static_cast<Component*>(nullptr));
            std::erase_if(go->components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        std::vector<GameObject*> objs;
        objs.swap(destroyQueue_);
        // Only roots of the doomed set are destroyed directly; their children go with them.
        for (GameObject* go : objs) {
            bool alive = std::any_of(objects_.begin(), objects_.end(), [go](auto& p) { return p.get() == go; });
            if (!alive) continue;
            Transform* p = go->transform()->parent();
            bool parentDoomed = p && p->gameObject()->destroyPending_ &&
                                std::find(objs.begin(), objs.end(), p->gameObject()) != objs.end();
            if (!parentDoomed) DestroyNow(go);
        }
    }
    if (listsDirty_) {
        std::erase(updaters_, nullptr);
        std::erase(lateUpdaters_, nullptr);
        std::erase(pendingStart_, nullptr);
        listsDirty_ = false;
    }
}

// ---- cloning ---------------------------------------------------------------------------------------------

GameObject* World::CloneRecursive(const GameObject* src, CloneContext& ctx,
                                  std::vector<std::pair<Component*, const Component*>>& pairs) {
    GameObject* dst = CreateObject(src->name);
    building_.push_back(dst);
    dst->tag = src->tag;
    dst->layer = src->layer;
    dst->activeSelf_ = src->activeSelf_;
    Transform* dt = dst->transform();
    const Transform* st = src->transform();
    dt->localPosition_ = st->localPosition_;
    dt->localRotation_ = st->localRotation_;
    dt->localScale_ = st->localScale_;
    ctx.map[src] = dst;
    ctx.map[st] = dt;
    for (auto& c : src->components_) {
        if (c->isTransform_) continue;
        const TypeInfo* info = c->typeInfo_;
        if (!info || !info->add) continue;
        Component* nc = info->add(*dst);
        nc->enabled_ = c->enabled_;
        ctx.map[c.get()] = nc;
        pairs.emplace_back(nc, c.get());
    }
    for (Transform* ch : st->children_) {
        GameObject* k = CloneRecursive(ch->gameObject(), ctx, pairs);
        Transform* kt = k->transform();
        kt->parent_ = dt;
        dt->children_.push_back(kt);
    }
    std::erase(building_, dst);
    return dst;
}

GameObject* World::CloneTree(const GameObject* original) {
    CloneContext ctx;
    std::vector<std::pair<Component*, const Component*>> pairs;
    GameObject* root = CloneRecursive(original, ctx, pairs);
    // Fields are copied once every object and component of the copy exists, so references inside the
    // template can be pointed at their copies. No hook has run yet: Awake sees the template's values.
    for (auto& [d, s] : pairs) {
        if (!s->typeInfo_) continue;
        for (const auto& f : s->typeInfo_->fields) f.clone(d, s, ctx);
    }
    root->name = original->name + "(Clone)";
    return root;
}

GameObject* World::Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
    if (!original) return nullptr;
    GameObject* root = CloneTree(original);
    Transform* rt = root->transform();
    if (parent) {
        BeginBuild(root);
        rt->SetParent(parent, worldPositionStays);
        std::erase(building_, root);
    }
    if (root->activeInHierarchy()) ActivateHierarchy(root);
    return root;
}

GameObject* World::Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                               Transform* parent) {
    if (!original) return nullptr;
    GameObject* root = CloneTree(original);
    Transform* rt = root->transform();
    if (parent) {
        BeginBuild(root);
        rt->SetParent(parent, false);
        std::erase(building_, root);
    }
    rt->SetPosition(position);
    rt->SetRotation(rotation);
    if (root->activeInHierarchy()) ActivateHierarchy(root);
    return root;
}

// ---- queries ---------------------------------------------------------------------------------------------

GameObject* World::FindGameObjectWithTag(const std::string& tag) const {
    for (auto& go : objects_)
        if (!go->destroyPending_ && go->tag == tag && go->activeInHierarchy()) return go.get();
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (auto& go : objects_)
        if (!go->destroyPending_ && go->tag == tag && go->activeInHierarchy()) out.push_back(go.get());
    return out;
}

GameObject* World::Find(const std::string& name) const {
    for (auto& go : objects_)
        if (!go->destroyPending_ && go->name == name && go->activeInHierarchy()) return go.get();
    return nullptr;
}

// ---- frame -----------------------------------------------------------------------------------------------

int World::AddSystem(FramePhase phase, std::function<void()> fn) {
    int id = nextSystemId_++;
    systems_[id] = {phase, std::move(fn)};
    return id;
}

void World::RemoveSystem(int id) { systems_.erase(id); }

void World::RunPhase(FramePhase p) {
    std::vector<std::function<void()>*> fns;
    for (auto& [id, s] : systems_)
        if (s.first == p) fns.push_back(&s.second);
    for (auto* f : fns) {
        try {
            (*f)();
        } catch (const std::exception& e) {
            Debug::LogException(std::string("engine system: ") + e.what());
        }
    }
}

void World::Step(double unscaledFrameSeconds) {
    Time::AdvanceFrame(unscaledFrameSeconds);
    inFrame_ = true;
    RunPhase(FramePhase::Input);
    RunPhase(FramePhase::Physics);

    // Start of components that are new and enabled (added during the previous frame or before).
    {
        size_t n = pendingStart_.size();
        std::vector<Component*> due;
        for (size_t i = 0; i < n; ++i) {
            Component* c = pendingStart_[i];
            if (c && !c->started_ && !c->destroyPending_ && c->isActiveAndEnabled()) due.push_back(c);
        }
        for (Component* c : due) {
            if (c->started_ || c->destroyPending_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            SafeCall(c, "Start", &Component::Start);
        }
        std::erase_if(pendingStart_, [](Component* c) { return !c || c->started_; });
    }

    for (size_t i = 0, n = updaters_.size(); i < n && i < updaters_.size(); ++i) {
        Component* c = updaters_[i];
        if (c && c->started_ && !c->destroyPending_ && c->isActiveAndEnabled()) SafeCall(c, "Update", &Component::Update);
    }
    ResumeRoutines();
    RunPhase(FramePhase::Animators);
    for (size_t i = 0, n = lateUpdaters_.size(); i < n && i < lateUpdaters_.size(); ++i) {
        Component* c = lateUpdaters_[i];
        if (c && c->started_ && !c->destroyPending_ && c->isActiveAndEnabled())
            SafeCall(c, "LateUpdate", &Component::LateUpdate);
    }
    RunPhase(FramePhase::Render);
    RunPhase(FramePhase::EndOfFrame);
    ProcessDestroys();
    inFrame_ = false;
    // A scene load asked for during a load's own hooks runs next.
    for (int guard = 0; !pendingScene_.empty() && guard < 8; ++guard) {
        std::string name;
        name.swap(pendingScene_);
        DoLoadScene(name);
    }
}

// ---- routines --------------------------------------------------------------------------------------------

void World::StartRoutine(Component* owner, const std::string& name, Routine routine) {
    if (!routine.valid()) return;
    if (!owner->gameObject()->activeInHierarchy()) {
        Debug::LogError("Routine '" + name + "' couldn't be started because the game object '" + owner->gameObject()->name +
                        "' is inactive");
        return;
    }
    auto h = routine.Release();
    auto e = std::make_unique<RoutineEntry>();
    e->owner = Ref<Component>(owner);
    e->ownerRaw = owner;
    e->name = name;
    e->handle = h;
    RoutineEntry* entry = e.get();
    routines_.push_back(std::move(e));
    // Run to the first wait.
    entry->running = true;
    Component* prevOwner = currentRoutineOwner_;
    currentRoutineOwner_ = owner;
    h.resume();
    currentRoutineOwner_ = prevOwner;
    entry->running = false;
    if (auto err = h.promise().state->error) {
        h.promise().state->error = nullptr;
        try {
            std::rethrow_exception(err);
        } catch (const std::exception& ex) {
            Debug::LogException("Routine '" + name + "' on " + owner->gameObject()->name + ": " + ex.what());
        }
        entry->stopped = true;
    }
}

void World::AdoptChildRoutine(Component* owner, std::coroutine_handle<Routine::promise_type> child) {
    auto e = std::make_unique<RoutineEntry>();
    e->owner = Ref<Component>(owner);
    e->ownerRaw = owner;
    e->handle = child;
    RoutineEntry* entry = e.get();
    routines_.push_back(std::move(e));
    entry->running = true;
    Component* prevOwner = currentRoutineOwner_;
    currentRoutineOwner_ = owner;
    child.resume();
    currentRoutineOwner_ = prevOwner;
    entry->running = false;
}

void World::StopRoutines(Component* owner, const std::string* name) {
    for (auto& e : routines_)
        if (e->ownerRaw == owner && (!name || e->name == *name)) {
            e->stopped = true;
            e->handle.promise().state->done = true;  // a parent waiting on it goes on
        }
}

bool World::IsRoutineRunning(const Component* owner, const std::string& name) const {
    for (auto& e : routines_)
        if (e->ownerRaw == owner && e->name == name && !e->stopped && !e->handle.done()) return true;
    return false;
}

void World::ResumeRoutines() {
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry* e = routines_[i].get();
        if (e->stopped || e->handle.done()) continue;
        Component* owner = e->owner.get();
        if (!owner || owner->destroyPending_ || !owner->gameObject()->activeInHierarchy()) {
            e->stopped = true;
            continue;
        }
        auto& st = *e->handle.promise().state;
        bool ready = false;
        try {
            ready = !st.ready || st.ready();
        } catch (const std::exception& ex) {
            Debug::LogException("Routine '" + e->name + "' wait: " + ex.what());
            e->stopped = true;
            continue;
        }
        if (!ready) continue;
        st.ready = nullptr;
        e->running = true;
        Component* prevOwner = currentRoutineOwner_;
        currentRoutineOwner_ = owner;
        e->handle.resume();
        currentRoutineOwner_ = prevOwner;
        e = routines_[i].get();  // the list may have grown
        e->running = false;
        if (auto err = st.error) {
            st.error = nullptr;
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& ex) {
                Debug::LogException("Routine '" + e->name + "': " + ex.what());
            }
            e->stopped = true;
        }
    }
    // Free what has ended; a frame is destroyed only when it is not running.
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) {
        if (e->running) return false;
        if (e->stopped || e->handle.done()) {
            e->handle.destroy();
            return true;
        }
        return false;
    });
}

void Routine::await_suspend(std::coroutine_handle<promise_type> parent) {
    auto child = Release();
    auto childState = child.promise().state;
    parent.promise().state->ready = [childState] { return childState->done; };
    World& w = World::Get();
    Component* owner = w.currentRoutineOwner();
    if (!owner) {
        child.destroy();
        childState->done = true;
        return;
    }
    w.AdoptChildRoutine(owner, child);
}

void WaitBase::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    int frame = Time::frameCount;
    auto r = ready;
    h.promise().state->ready = [frame, r] { return Time::frameCount > frame && (!r || r()); };
}

WaitBase NextFrame() { return WaitBase{nullptr}; }

WaitBase WaitForSeconds(float seconds) {
    double until = Time::timeAsDouble + seconds;
    return WaitBase{[until] { return Time::timeAsDouble >= until - 1e-9; }};
}

WaitBase WaitForSecondsRealtime(float seconds) {
    double until = Time::realtimeSinceStartupAsDouble() + seconds;
    return WaitBase{[until] { return Time::realtimeSinceStartupAsDouble() >= until - 1e-9; }};
}

WaitBase WaitUntil(std::function<bool()> predicate) { return WaitBase{std::move(predicate)}; }
WaitBase WaitWhile(std::function<bool()> predicate) {
    return WaitBase{[p = std::move(predicate)] { return !p(); }};
}

// ---- scenes ----------------------------------------------------------------------------------------------

bool World::LoadBuildSceneList() {
    std::string path = Resources::FindAssetFile("BuildScenes.json");
    if (path.empty()) {
        Debug::LogError("BuildScenes.json: not found in any assets folder");
        return false;
    }
    std::ifstream in(path);
    Json j = Json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        Debug::LogError(path + ": expected an object with a list \"scenes\" of scene names");
        return false;
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < j["scenes"].size(); ++i) {
        const auto& s = j["scenes"][i];
        if (!s.is_string()) {
            Debug::LogError(path + ": scenes[" + std::to_string(i) + "]: expected a text");
            continue;
        }
        names.push_back(s.get<std::string>());
    }
    buildScenes_ = std::move(names);
    return true;
}

int World::activeSceneBuildIndex() const {
    for (size_t i = 0; i < buildScenes_.size(); ++i)
        if (buildScenes_[i] == activeSceneName_) return static_cast<int>(i);
    return -1;
}

void World::LoadScene(const std::string& name) {
    if (inFrame_) pendingScene_ = name;
    else DoLoadScene(name);
}

void World::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildScenes_.size())) {
        Debug::LogError("Scene with build index " + std::to_string(buildIndex) + " is not in the build scene list");
        return;
    }
    LoadScene(buildScenes_[static_cast<size_t>(buildIndex)]);
}

void World::DoLoadScene(const std::string& name) {
    // Everything that does not survive loads goes first, with its hooks.
    std::vector<GameObject*> doomed;
    for (auto& go : objects_)
        if (!go->dontDestroyOnLoad_ && go->transform()->parent() == nullptr && !go->destroyPending_) doomed.push_back(go.get());
    for (GameObject* go : doomed) {
        MarkPending(go);
        destroyQueue_.push_back(go);
    }
    bool wasInFrame = inFrame_;
    inFrame_ = true;
    ProcessDestroys();
    ++sceneHandle_;
    activeSceneName_ = name;
    bool ok = sceneBuilder ? sceneBuilder(name) : false;
    if (!ok) Debug::LogError("Scene '" + name + "' could not be loaded");
    ProcessDestroys();
    inFrame_ = wasInFrame;
}

// ---- application -----------------------------------------------------------------------------------------

void World::SendApplicationPause(bool paused) {
    std::vector<Component*> all;
    for (auto& go : objects_)
        if (!go->destroyPending_ && go->activeInHierarchy())
            for (auto& c : go->components_)
                if (c->isActiveAndEnabled()) all.push_back(c.get());
    for (Component* c : all) {
        try {
            c->OnApplicationPause(paused);
        } catch (const std::exception& e) {
            Debug::LogException(std::string("OnApplicationPause: ") + e.what());
        }
    }
}

void World::SendApplicationQuit() {
    std::vector<Component*> all;
    for (auto& go : objects_)
        if (!go->destroyPending_)
            for (auto& c : go->components_)
                if (c->awoken_) all.push_back(c.get());
    for (Component* c : all) {
        try {
            c->OnApplicationQuit();
        } catch (const std::exception& e) {
            Debug::LogException(std::string("OnApplicationQuit: ") + e.what());
        }
    }
}

void World::Reset() {
    bool wasInFrame = inFrame_;
    inFrame_ = true;
    for (int guard = 0; guard < 16 && !objects_.empty(); ++guard) {
        std::vector<GameObject*> roots;
        for (auto& go : objects_)
            if (go->transform()->parent() == nullptr && !go->destroyPending_) roots.push_back(go.get());
        for (GameObject* go : roots) {
            MarkPending(go);
            destroyQueue_.push_back(go);
        }
        ProcessDestroys();
    }
    for (auto& e : routines_)
        if (!e->running) e->handle.destroy();
    routines_.clear();
    updaters_.clear();
    lateUpdaters_.clear();
    pendingStart_.clear();
    delayedDestroys_.clear();
    prototypes_.clear();
    pendingScene_.clear();
    activeSceneName_.clear();
    building_.clear();
    inFrame_ = wasInFrame;
}

}  // namespace engine
