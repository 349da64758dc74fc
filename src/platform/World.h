#pragma once
// The live world: every scene object, the frame loop, end-of-frame destruction, scenes and queries.
// Frame order: input -> trigger detection -> Start of new components -> Update -> routines ->
// animators -> LateUpdate -> rendering -> end of frame (destroys, scene load).
#include "platform/GameObject.h"
#include "platform/Routine.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

enum class FramePhase { Input, Physics, Animators, Render, EndOfFrame };

class World {
public:
    static World& Get();

    // Creates a live object in the active scene (hooks run at once when it is active).
    GameObject* CreateObject(const std::string& name);
    // Creates an object outside every scene that nothing updates: the stored form of a template.
    GameObject* CreatePrototype(const std::string& name);

    void Destroy(GameObject* go, float delaySeconds = 0);
    void Destroy(Component* c);
    void DontDestroyOnLoad(GameObject* go);

    // Clones an object (usually a template) with its children, components and field values.
    GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr, bool worldPositionStays = false);
    GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);

    // Copies without running any hook (the content builder adds its changes before hooks run).
    GameObject* CloneTree(const GameObject* original);
    // Builds objects without running hooks; EndBuild runs Awake/OnEnable for the active ones.
    void BeginBuild(GameObject* root);
    void EndBuild(GameObject* root);

    // ---- queries (live objects only) ----
    template <class T> T* FindObjectOfType(bool includeInactive = false) const;
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    GameObject* FindGameObjectWithTag(const std::string& tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag) const;
    GameObject* Find(const std::string& name) const;  // active objects only
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    size_t liveObjectCount() const { return objects_.size(); }

    // ---- the frame ----
    void Step(double unscaledFrameSeconds);
    int AddSystem(FramePhase phase, std::function<void()> fn);
    void RemoveSystem(int id);
    bool inFrame() const { return inFrame_; }

    // ---- scenes ----
    // Build scene list from assets/BuildScenes.json (false with the reason in the log on failure).
    bool LoadBuildSceneList();
    const std::vector<std::string>& buildScenes() const { return buildScenes_; }
    void SetBuildScenes(std::vector<std::string> names) { buildScenes_ = std::move(names); }
    // Loads at the end of the current frame (at once when called outside a frame).
    void LoadScene(const std::string& name);
    void LoadScene(int buildIndex);
    const std::string& activeSceneName() const { return activeSceneName_; }
    int activeSceneBuildIndex() const;
    int activeSceneHandle() const { return sceneHandle_; }
    bool sceneLoadPending() const { return !pendingScene_.empty(); }
    // How a scene name becomes objects; set by the content system.
    std::function<bool(const std::string& sceneName)> sceneBuilder;

    // ---- application events ----
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();
    // Destroys everything, running OnDisable and OnDestroy; used at exit and between tests.
    void Reset();

    // ---- routines ----
    void StartRoutine(Component* owner, const std::string& name, Routine routine);
    void AdoptChildRoutine(Component* owner, std::coroutine_handle<Routine::promise_type> child);
    void StopRoutines(Component* owner, const std::string* name);
    bool IsRoutineRunning(const Component* owner, const std::string& name) const;
    Component* currentRoutineOwner() const { return currentRoutineOwner_; }

    // Called from components and objects.
    void OnComponentAdded(Component* c);
    void OnActiveChanged(GameObject* go, bool nowActive);
    void OnEnabledChanged(Component* c);

    // Runs a hook, logging (not propagating) what it throws.
    static void SafeCall(Component* c, const char* hook, void (Component::*fn)());

    // Held around engine work that runs hooks (AddComponent, SetActive, Instantiate, ...). A Destroy asked
    // for by a hook never frees the object at once, even outside a frame: the engine may still be walking
    // it, and the caller of Instantiate must get a live pointer back. It takes effect at the end of the
    // next frame (the object counts as gone for queries and gets no Start or Update meanwhile). A Destroy
    // called outside a frame and outside any hook is carried out at once.
    class HookGuard {
    public:
        HookGuard();
        ~HookGuard();
        HookGuard(const HookGuard&) = delete;
        HookGuard& operator=(const HookGuard&) = delete;
    };

private:
    World() = default;
    static void MarkPending(GameObject* go);
    void ActivateHierarchy(GameObject* go);
    void DeactivateHierarchy(GameObject* go);
    void ResumeRoutines();
    void ProcessDestroys();
    void DestroyNow(GameObject* go);
    void SweepDestroyed();
    void RunPhase(FramePhase p);
    // Components of inactive objects are parked: out of the start, update and late-update lists, so a
    // frame costs what is active, not what exists. The lists stay in creation order (seq_); a component
    // whose object becomes active again goes back to its place in them (through unparked_, merged before
    // the lists are next read), so hooks run in the order they always did.
    void Unpark(GameObject* go);
    void MergeUnparked();
    static bool BySeq(const Component* a, const Component* b);
    void ParkInactive();
    template <class Visit> void VisitInOrder(std::vector<Component*>& list, Visit&& visit);
    void DoLoadScene(const std::string& name);
    GameObject* CloneRecursive(const GameObject* src, CloneContext& ctx, std::vector<std::pair<Component*, const Component*>>& pairs);

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<std::unique_ptr<GameObject>> prototypes_;
    std::vector<Component*> updaters_, lateUpdaters_, pendingStart_;
    std::vector<Component*> unparked_;   // back from parking, not yet merged into the lists
    std::vector<Component*> startDue_;   // the Start phase's worklist, kept to reuse its memory
    uint64_t nextSeq_ = 1;
    uint64_t listsGeneration_ = 0;       // changes whenever entries are put into the lists
    bool parkDue_ = false;               // a frame loop met a component of an inactive object
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    std::vector<GameObject*> delayedDestroys_;
    // Objects and components destroyed during this ProcessDestroys are buried (their buried_ flag set)
    // and freed together at its end: one pass over the lists for a whole batch, however many objects it
    // holds (a scene load, a song list of thousands of levels).
    size_t buriedInBatch_ = 0;
    // Components destroyed on their own in this batch (already off their objects), freed by SweepDestroyed.
    std::vector<std::unique_ptr<Component>> buriedComponents_;
    // Parents whose child lists still hold slots of children destroyed in this batch.
    std::vector<Transform*> parentsWithDetachedChildren_;
    struct SystemEntry {
        int id = 0;
        FramePhase phase = FramePhase::Input;
        std::function<void()> fn;
        bool removed = false;
    };
    std::vector<std::unique_ptr<SystemEntry>> systems_;
    int systemsRunning_ = 0;
    int nextSystemId_ = 1;
    bool inFrame_ = false;
    bool listsDirty_ = false;
    int hookDepth_ = 0;  // engine work or hooks running; destroys wait while it is above zero
    bool DestroyNowAllowed() const { return !inFrame_ && building_.empty() && hookDepth_ == 0; }

    struct RoutineEntry {
        Ref<Component> owner;
        Component* ownerRaw = nullptr;
        std::string name;
        std::string ownerName;  // for the log, when the owner is gone
        std::coroutine_handle<Routine::promise_type> handle;
        bool stopped = false;
        bool running = false;
        bool awaited = false;  // started by co_await inside another routine
    };
    void RunStep(RoutineEntry* e);
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    Component* currentRoutineOwner_ = nullptr;
    RoutineEntry* currentRoutineEntry_ = nullptr;

    std::vector<std::string> buildScenes_;
    std::string activeSceneName_;
    std::string pendingScene_;
    int sceneHandle_ = 1;
    std::vector<GameObject*> building_;
    friend class GameObject;
};

// Free helpers in the engine's usual spelling.
inline void Destroy(GameObject* go, float delay = 0) { World::Get().Destroy(go, delay); }
inline void Destroy(Component* c) { World::Get().Destroy(c); }
inline void DontDestroyOnLoad(GameObject* go) { World::Get().DontDestroyOnLoad(go); }
inline GameObject* Instantiate(const GameObject* o, Transform* parent = nullptr, bool worldPositionStays = false) {
    return World::Get().Instantiate(o, parent, worldPositionStays);
}
inline GameObject* Instantiate(const GameObject* o, const Vector3& p, const Quaternion& r, Transform* parent = nullptr) {
    return World::Get().Instantiate(o, p, r, parent);
}
template <class T> T* FindObjectOfType(bool includeInactive = false) { return World::Get().FindObjectOfType<T>(includeInactive); }

class SceneManager {
public:
    static void LoadScene(const std::string& name) { World::Get().LoadScene(name); }
    static void LoadScene(int buildIndex) { World::Get().LoadScene(buildIndex); }
    static const std::string& GetActiveSceneName() { return World::Get().activeSceneName(); }
    static int GetActiveSceneBuildIndex() { return World::Get().activeSceneBuildIndex(); }
};

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
    for (auto& go : objects_) {
        if (go->destroyPending()) continue;
        if (!includeInactive && !go->activeInHierarchy()) continue;
        if (auto* c = go->GetComponent<T>()) return c;
    }
    return nullptr;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto& go : objects_) {
        if (go->destroyPending()) continue;
        if (!includeInactive && !go->activeInHierarchy()) continue;
        for (auto* c : go->GetComponents<T>()) out.push_back(c);
    }
    return out;
}

}  // namespace engine
