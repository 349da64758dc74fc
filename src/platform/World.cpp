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

// A count and not a flag, because hooks nest: an Awake that instantiates a template runs further
// hooks inside its own call, and their end must not look like the end of the outer one.
World::HookGuard::HookGuard() { ++World::Get().hookDepth_; }
World::HookGuard::~HookGuard() { --World::Get().hookDepth_; }

// Keeps an exception inside the hook that threw it, so one failing component does not end the
// frame for the others. The component is read again after the hook returns, to name it in the log,
// so a hook that destroys its own object must find the destroy queued and not carried out at once.
void World::SafeCall(Component* c, const char* hook, void (Component::*fn)()) {
    World& w = Get();
    ++w.hookDepth_;
    std::string what;
    try {
        (c->*fn)();
    } catch (const std::exception& e) {
        what = e.what();
        // An empty text means success further down, so an exception without a message needs a
        // substitute or it would go unlogged.
        if (what.empty()) what = "exception";
    } catch (...) {
        what = "unknown exception";
    }
    --w.hookDepth_;
    if (!what.empty()) {
        std::string type = c->typeInfo() ? c->typeInfo()->name : "Component";
        Debug::LogException(type + "." + hook + " on " + c->gameObject()->name + ": " + what);
    }
}

// ---- creation ------------------------------------------------------------------------------------------

GameObject* World::CreateObject(const std::string& name) {
    auto go = std::make_unique<GameObject>(name);
    go->sceneHandle_ = sceneHandle_;
    GameObject* raw = go.get();
    objects_.push_back(std::move(go));
    // For a transform this only sets the order index; OnComponentAdded returns before any list or
    // hook.
    OnComponentAdded(raw->transform());
    return raw;
}

// Templates live in their own list, so tag and name queries, scene loads and pause or quit
// messages do not meet them. Destroy ignores them too; they are freed by Reset.
GameObject* World::CreatePrototype(const std::string& name) {
    auto go = std::make_unique<GameObject>(name);
    go->isPrototype_ = true;
    GameObject* raw = go.get();
    prototypes_.push_back(std::move(go));
    return raw;
}

// While a root is listed here, components added below it are registered but get no Awake or
// OnEnable. That lets a whole tree be put together and given its values before EndBuild wakes it
// in one go.
void World::BeginBuild(GameObject* root) { building_.push_back(root); }

void World::EndBuild(GameObject* root) {
    HookGuard guard;
    // Taken off the list before activation. Otherwise a component that an Awake adds below this
    // root would still count as under construction and miss its own hooks.
    std::erase(building_, root);
    if (!root->isPrototype_ && root->activeInHierarchy()) ActivateHierarchy(root);
}

static bool UnderAny(const GameObject* go, const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots)
        if (go->transform()->IsChildOf(r->transform())) return true;
    return false;
}

void World::OnComponentAdded(Component* c) {
    c->seq_ = nextSeq_++;
    if (c->isTransform_) return;
    HookGuard guard;
    GameObject* go = c->gameObject_;
    if (go->activeInHierarchy()) {
        // The newest component: its place in creation order is the end of each list.
        if (c->hooks_ & kHookUpdate) updaters_.push_back(c);
        if (c->hooks_ & kHookLateUpdate) lateUpdaters_.push_back(c);
        pendingStart_.push_back(c);
    } else {
        c->parked_ = true;
    }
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

// Goes from parent to child, and finishes Awake and OnEnable of one component before starting the
// next. A component can therefore not count on a later sibling, or on a child, being awake during
// its own Awake. Disabled components still get Awake, but not OnEnable.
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
    // A copy, since hooks may re-parent children during the walk. A child switched off by its own
    // flag is left out together with everything below it.
    std::vector<Transform*> kids = go->transform_->children();
    for (Transform* t : kids)
        if (t->gameObject()->activeSelf_) ActivateHierarchy(t->gameObject());
}

void World::DeactivateHierarchy(GameObject* go) {
    std::vector<Component*> comps;
    for (auto& c : go->components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (c->isTransform_) continue;
        // Routines end with the deactivation and do not pick up again when the object is switched
        // back on. This holds for disabled components too, whose routines may still be running.
        StopRoutines(c, nullptr);
        // OnDisable only answers an OnEnable that ran. Clearing the flag lets the next activation
        // call OnEnable again, while awoken_ stays set so Awake runs once.
        if (c->onEnableCalled_) {
            c->onEnableCalled_ = false;
            SafeCall(c, "OnDisable", &Component::OnDisable);
        }
    }
    std::vector<Transform*> kids = go->transform_->children();
    for (Transform* t : kids)
        if (t->gameObject()->activeSelf_) DeactivateHierarchy(t->gameObject());
}

void World::OnActiveChanged(GameObject* go, bool nowActive) {
    if (!building_.empty() && UnderAny(go, building_)) return;
    HookGuard guard;
    if (nowActive) ActivateHierarchy(go);
    else DeactivateHierarchy(go);
}

// Disabling a component does not stop its routines: nothing here ends them, and ResumeRoutines
// looks at the object's active state, not at the component's. On an inactive object only the flag
// counts, and ActivateHierarchy reads it later.
void World::OnEnabledChanged(Component* c) {
    GameObject* go = c->gameObject_;
    if (!building_.empty() && UnderAny(go, building_)) return;
    if (!go->activeInHierarchy() || c->destroyPending_) return;
    HookGuard guard;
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

// ---- parking ---------------------------------------------------------------------------------------------

void World::Unpark(GameObject* go) {
    for (auto& c : go->components_)
        if (c->parked_ && !c->destroyPending_ && !c->buried_) {
            c->parked_ = false;
            unparked_.push_back(c.get());
        }
}

bool World::BySeq(const Component* a, const Component* b) { return a->seq_ < b->seq_; }

void World::MergeUnparked() {
    if (unparked_.empty()) return;
    // One merge per list for however many came back (a whole screen of them at once).
    std::sort(unparked_.begin(), unparked_.end(), BySeq);
    auto merge = [this](std::vector<Component*>& list, auto wanted) {
        const size_t mid = list.size();
        for (Component* c : unparked_)
            if (wanted(c)) list.push_back(c);
        if (list.size() != mid) std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(mid), list.end(), BySeq);
    };
    merge(updaters_, [](const Component* c) { return (c->hooks_ & kHookUpdate) != 0; });
    merge(lateUpdaters_, [](const Component* c) { return (c->hooks_ & kHookLateUpdate) != 0; });
    merge(pendingStart_, [](const Component* c) { return !c->started_; });
    unparked_.clear();
    ++listsGeneration_;
}

void World::ParkInactive() {
    parkDue_ = false;
    MergeUnparked();
    auto park = [](Component* c) {
        if (c->gameObject_->activeInHierarchy()) return false;
        c->parked_ = true;
        return true;
    };
    std::erase_if(updaters_, park);
    std::erase_if(lateUpdaters_, park);
    std::erase_if(pendingStart_, park);
    ++listsGeneration_;
}

// Visits the entries that were in `list` when the visit began, in creation order, each once. Hooks may
// put components back into the lists meanwhile (their object became active): one that comes back after
// the visit's place is visited when the visit gets there, as it would have been had it never left; a
// component added during the visit is not (its first frame is the next one).
template <class Visit>
void World::VisitInOrder(std::vector<Component*>& list, Visit&& visit) {
    const uint64_t end = nextSeq_;
    uint64_t last = 0;
    uint64_t generation = listsGeneration_;
    size_t i = 0;
    for (;;) {
        MergeUnparked();
        if (generation != listsGeneration_) {
            generation = listsGeneration_;
            i = static_cast<size_t>(std::upper_bound(list.begin(), list.end(), last,
                                                     [](uint64_t s, const Component* c) { return s < c->seq_; }) -
                                    list.begin());
        }
        if (i >= list.size()) break;
        Component* c = list[i++];
        if (c->seq_ >= end) break;
        last = c->seq_;
        visit(c);
    }
}

// ---- destruction -----------------------------------------------------------------------------------------

void World::MarkPending(GameObject* go) {
    // The whole subtree is marked at once, before any hook runs, so queries and the frame loops
    // skip all of it from the moment of the request, even though the objects exist until the queue
    // is processed.
    go->destroyPending_ = true;
    for (auto& c : go->components_) c->destroyPending_ = true;
    for (Transform* t : go->transform()->children()) MarkPending(t->gameObject());
}

void World::Destroy(GameObject* go, float delay) {
    if (!go || go->isPrototype_) return;
    if (delay > 0) {
        double at = Time::timeAsDouble + delay;
        // A set destroyAt_ means it is listed already (the list and the field change together).
        if (go->destroyAt_ < 0) delayedDestroys_.push_back(go);
        // The earliest deadline wins. At time 10, a delay of 5 sets 15 and a second call with 2
        // moves it to 12; a third with 8 changes nothing.
        if (go->destroyAt_ < 0 || at < go->destroyAt_) go->destroyAt_ = at;
        return;
    }
    if (go->destroyPending_) return;
    MarkPending(go);
    destroyQueue_.push_back(go);
    // When this is not allowed, the request stays queued for the next ProcessDestroys, at the
    // latest the one near the end of Step.
    if (DestroyNowAllowed()) ProcessDestroys();
}

void World::Destroy(Component* c) {
    // A transform cannot be destroyed on its own; it goes with its object.
    if (!c || c->isTransform_ || c->destroyPending_) return;
    if (c->gameObject_->isPrototype_) return;
    c->destroyPending_ = true;
    componentDestroyQueue_.push_back(c);
    if (DestroyNowAllowed()) ProcessDestroys();
}

void World::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    // The flag goes on the root because DoLoadScene looks at roots only, and a child shares the
    // fate of its root.
    go->transform()->root()->gameObject()->dontDestroyOnLoad_ = true;
}

static void CollectHierarchy(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* t : go->transform()->children()) CollectHierarchy(t->gameObject(), out);
}

// Works in two passes over the subtree: every OnDisable comes before the first OnDestroy, so an
// OnDestroy finds the rest of the tree already disabled. A component that never woke gets no
// OnDestroy. Nothing is freed here.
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
    // Hooks may have re-parented things; detach the root and bury the whole subtree: gone for every
    // handle and query at once, freed by SweepDestroyed with the rest of the batch.
    // The parent's list keeps the slot until it is next read or the batch ends (one pass per parent).
    Transform* t = root->transform();
    // The flag keeps a parent from being listed twice when several of its children die in one
    // batch. With 100 children gone, its list is cleaned in one pass instead of 100.
    if (Transform* p = t->parent_; p && !p->hasDetachedChildren_) {
        p->hasDetachedChildren_ = true;
        parentsWithDetachedChildren_.push_back(p);
    }
    t->parent_ = nullptr;
    all.clear();
    CollectHierarchy(root, all);
    for (GameObject* go : all) {
        go->destroyPending_ = true;
        for (auto& c : go->components_) {
            c->destroyPending_ = true;
            c->Expire();
            c->buried_ = true;
        }
        go->Expire();
        go->buried_ = true;
        ++buriedInBatch_;
    }
    listsDirty_ = true;
}

void World::SweepDestroyed() {
    // Parents drop their detached slots while the children they point at are still allocated.
    for (Transform* p : parentsWithDetachedChildren_)
        if (p->hasDetachedChildren_) p->DropDetachedChildren();
    parentsWithDetachedChildren_.clear();
    if (buriedInBatch_ == 0) return;
    MergeUnparked();
    auto gone = [](const Component* c) { return c && c->buried_; };
    std::erase_if(updaters_, gone);
    std::erase_if(lateUpdaters_, gone);
    std::erase_if(pendingStart_, gone);
    std::erase_if(delayedDestroys_, [](const GameObject* go) { return go->buried_; });
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& p) { return p->buried_; });
    buriedComponents_.clear();
    buriedInBatch_ = 0;
}

void World::ProcessDestroys() {
    // Hooks run below may destroy more; that joins the loop here instead of freeing objects under our feet.
    ++hookDepth_;
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{hookDepth_};
    // Delayed destroys whose time has come join the queue in the order they were asked for (same
    // tolerance as the routine waits); the rest keep their order.
    std::erase_if(delayedDestroys_, [this](GameObject* go) {
        // An object due at 12 is taken when the clock reads 11.9999999995, since summed frame
        // times can land just short of a deadline.
        if (go->destroyAt_ < 0 || Time::timeAsDouble < go->destroyAt_ - 1e-9) return false;
        go->destroyAt_ = -1;
        // It may have been destroyed directly while the delay ran. Then it is only dropped from
        // this list, so it is not queued twice.
        if (!go->destroyPending_) {
            MarkPending(go);
            destroyQueue_.push_back(go);
        }
        return true;
    });
    // Hooks can destroy more; keep going until nothing is left.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        // Swapped out so that hooks can add to an empty queue while this batch is walked; the
        // outer loop picks up what they add. Components go before objects.
        std::vector<Component*> comps;
        comps.swap(componentDestroyQueue_);
        std::unordered_set<const GameObject*> queued;
        if (!comps.empty()) queued.insert(destroyQueue_.begin(), destroyQueue_.end());
        for (Component* c : comps) {
            GameObject* go = c->gameObject_;
            // If the component's object is queued as well, DestroyNow will run the hooks, and
            // doing it here too would be a second round for the same component.
            if (queued.count(go) || go->buried_) continue;
            StopRoutines(c, nullptr);
            if (c->onEnableCalled_) {
                c->onEnableCalled_ = false;
                SafeCall(c, "OnDisable", &Component::OnDisable);
            }
            if (c->awoken_) SafeCall(c, "OnDestroy", &Component::OnDestroy);
            // Gone from its object and for every handle now; out of the frame lists and freed with the
            // rest of the batch.
            auto it = std::find_if(go->components_.begin(), go->components_.end(),
                                   [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
            if (it != go->components_.end()) {
                c->Expire();
                c->buried_ = true;
                ++buriedInBatch_;
                // Ownership moves to the buried list so the component stays allocated: updaters_
                // and the other lists may still hold its address until the sweep.
                buriedComponents_.push_back(std::move(*it));
                go->components_.erase(it);
            }
        }
        std::vector<GameObject*> objs;
        objs.swap(destroyQueue_);
        const std::unordered_set<const GameObject*> inBatch(objs.begin(), objs.end());
        // Only roots of the doomed set are destroyed directly; their children go with them.
        for (GameObject* go : objs) {
            if (go->buried_) continue;  // went with a parent already
            Transform* p = go->transform()->parent();
            // If a parent and its child are both queued, the child is skipped and goes with the
            // parent. If only a grandparent is queued with it, the child may be destroyed first,
            // and the grandparent's walk no longer meets it because it has been detached.
            bool parentDoomed = p && p->gameObject()->destroyPending_ && inBatch.count(p->gameObject());
            if (!parentDoomed) DestroyNow(go);
        }
    }
    SweepDestroyed();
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
    dst->activeInHierarchy_ = src->activeSelf_;  // a root for now; fixed below once it has its parent
    Transform* dt = dst->transform();
    const Transform* st = src->transform();
    dt->localPosition_ = st->localPosition_;
    dt->localRotation_ = st->localRotation_;
    dt->localScale_ = st->localScale_;
    dt->Moved();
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
    for (Transform* ch : st->children()) {
        GameObject* k = CloneRecursive(ch->gameObject(), ctx, pairs);
        Transform* kt = k->transform();
        kt->parent_ = dt;
        kt->Moved();
        dt->childList().push_back(kt);
        k->RefreshActiveInHierarchy();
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
    HookGuard guard;
    GameObject* root = CloneTree(original);
    Transform* rt = root->transform();
    if (parent) {
        // CloneRecursive has taken the root off the building list, so it goes back on while the
        // parent changes. A change of active state caused by the new parent would otherwise run
        // hooks here, ahead of the activation below.
        BeginBuild(root);
        rt->SetParent(parent, worldPositionStays);
        std::erase(building_, root);
    }
    // Below an inactive parent no hook runs now; Awake waits until the parent is switched on.
    if (root->activeInHierarchy()) ActivateHierarchy(root);
    return root;
}

GameObject* World::Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                               Transform* parent) {
    if (!original) return nullptr;
    HookGuard guard;
    GameObject* root = CloneTree(original);
    Transform* rt = root->transform();
    if (parent) {
        BeginBuild(root);
        rt->SetParent(parent, false);
        std::erase(building_, root);
    }
    // Placed after parenting, so the parent's transform does not shift the result, and before
    // activation, so Awake and OnEnable already see the final position and rotation.
    rt->SetPosition(position);
    rt->SetRotation(rotation);
    if (root->activeInHierarchy()) ActivateHierarchy(root);
    return root;
}

// ---- queries ---------------------------------------------------------------------------------------------

GameObject* World::FindGameObjectWithTag(const std::string& tag) const {
    // Scans in creation order, so the oldest match wins among duplicates. Inactive objects and
    // those waiting to be destroyed are not found.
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
    auto e = std::make_unique<SystemEntry>();
    e->id = id;
    e->phase = phase;
    e->fn = std::move(fn);
    systems_.push_back(std::move(e));
    return id;
}

void World::RemoveSystem(int id) {
    for (auto& e : systems_)
        if (e->id == id) e->removed = true;
    // During a phase the entry is only marked. A system may remove itself, and erasing it then
    // would destroy the function that is still executing.
    if (systemsRunning_ == 0) std::erase_if(systems_, [](const std::unique_ptr<SystemEntry>& e) { return e->removed; });
}

void World::RunPhase(FramePhase p) {
    // Entries are stable (a system may add or remove systems while it runs); one added now runs from the
    // next frame.
    ++systemsRunning_;
    for (size_t i = 0, n = systems_.size(); i < n && i < systems_.size(); ++i) {
        SystemEntry* e = systems_[i].get();
        if (e->removed || e->phase != p) continue;
        try {
            e->fn();
        } catch (const std::exception& ex) {
            Debug::LogException(std::string("engine system: ") + ex.what());
        } catch (...) {
            Debug::LogException("engine system: unknown exception");
        }
    }
    if (--systemsRunning_ == 0)
        std::erase_if(systems_, [](const std::unique_ptr<SystemEntry>& e) { return e->removed; });
}

void World::Step(double unscaledFrameSeconds) {
    Time::AdvanceFrame(unscaledFrameSeconds);
    inFrame_ = true;
    RunPhase(FramePhase::Input);
    RunPhase(FramePhase::Physics);

    // Start of components that are new and enabled (added during the previous frame or before): the
    // ones due are chosen before any Start runs.
    {
        MergeUnparked();
        std::vector<Component*>& due = startDue_;
        due.clear();
        for (Component* c : pendingStart_) {
            if (!c->started_ && !c->destroyPending_ && c->isActiveAndEnabled()) due.push_back(c);
            else if (!c->gameObject_->activeInHierarchy()) parkDue_ = true;
        }
        for (Component* c : due) {
            if (c->started_ || c->destroyPending_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            SafeCall(c, "Start", &Component::Start);
        }
        due.clear();
        std::erase_if(pendingStart_, [](Component* c) { return c->started_; });
    }

    VisitInOrder(updaters_, [this](Component* c) {
        if (c->started_ && !c->destroyPending_ && c->isActiveAndEnabled()) SafeCall(c, "Update", &Component::Update);
        else if (!c->gameObject_->activeInHierarchy()) parkDue_ = true;
    });
    ResumeRoutines();
    RunPhase(FramePhase::Animators);
    VisitInOrder(lateUpdaters_, [this](Component* c) {
        if (c->started_ && !c->destroyPending_ && c->isActiveAndEnabled()) SafeCall(c, "LateUpdate", &Component::LateUpdate);
        else if (!c->gameObject_->activeInHierarchy()) parkDue_ = true;
    });
    RunPhase(FramePhase::Render);
    RunPhase(FramePhase::EndOfFrame);
    ProcessDestroys();
    if (parkDue_) ParkInactive();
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
    HookGuard guard;  // the first step may destroy its own object
    auto e = std::make_unique<RoutineEntry>();
    // The Ref tells ResumeRoutines whether the owner still exists, while the raw pointer is what
    // StopRoutines compares. The name is copied for error messages, which may be written after the
    // owner is gone.
    e->owner = Ref<Component>(owner);
    e->ownerRaw = owner;
    e->ownerName = owner->gameObject()->name;
    e->name = name;
    // From here the entry owns the coroutine frame, and it is destroyed in ResumeRoutines or
    // Reset.
    e->handle = routine.Release();
    RoutineEntry* entry = e.get();
    routines_.push_back(std::move(e));
    // The code up to the first wait runs before StartRoutine returns, not in the next frame.
    RunStep(entry);  // to the first wait
}

void World::AdoptChildRoutine(Component* owner, std::coroutine_handle<Routine::promise_type> child) {
    auto e = std::make_unique<RoutineEntry>();
    e->owner = Ref<Component>(owner);
    e->ownerRaw = owner;
    e->ownerName = owner->gameObject()->name;
    e->handle = child;
    e->awaited = true;
    // An awaited routine is part of the one awaiting it: it carries its name, so stopping that name
    // stops both.
    if (currentRoutineEntry_ && currentRoutineEntry_->ownerRaw == owner) e->name = currentRoutineEntry_->name;
    RoutineEntry* entry = e.get();
    routines_.push_back(std::move(e));
    RunStep(entry);
}

void World::RunStep(RoutineEntry* e) {
    e->running = true;
    // Saved and put back because steps nest: awaiting a routine runs the child's first step inside
    // the parent's resume, and the parent must be current again afterwards.
    Component* prevOwner = currentRoutineOwner_;
    RoutineEntry* prevEntry = currentRoutineEntry_;
    currentRoutineOwner_ = e->ownerRaw;
    currentRoutineEntry_ = e;
    e->handle.resume();
    currentRoutineOwner_ = prevOwner;
    currentRoutineEntry_ = prevEntry;
    e->running = false;
    auto& st = *e->handle.promise().state;
    if (!st.error) return;
    // What a routine throws ends it. An awaited routine hands its error to the one awaiting it (co_await
    // rethrows it there), so it is logged once, by the outermost routine.
    e->stopped = true;
    if (e->awaited) return;
    auto err = st.error;
    st.error = nullptr;
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(err);
    } catch (const std::exception& ex) {
        what = ex.what();
    } catch (...) {
    }
    Debug::LogException("Routine '" + e->name + "' on " + e->ownerName + ": " + what);
}

// Only marks the entries, since the routine being stopped may be the one calling. ResumeRoutines
// frees the frames later. A null name stops all routines of the owner.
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
    if (routines_.empty()) return;
    bool ended = false;
    // Routines started during this pass have already run their first step, so they are first
    // looked at in the next one.
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry* e = routines_[i].get();
        if (e->stopped || e->handle.done()) {
            ended = true;
            continue;
        }
        Component* owner = e->owner.get();
        // The owner being gone, doomed or inactive ends the routine for good. A component that is
        // merely disabled keeps its routines.
        if (!owner || owner->destroyPending_ || !owner->gameObject()->activeInHierarchy()) {
            e->stopped = true;
            ended = true;
            continue;
        }
        auto& st = *e->handle.promise().state;
        if (Time::frameCount < st.notBeforeFrame) continue;
        bool ready = true;
        if (st.ready) {
            // The condition may be the caller's own code. If it throws, this routine ends and the
            // others still get their turn.
            try {
                ready = st.ready();
            } catch (const std::exception& ex) {
                Debug::LogException("Routine '" + e->name + "' wait: " + ex.what());
                e->stopped = true;
                ended = true;
                continue;
            }
        }
        if (!ready) continue;
        // Cleared before resuming, because the next wait stores its own condition during RunStep
        // and clearing it afterwards would lose that.
        st.ready = nullptr;
        RunStep(e);
        if (e->stopped || e->handle.done()) ended = true;
    }
    if (!ended) return;
    // Free what has ended; a frame is destroyed only when it is not running.
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) {
        // A pass can be reached from inside a running step, and destroying a suspended-looking
        // frame that is still on the stack is not allowed in C++.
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
    // The state outlives the coroutine frame, so the result can still be read after the child's
    // frame has been destroyed.
    awaited_ = child.promise().state;
    auto& ps = *parent.promise().state;
    ps.notBeforeFrame = 0;
    // Set before the child runs, since AdoptChildRoutine takes its first step at once. The child's
    // entry sits behind the parent's in the list, so a child that ends during a ResumeRoutines
    // pass releases the parent in the next pass.
    ps.ready = [childState = awaited_] { return childState->done; };
    World& w = World::Get();
    Component* owner = w.currentRoutineOwner();
    // Outside a routine run by the World there is no owner to attach the child to. It is dropped
    // without running and marked done, so the parent is not left waiting for it.
    if (!owner) {
        child.destroy();
        awaited_->done = true;
        return;
    }
    w.AdoptChildRoutine(owner, child);
}

void Routine::await_resume() {
    // Runs inside the parent as it resumes, so the parent can catch the child's error around its
    // co_await. If it does not, RunStep ends the parent as well and the error moves on outwards.
    if (awaited_ && awaited_->error) {
        auto err = awaited_->error;
        awaited_->error = nullptr;
        std::rethrow_exception(err);
    }
}

void WaitBase::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    auto& st = *h.promise().state;
    // A wait begun in frame 10 is not looked at before frame 11, even if its condition already
    // holds. An empty condition, as in NextFrame, means that this is the whole wait.
    st.notBeforeFrame = Time::frameCount + 1;  // every wait lasts at least until the next frame
    st.ready = std::move(ready);
}

WaitBase NextFrame() { return WaitBase{nullptr}; }

WaitBase WaitForSeconds(float seconds) {
    // The deadline is fixed when the wait is created. At time 2 a wait of 0.5 ends in the first
    // frame that reaches 2.5, less the small tolerance; zero or a negative value still waits for
    // the next frame.
    double until = Time::timeAsDouble + seconds;
    return WaitBase{[until] { return Time::timeAsDouble >= until - 1e-9; }};
}

WaitBase WaitForSecondsRealtime(float seconds) {
    double until = Time::realtimeSinceStartupAsDouble() + seconds;
    return WaitBase{[until] { return Time::realtimeSinceStartupAsDouble() >= until - 1e-9; }};
}

// The predicate is tested once per pass until it returns true, so it should be cheap, and what it
// captures must live as long as the wait.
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
    // Parsing is told not to throw; broken text gives a discarded value, which the check below
    // reports like any other wrong shape.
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
            // A bad entry is skipped and the later ones move up: "A", 5, "B" gives index 0 for A
            // and 1 for B.
            continue;
        }
        names.push_back(s.get<std::string>());
    }
    // Replaced only once the file has been read, so a failed load keeps the earlier list.
    buildScenes_ = std::move(names);
    return true;
}

int World::activeSceneBuildIndex() const {
    for (size_t i = 0; i < buildScenes_.size(); ++i)
        if (buildScenes_[i] == activeSceneName_) return static_cast<int>(i);
    return -1;
}

void World::LoadScene(const std::string& name) {
    // During a frame, or while another scene is loading, the request waits until Step has finished
    // its phases. Only one name is kept, so the last request wins.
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
    // Only roots are collected, as their children go with them. A root marked by DontDestroyOnLoad
    // stays with its whole tree.
    for (auto& go : objects_)
        if (!go->dontDestroyOnLoad_ && go->transform()->parent() == nullptr && !go->destroyPending_) doomed.push_back(go.get());
    for (GameObject* go : doomed) {
        MarkPending(go);
        destroyQueue_.push_back(go);
    }
    bool wasInFrame = inFrame_;
    // Makes a LoadScene called by the hooks or the builder below wait in pendingScene_ instead of
    // starting a second load inside this one.
    inFrame_ = true;
    ProcessDestroys();
    // Raised after the old scene is gone, so objects that its last hooks create still carry the
    // old handle and those of the builder carry the new one.
    ++sceneHandle_;
    activeSceneName_ = name;
    // A missing builder counts as a failure. By now the old objects are destroyed and the new name
    // is set, so a failed load does not return to the previous scene.
    bool ok = sceneBuilder ? sceneBuilder(name) : false;
    if (!ok) Debug::LogError("Scene '" + name + "' could not be loaded");
    ProcessDestroys();
    inFrame_ = wasInFrame;
}

// ---- application -----------------------------------------------------------------------------------------

void World::SendApplicationPause(bool paused) {
    HookGuard guard;
    // Collected first because a handler may create objects and so change the lists being walked.
    // The guard keeps what a handler destroys allocated until the loop is over.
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
    HookGuard guard;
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
    unparked_.clear();
    parkDue_ = false;
    delayedDestroys_.clear();
    prototypes_.clear();
    // The resource cache points at the stored templates just freed.
    Resources::ClearCache();
    pendingScene_.clear();
    activeSceneName_.clear();
    building_.clear();
    inFrame_ = wasInFrame;
}

}  // namespace engine
