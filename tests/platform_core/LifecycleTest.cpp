// The hook order is what every game component leans on: a manager that is awoken twice registers twice,
// a Start that runs after the first Update reads uninitialised state, a handle that stays live after a
// destroy lets a dead obstacle be hit. These tests walk an object through its whole life.
#include "CoreFixture.h"

using namespace core_test;
using engine::GameObject;
using engine::Ref;
using engine::World;
using Seq = std::vector<std::string>;

namespace {

// Runs a callback from its Update (how game code reacts mid-frame).
class FrameAction : public engine::Component {
public:
    std::function<void(FrameAction&)> action;
    void Update() override {
        if (action) action(*this);
    }
};

class Thrower : public HookProbe {
public:
    void Update() override {
        Note("Update");
        throw std::runtime_error("boom in update");
    }
};

// Looks, while it is destroyed, at an object destroyed before it in the same frame.
class Witness : public engine::Component {
public:
    Ref<GameObject> earlier;
    bool* sawEarlierLive = nullptr;
    bool* foundEarlier = nullptr;
    // What its parent lists while the siblings destroyed before it are gone, and a newcomer it moves there.
    int* siblingsSeen = nullptr;
    int* ownIndex = nullptr;
    GameObject* newcomer = nullptr;
    void OnDestroy() override {
        *sawEarlierLive = static_cast<bool>(earlier);
        *foundEarlier = engine::World::Get().FindGameObjectWithTag("Earlier") != nullptr;
        *siblingsSeen = transform()->parent()->childCount();
        *ownIndex = transform()->GetSiblingIndex();
        newcomer->transform()->SetParent(transform()->parent(), false);
    }
};

class NullUser : public engine::Component {
public:
    Ref<GameObject> target;
    void Update() override { target->name = "x"; }
};

}  // namespace

class LifecycleTest : public CoreTest {};

TEST_F(LifecycleTest, FullLifeAcrossActivateDeactivateReactivateAndDestroy) {
    GameObject* go = GameObject::Create("A");
    go->AddComponent<HookProbe>();
    EXPECT_EQ(Only("A"), (Seq{"Awake", "OnEnable"}));  // an active object wakes its component at once
    Events().clear();

    Step();
    Step();
    EXPECT_EQ(Only("A"), (Seq{"Start", "Update", "LateUpdate", "Update", "LateUpdate"}));
    Events().clear();

    go->SetActive(false);
    Step();
    EXPECT_EQ(Only("A"), (Seq{"OnDisable"}));
    go->SetActive(false);  // no second OnDisable
    Events().clear();

    go->SetActive(true);
    Step();
    EXPECT_EQ(Only("A"), (Seq{"OnEnable", "Update", "LateUpdate"}));  // no second Awake or Start
    Events().clear();

    // Destroyed from inside a frame: hooks and the handle change only at the end of that frame.
    Ref<GameObject> handle(go);
    auto* killer = GameObject::Create("Killer")->AddComponent<FrameAction>();
    bool liveInFrame = false;
    killer->action = [&](FrameAction&) {
        engine::Destroy(go);
        liveInFrame = static_cast<bool>(handle);
    };
    Step();
    EXPECT_TRUE(liveInFrame);
    EXPECT_FALSE(handle);
    // A's Update came before the killer's (creation order); once marked it gets no LateUpdate.
    EXPECT_EQ(Only("A"), (Seq{"Update", "OnDisable", "OnDestroy"}));
}

TEST_F(LifecycleTest, ComponentEnabledOnItsOwn) {
    GameObject* go = GameObject::Create("A");
    auto* p = go->AddComponent<HookProbe>();
    p->SetEnabled(false);
    Step();
    EXPECT_EQ(Only("A"), (Seq{"Awake", "OnEnable", "OnDisable"}));
    Events().clear();
    p->SetEnabled(true);
    Step();
    EXPECT_EQ(Only("A"), (Seq{"OnEnable", "Start", "Update", "LateUpdate"}));
    Events().clear();
    // Disabled while its object is inactive: no hook now, and no OnEnable when the object comes back.
    go->SetActive(false);
    p->SetEnabled(false);
    go->SetActive(true);
    Step();
    EXPECT_EQ(Only("A"), (Seq{"OnDisable"}));
}

TEST_F(LifecycleTest, DisabledBeforeFirstFrameWakesButNeverStartsUntilEnabled) {
    GameObject* go = GameObject::Create("A");
    go->SetActive(false);
    auto* p = go->AddComponent<HookProbe>();
    p->SetEnabled(false);
    go->SetActive(true);
    Step();
    Step();
    EXPECT_EQ(Only("A"), (Seq{"Awake"}));
    p->SetEnabled(true);
    Step();
    EXPECT_EQ(Only("A"), (Seq{"Awake", "OnEnable", "Start", "Update", "LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsAndUpdatesNextFrame) {
    auto* adder = GameObject::Create("Adder")->AddComponent<FrameAction>();
    GameObject* target = GameObject::Create("New");
    int frameOfAdd = -1;
    adder->action = [&](FrameAction& self) {
        target->AddComponent<HookProbe>();
        frameOfAdd = engine::Time::frameCount;
        self.action = nullptr;
    };
    Step();
    EXPECT_EQ(Only("New"), (Seq{"Awake", "OnEnable"})) << "no Start or Update in the frame it was added";
    Step();
    EXPECT_EQ(Only("New"), (Seq{"Awake", "OnEnable", "Start", "Update", "LateUpdate"}));
    EXPECT_EQ(frameOfAdd, 1);
}

TEST_F(LifecycleTest, OnDestroyOnlyForAwokenComponents) {
    GameObject* sleeping = GameObject::Create("Sleeping");
    sleeping->SetActive(false);
    sleeping->AddComponent<HookProbe>();
    GameObject* awake = GameObject::Create("Awake");
    awake->AddComponent<HookProbe>();
    awake->SetActive(false);
    engine::Destroy(sleeping);
    engine::Destroy(awake);
    Step();
    EXPECT_TRUE(Only("Sleeping").empty());
    EXPECT_EQ(Only("Awake"), (Seq{"Awake", "OnEnable", "OnDisable", "OnDestroy"}));
    EXPECT_EQ(World::Get().liveObjectCount(), 0u);
}

TEST_F(LifecycleTest, DestroyingOneComponentLeavesItsObject) {
    GameObject* go = GameObject::Create("A");
    auto* p = go->AddComponent<HookProbe>();
    Ref<HookProbe> h(p);
    auto* killer = GameObject::Create("K")->AddComponent<FrameAction>();
    killer->action = [&](FrameAction& self) {
        engine::Destroy(p);
        EXPECT_EQ(go->GetComponent<HookProbe>(), nullptr) << "a component being destroyed counts as none";
        self.action = nullptr;
    };
    Step();
    EXPECT_FALSE(h);
    Ref<GameObject> g(go);
    EXPECT_TRUE(g);
    Step();
    EXPECT_EQ(Only("A"), (Seq{"Awake", "OnEnable", "Start", "Update", "OnDisable", "OnDestroy"}));
}

TEST_F(LifecycleTest, DelayedDestroyWaitsScaledTime) {
    engine::Time::SetTimeScale(0.5f, "test");
    GameObject* go = GameObject::Create("A");
    Ref<GameObject> h(go);
    engine::Destroy(go, 1.0f);
    int frames = 0;
    while (h && frames < 1000) {
        Step(0.1);
        ++frames;
    }
    EXPECT_EQ(frames, 20) << "1 s of game time at half speed is 2 s of 0.1 s frames";

    // An earlier plain destroy wins over a pending delayed one, and nothing fires twice.
    GameObject* b = GameObject::Create("B");
    b->AddComponent<HookProbe>();
    engine::Destroy(b, 5.0f);
    engine::Destroy(b);
    Step();
    Step(0.3);
    for (int i = 0; i < 60; ++i) Step(0.3);
    EXPECT_EQ(Only("B"), (Seq{"Awake", "OnEnable", "OnDisable", "OnDestroy"}));
}

TEST_F(LifecycleTest, ChildrenFollowTheirParentsActivation) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C");
    GameObject* quiet = GameObject::Create("Q");
    child->transform()->SetParent(parent->transform());
    quiet->transform()->SetParent(parent->transform());
    quiet->SetActive(false);
    parent->SetActive(false);
    child->AddComponent<HookProbe>();  // under an inactive parent: asleep
    quiet->AddComponent<HookProbe>();
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());

    parent->SetActive(true);
    EXPECT_EQ(Only("C"), (Seq{"Awake", "OnEnable"}));
    EXPECT_TRUE(Only("Q").empty()) << "a child switched off on its own stays off";
    Events().clear();

    parent->SetActive(false);
    EXPECT_EQ(Only("C"), (Seq{"OnDisable"}));
    Events().clear();

    // Reactivating the parent wakes the child again; moving it under an inactive object sends it to sleep.
    parent->SetActive(true);
    child->transform()->SetParent(nullptr);
    GameObject* off = GameObject::Create("Off");
    off->SetActive(false);
    child->transform()->SetParent(off->transform());
    EXPECT_EQ(Only("C"), (Seq{"OnEnable", "OnDisable"}));

    // Destroying the parent takes its children with it, children's hooks included.
    Events().clear();
    child->transform()->SetParent(parent->transform());
    Ref<GameObject> hc(child), hq(quiet);
    engine::Destroy(parent);
    Step();
    EXPECT_FALSE(hc);
    EXPECT_FALSE(hq);
    EXPECT_EQ(Only("C"), (Seq{"OnEnable", "OnDisable", "OnDestroy"}));
    EXPECT_TRUE(Only("Q").empty());
}

TEST_F(LifecycleTest, WeakHandles) {
    GameObject* go = GameObject::Create("A");
    auto* p = go->AddComponent<HookProbe>();
    Ref<HookProbe> hp(p);
    Ref<engine::Component> base = hp;  // converting copy shares liveness
    Ref<GameObject> hg(go);
    EXPECT_TRUE(hp && base && hg);
    EXPECT_EQ(hp.get(), p);
    EXPECT_TRUE(hp == base);
    EXPECT_EQ(engine::RefCast<HookProbe>(base).get(), p);
    EXPECT_FALSE(engine::RefCast<FrameAction>(base));

    engine::Destroy(go);
    Step();
    EXPECT_FALSE(hp);
    EXPECT_FALSE(base);
    EXPECT_FALSE(hg);
    EXPECT_EQ(hp.get(), nullptr);
    EXPECT_TRUE(hp == nullptr);
    EXPECT_THROW(hp->label = "x", engine::NullReferenceError);
    EXPECT_THROW((void)*hg, engine::NullReferenceError);
    EXPECT_FALSE(Ref<GameObject>());
}

TEST_F(LifecycleTest, ObjectsDestroyedInOneFrameAreGoneForTheHooksOfTheRest) {
    // Thousands of buttons under one grid, destroyed in one frame: each in order, each gone for good
    // before the next one's hooks run, and nothing of them left in the frame after.
    GameObject* grid = GameObject::Create("Grid");
    std::vector<GameObject*> buttons;
    for (int i = 0; i < 3000; ++i) {
        GameObject* b = GameObject::Create("Button");
        b->transform()->SetParent(grid->transform(), false);
        GameObject::Create("Label")->transform()->SetParent(b->transform(), false);
        buttons.push_back(b);
    }
    buttons.front()->tag = "Earlier";
    auto* witness = buttons.back()->AddComponent<Witness>();
    witness->earlier = buttons.front();
    bool sawEarlierLive = true, foundEarlier = true;
    witness->sawEarlierLive = &sawEarlierLive;
    witness->foundEarlier = &foundEarlier;
    int siblingsSeen = -1, ownIndex = -1;
    witness->siblingsSeen = &siblingsSeen;
    witness->ownIndex = &ownIndex;
    GameObject* newcomer = GameObject::Create("Newcomer");
    witness->newcomer = newcomer;
    Ref<Witness> witnessRef(witness);
    auto* probe = buttons[1500]->transform()->GetChild(0)->gameObject()->AddComponent<HookProbe>();
    probe->label = "mid";
    const size_t before = World::Get().liveObjectCount();
    Step();
    auto* killer = GameObject::Create("Killer")->AddComponent<FrameAction>();
    killer->action = [&](FrameAction& self) {
        for (GameObject* b : buttons) engine::Destroy(b);
        self.action = nullptr;
    };
    Events().clear();
    Step();
    EXPECT_FALSE(witnessRef);
    EXPECT_FALSE(sawEarlierLive) << "a handle to an object destroyed earlier in the frame still works";
    EXPECT_FALSE(foundEarlier) << "a query still finds an object destroyed earlier in the frame";
    EXPECT_EQ(siblingsSeen, 1) << "the parent still lists children destroyed earlier in the frame";
    EXPECT_EQ(ownIndex, 0);
    EXPECT_EQ(World::Get().liveObjectCount(), before - 6000 + 1);  // the killer is new
    ASSERT_EQ(grid->transform()->childCount(), 1) << "only the newcomer moved there while the batch ran";
    EXPECT_EQ(grid->transform()->GetChild(0), newcomer->transform());
    EXPECT_EQ(Events(), (Seq{"mid:Update", "mid:OnDisable", "mid:OnDestroy"}));
    Step();
    EXPECT_EQ(Events().size(), 3u) << "a destroyed component still updates";
}

TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndTheNextComponentStillUpdates) {
    GameObject* go = GameObject::Create("T");
    go->AddComponent<Thrower>();
    GameObject::Create("Next")->AddComponent<HookProbe>();
    auto* user = GameObject::Create("U")->AddComponent<NullUser>();  // dereferences an empty handle
    (void)user;
    GameObject::Create("Last")->AddComponent<HookProbe>();
    Step();
    Step();
    EXPECT_EQ(Only("Next"), (Seq{"Awake", "OnEnable", "Start", "Update", "LateUpdate", "Update", "LateUpdate"}));
    EXPECT_EQ(Only("Last"), (Seq{"Awake", "OnEnable", "Start", "Update", "LateUpdate", "Update", "LateUpdate"}));
    EXPECT_TRUE(ErrorContains("Update", "boom in update")) << AllErrors();
    EXPECT_TRUE(ErrorContains("NullUser.Update", "destroyed or missing")) << AllErrors();
}

TEST_F(LifecycleTest, FrameOrderIsCreationOrderAndStartComesBeforeAnyUpdate) {
    for (const char* n : {"one", "two", "three"}) GameObject::Create(n)->AddComponent<HookProbe>();
    Events().clear();
    Step();
    EXPECT_EQ(Events(), (Seq{"one:Start", "two:Start", "three:Start", "one:Update", "two:Update", "three:Update",
                             "one:LateUpdate", "two:LateUpdate", "three:LateUpdate"}));
}

// Inactive objects leave the frame lists and come back to their place in creation order: a switch made
// in the middle of a frame's updates reaches the components after the one that made it in that same
// frame, and those before it from the next.
TEST_F(LifecycleTest, ObjectsSwitchedOnMidFrameKeepCreationOrder) {
    GameObject* early = GameObject::Create("early");
    early->AddComponent<HookProbe>();
    auto* switcher = GameObject::Create("switcher")->AddComponent<FrameAction>();
    GameObject* late = GameObject::Create("late");
    late->AddComponent<HookProbe>();
    GameObject* never = GameObject::Create("never");  // off before its first frame: never started
    never->SetActive(false);
    never->AddComponent<HookProbe>();
    Step();
    early->SetActive(false);
    late->SetActive(false);
    Step();
    Step();  // both parked by now
    Events().clear();
    int frame = 0;
    switcher->action = [&](FrameAction&) {
        if (++frame == 1) {
            early->SetActive(true);
            late->SetActive(true);
            never->SetActive(true);
        } else if (frame == 3) {
            late->SetActive(false);
            late->SetActive(true);  // off and on within one frame: still in its place
        }
    };
    Step();
    EXPECT_EQ(Events(), (Seq{"early:OnEnable", "late:OnEnable", "never:Awake", "never:OnEnable", "late:Update",
                             "early:LateUpdate", "late:LateUpdate"}));
    Events().clear();
    Step();
    EXPECT_EQ(Events(), (Seq{"never:Start", "early:Update", "late:Update", "never:Update", "early:LateUpdate",
                             "late:LateUpdate", "never:LateUpdate"}));
    Events().clear();
    Step();
    EXPECT_EQ(Events(), (Seq{"early:Update", "late:OnDisable", "late:OnEnable", "late:Update", "never:Update",
                             "early:LateUpdate", "late:LateUpdate", "never:LateUpdate"}));
    // A parked object destroyed, and one switched on and destroyed in the same frame, go cleanly.
    never->SetActive(false);
    Step();
    Step();
    Ref<GameObject> hn(never);
    switcher->action = [&](FrameAction&) {
        late->SetActive(false);
        never->SetActive(true);
        engine::Destroy(never);
        engine::Destroy(early);
    };
    Step();
    switcher->action = nullptr;
    Events().clear();
    Step();
    EXPECT_FALSE(hn);
    EXPECT_TRUE(Events().empty()) << Events().front();
}

TEST_F(LifecycleTest, QueriesByTypeAndTag) {
    GameObject* a = GameObject::Create("a");
    a->tag = "Player";
    a->AddComponent<HookProbe>();
    GameObject* b = GameObject::Create("b");
    b->tag = "Player";
    b->AddComponent<HookProbe>();
    b->SetActive(false);
    GameObject* c = GameObject::Create("c");
    c->AddComponent<FrameAction>();
    GameObject* d = GameObject::Create("d");
    d->AddComponent<Thrower>()->SetEnabled(false);

    auto& w = World::Get();
    EXPECT_EQ(w.FindGameObjectWithTag("Player"), a);
    EXPECT_EQ(w.FindGameObjectsWithTag("Player").size(), 1u) << "inactive objects are not found";
    EXPECT_EQ(w.FindObjectsOfType<HookProbe>(true).size(), 3u);
    EXPECT_EQ(engine::FindObjectOfType<FrameAction>(), c->GetComponent<FrameAction>());
    EXPECT_EQ(w.FindObjectsOfType<HookProbe>().size(), 2u) << "a base type finds its derived types";
    EXPECT_EQ(w.Find("b"), nullptr);
    EXPECT_EQ(w.Find("c"), c);

    engine::Destroy(a);  // pending destruction already hides it
    engine::Destroy(c->GetComponent<FrameAction>());
    Step();
    EXPECT_EQ(w.FindGameObjectWithTag("Player"), nullptr);
    EXPECT_EQ(engine::FindObjectOfType<FrameAction>(), nullptr);
    EXPECT_EQ(engine::FindObjectOfType<HookProbe>(true), b->GetComponent<HookProbe>());
    EXPECT_EQ(engine::FindObjectOfType<Thrower>(), d->GetComponent<Thrower>()) << "disabled components are still found";
}
