// Templates, Instantiate and scenes: the course is built from copies of templates, so a copy whose inner
// references still point at the template (or at the previous copy) breaks every obstacle after the first.
#include "CoreFixture.h"

using namespace core_test;
using engine::GameObject;
using engine::Ref;
using engine::Transform;
using engine::Vector3;
using engine::World;
using Seq = std::vector<std::string>;

namespace core_test {

// Exercises copying objects with Instantiate and building them from template and scene JSON,
// mostly by comparing pointers between original and copy. The small components here act as probes:
// one holds a field of each reference shape and notes what it sees in Awake, one keeps a single
// surviving instance, one asks for a scene load mid-frame. The fixture registers the types that
// JSON names, then each test writes its asset files before loading them. Hook order is read from
// the shared event log, and loading errors are matched by their file and member path.
class CoreSpawnable : public engine::Component {
public:
    float speed = 1;
    int hp = 3;
    std::string label;
    Ref<Transform> inner;
    Ref<GameObject> outer;
    Ref<CoreSpawnable> peer;
    std::vector<Ref<Transform>> marks;
    engine::OrderedMap<Ref<GameObject>> named;
    // Starts at a value no test assigns to speed, so a hook that never ran can't be mistaken for
    // one that saw real data.
    float speedSeenInAwake = -1;
    Transform* innerSeenInAwake = nullptr;
    void Awake() override {
        speedSeenInAwake = speed;
        innerSeenInAwake = inner.get();
    }
    // The names given here are the member names the JSON below uses. The two SeenInAwake members
    // are left out because Awake writes them; they are results, not content.
    static void DeclareFields(engine::FieldList<CoreSpawnable>& f) {
        f("speed", &CoreSpawnable::speed)("hp", &CoreSpawnable::hp)("label", &CoreSpawnable::label)(
            "inner", &CoreSpawnable::inner)("outer", &CoreSpawnable::outer)("peer", &CoreSpawnable::peer)(
            "marks", &CoreSpawnable::marks)("named", &CoreSpawnable::named);
    }
};
CADENCE_COMPONENT(CoreSpawnable);

// The usual "keep the first instance" manager: a second copy removes itself in its Awake.
class CoreKeeper : public HookProbe {
public:
    // Static, so it outlives a single test and SetUp has to clear it. Being a Ref, it can be
    // tested for a destroyed object, which a raw pointer could not.
    static inline Ref<CoreKeeper> instance;
    // Takes over the base probe's declared fields, which is how the scene file can give the second
    // keeper the label "Copy".
    static void DeclareFields(engine::FieldList<CoreKeeper>& f) { f.Inherit<HookProbe>(); }
    void Awake() override {
        // Noted before the duplicate check, so a copy that removes itself still leaves an Awake
        // entry in the log.
        Note("Awake");
        if (instance && instance.get() != this) {
            engine::Destroy(gameObject());
            // Leaving here keeps the duplicate from replacing the instance or marking itself as a
            // survivor of scene loads.
            return;
        }
        instance = this;
        engine::DontDestroyOnLoad(gameObject());
    }
};
CADENCE_COMPONENT(CoreKeeper);
CADENCE_COMPONENT(HookProbe);

// Asks for a scene load from inside a frame.
class CoreLoader : public engine::Component {
public:
    std::string next;
    static inline bool sawOldSceneAfterAsking = false;  // static: the loader itself goes with the old scene
    // Asks once, then looks for an object of the old scene in the same call. Finding it shows that
    // a load requested inside a frame is deferred, not carried out on the spot.
    void Update() override {
        if (next.empty()) return;
        engine::SceneManager::LoadScene(next);
        // Without this, a loader that outlived the load would ask again on its next Update.
        next.clear();
        sawOldSceneAfterAsking = World::Get().Find("Plain") != nullptr;
    }
};

}  // namespace core_test

class ContentTest : public CoreTest {
protected:
    void SetUp() override {
        // What start-up would register for the test's own types.
        cadence_register_component_CoreSpawnable();
        cadence_register_component_CoreKeeper();
        cadence_register_component_HookProbe();
        CoreTest::SetUp();
        // A keeper left from an earlier test must not make this test's first keeper look like a
        // duplicate.
        CoreKeeper::instance = nullptr;
    }
};

TEST_F(ContentTest, InstantiateRemapsInnerReferencesAndCopiesFields) {
    GameObject* outside = GameObject::Create("Outside");
    GameObject* tpl = GameObject::Create("Enemy");
    GameObject* model = GameObject::Create("Model");
    GameObject* hand = GameObject::Create("Hand");
    model->transform()->SetParent(tpl->transform());
    hand->transform()->SetParent(model->transform());
    hand->transform()->SetLocalPosition({0, 1, 0});
    auto* handComp = hand->AddComponent<CoreSpawnable>();
    auto* s = tpl->AddComponent<CoreSpawnable>();
    s->speed = 7;
    s->hp = 9;
    s->label = "boss";
    s->inner = hand->transform();
    s->outer = outside;
    s->peer = handComp;
    // One entry of each kind: inside the template, outside it, and null. The copy must remap the
    // first, keep the second and leave the third empty without dropping its slot.
    s->marks = {hand->transform(), outside->transform(), nullptr};
    s->named["self"] = tpl;
    s->named["other"] = outside;
    tpl->tag = "Enemy";
    tpl->layer = 5;

    // The template is a live scene object here, not a loaded prototype. Position and rotation
    // apply to the copy's root, and the children follow through their local values.
    GameObject* copy = engine::Instantiate(tpl, Vector3(3, 0, 0), engine::Euler(0, 90, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Enemy(Clone)");
    EXPECT_EQ(copy->tag, "Enemy");
    EXPECT_EQ(copy->layer, 5);
    Transform* copyHand = copy->transform()->Find("Model/Hand");
    ASSERT_NE(copyHand, nullptr);
    EXPECT_EQ(copyHand->gameObject()->name, "Hand");
    auto* cs = copy->GetComponent<CoreSpawnable>();
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->speed, 7);
    EXPECT_EQ(cs->hp, 9);
    EXPECT_EQ(cs->label, "boss");
    EXPECT_EQ(cs->inner.get(), copyHand) << "a reference inside the template points at the copy";
    EXPECT_EQ(cs->outer.get(), outside) << "a reference outside stays";
    EXPECT_EQ(cs->peer.get(), copyHand->gameObject()->GetComponent<CoreSpawnable>());
    ASSERT_EQ(cs->marks.size(), 3u);
    EXPECT_EQ(cs->marks[0].get(), copyHand);
    EXPECT_EQ(cs->marks[1].get(), outside->transform());
    EXPECT_FALSE(cs->marks[2]);
    // The template's root counts as inside too, so a reference to it becomes the copy's root.
    EXPECT_EQ(cs->named.Find("self")->get(), copy);
    EXPECT_EQ(cs->named.Find("other")->get(), outside);
    EXPECT_EQ(cs->speedSeenInAwake, 7) << "Awake runs inside Instantiate and sees the copied values";
    EXPECT_EQ(cs->innerSeenInAwake, copyHand);
    EXPECT_EQ(s->inner.get(), hand->transform()) << "the original is untouched";

    EXPECT_NEAR(copy->transform()->position().x, 3, 1e-5);
    // The hand sits 1 above the root, and a turn about the vertical axis leaves that height
    // unchanged.
    EXPECT_NEAR(copyHand->position().y, 1, 1e-5);
    // A 90 degree yaw turns forward from +z to +x.
    EXPECT_NEAR(copy->transform()->forward().x, 1, 1e-5);

    // Under a parent: keep the local values, or keep the world values.
    GameObject* holder = GameObject::Create("Holder");
    holder->transform()->SetPosition({0, 0, 10});
    tpl->transform()->SetPosition({1, 0, 0});
    // With false the template's local z of 0 is kept under a holder at z 10, giving world z 0 + 10
    // = 10. With true on the next line world z stays 0, so the local z has to become -10.
    EXPECT_NEAR(engine::Instantiate(tpl, holder->transform(), false)->transform()->position().z, 10, 1e-5);
    EXPECT_NEAR(engine::Instantiate(tpl, holder->transform(), true)->transform()->position().z, 0, 1e-5);
    EXPECT_EQ(holder->transform()->childCount(), 2);
}

TEST_F(ContentTest, TemplateFilesWithLocalReferences) {
    WriteAsset("Resources/Prefabs/Bullet.json", R"({"name": "Bullet", "components": [{"type": "HookProbe"}]})");
    // A leading "#" means a path inside this template: "#" alone is the root, "#Model/Hand" a
    // descendant, and a ":Type" suffix picks a component on it. Without "#", as in
    // "Prefabs/Bullet", the text names an asset. WriteAsset clears the resource cache, so both
    // files are written before the first Load and the identity checks below compare cached
    // objects.
    WriteAsset("Resources/Prefabs/Enemy.json", R"({
        "name": "Enemy", "tag": "Enemy", "position": [0, 0, 5],
        "components": [{"type": "CoreSpawnable", "speed": 4, "inner": "#Model/Hand", "outer": "Prefabs/Bullet",
                        "peer": "#Model/Hand:CoreSpawnable", "marks": ["#", "#Model"],
                        "named": {"z": "#Model", "a": "#"}}],
        "children": [{"name": "Model", "children": [{"name": "Hand", "active": false,
                      "components": [{"type": "CoreSpawnable", "speed": 2}]}]}]
    })");
    GameObject* tpl = engine::Resources::Load("Prefabs/Enemy");
    ASSERT_NE(tpl, nullptr) << AllErrors();
    EXPECT_TRUE(errors_.empty()) << AllErrors();
    EXPECT_TRUE(tpl->isPrototype());
    EXPECT_EQ(engine::Resources::Load("Prefabs/Enemy"), tpl) << "loaded once";
    EXPECT_EQ(World::Get().liveObjectCount(), 0u) << "a template is not in the scene";
    EXPECT_EQ(engine::FindObjectOfType<CoreSpawnable>(true), nullptr);

    GameObject* a = engine::Instantiate(tpl);
    // The second copy is what exposes references still tied to the template or to the first copy.
    GameObject* b = engine::Instantiate(tpl);
    for (GameObject* c : {a, b}) {
        auto* s = c->GetComponent<CoreSpawnable>();
        Transform* hand = c->transform()->Find("Model/Hand");
        ASSERT_TRUE(s && hand);
        EXPECT_EQ(s->speed, 4);
        EXPECT_EQ(s->inner.get(), hand);
        EXPECT_EQ(s->peer.get(), hand->gameObject()->GetComponent<CoreSpawnable>());
        EXPECT_EQ(s->peer->speed, 2);
        EXPECT_EQ(s->outer.get(), engine::Resources::Load("Prefabs/Bullet")) << "asset references stay shared";
        ASSERT_EQ(s->marks.size(), 2u);
        EXPECT_EQ(s->marks[0].get(), c->transform());
        EXPECT_EQ(s->marks[1].get(), c->transform()->Find("Model"));
        std::vector<std::string> keys;
        for (auto& [k, v] : s->named) keys.push_back(k);
        // A map sorted by key would give "a" before "z".
        EXPECT_EQ(keys, (Seq{"z", "a"})) << "maps keep the file's member order";
        EXPECT_EQ(s->named.Find("a")->get(), c);
        EXPECT_FALSE(hand->gameObject()->activeSelf());
        // No position is passed to Instantiate, so the copy keeps the z of 5 from the file.
        EXPECT_NEAR(c->transform()->position().z, 5, 1e-5);
    }
    EXPECT_NE(a->GetComponent<CoreSpawnable>()->inner.get(), b->GetComponent<CoreSpawnable>()->inner.get());
}

TEST_F(ContentTest, SceneFileWithTemplatesOverridesAndErrorsThatLoadingSurvives) {
    WriteAsset("Resources/Prefabs/Enemy.json", R"({
        "name": "Enemy", "components": [{"type": "CoreSpawnable", "speed": 4, "inner": "#Model"}],
        "children": [{"name": "Model", "components": [{"type": "CoreSpawnable", "label": "model"}]}]
    })");
    // The order of entries matters, since the expected errors name them by index: BadType is
    // objects[2] and BadOverride is objects[5]. Player refers to Boss, which comes later, so
    // references can't be resolved until both exist. Scene paths start with a root object's name,
    // unlike those in a template. In overrides, ":CoreSpawnable" addresses the root's component,
    // "Model:CoreSpawnable" the child's, and "Model" the child object itself.
    WriteAsset("Scenes/Level.json", R"({"objects": [
        {"name": "Player", "components": [{"type": "CoreSpawnable", "outer": "#Boss/Model", "inner": "#Player/Model"}],
         "children": [{"name": "Model"}]},
        {"template": "Prefabs/Enemy", "name": "Boss", "position": [0, 0, 30],
         "overrides": {":CoreSpawnable": {"hp": 50}, "Model:CoreSpawnable": {"speed": 9, "label": "big"},
                       "Model": {"tag": "Respawn"}}},
        {"name": "BadType", "components": [{"type": "CoreSpawnable", "speed": "fast", "hp": 2}]},
        {"name": "BadRef", "components": [{"type": "CoreSpawnable", "inner": "#Nobody/Here"}, {"type": "NoSuchType"}]},
        {"template": "Prefabs/Missing"},
        {"name": "BadOverride", "template": "Prefabs/Enemy", "overrides": {"Nope:CoreSpawnable": {"hp": 1}}},
        {"name": "Last", "components": [{"type": "HookProbe"}]}
    ]})");
    // Must be set before LoadScene, which gets the scene's content through it. The base fixture
    // clears it again in TearDown.
    World::Get().sceneBuilder = [](const std::string& n) { return engine::ContentBuilder::LoadSceneFile(n); };
    World::Get().LoadScene("Level");
    EXPECT_EQ(engine::SceneManager::GetActiveSceneName(), "Level");

    GameObject* player = World::Get().Find("Player");
    GameObject* boss = World::Get().Find("Boss");
    ASSERT_TRUE(player && boss) << AllErrors();
    auto* ps = player->GetComponent<CoreSpawnable>();
    // The same kind of path yields a GameObject here and a Transform on the next line, according
    // to the field's type.
    EXPECT_EQ(ps->outer.get(), boss->transform()->Find("Model")->gameObject());
    EXPECT_EQ(ps->inner.get(), player->transform()->Find("Model"));
    EXPECT_EQ(ps->innerSeenInAwake, ps->inner.get()) << "references are set before any hook runs";
    auto* bs = boss->GetComponent<CoreSpawnable>();
    EXPECT_EQ(bs->hp, 50);
    // The override names only hp, so speed keeps the template's 4.
    EXPECT_EQ(bs->speed, 4);
    EXPECT_EQ(bs->inner.get(), boss->transform()->Find("Model")) << "the template's own reference follows the copy";
    auto* ms = boss->transform()->Find("Model")->gameObject()->GetComponent<CoreSpawnable>();
    EXPECT_EQ(ms->speed, 9);
    EXPECT_EQ(ms->label, "big");
    EXPECT_EQ(ms->speedSeenInAwake, 9) << "overrides are in place before Awake";
    EXPECT_EQ(ms->gameObject()->tag, "Respawn");
    EXPECT_NEAR(boss->transform()->position().z, 30, 1e-5);

    // Wrong-typed member: error with file and member path, the rest of the object still read.
    GameObject* bad = World::Get().Find("BadType");
    ASSERT_NE(bad, nullptr);
    // "fast" can't be read as a number, so speed keeps its default of 1, while hp, which follows
    // it, is still read as 2.
    EXPECT_EQ(bad->GetComponent<CoreSpawnable>()->speed, 1);
    EXPECT_EQ(bad->GetComponent<CoreSpawnable>()->hp, 2);
    EXPECT_TRUE(ErrorContains("Level.json: objects[2].components[0].speed: expected a number, found a text"))
        << AllErrors();
    // With two arguments, both texts must occur in the same error message.
    EXPECT_TRUE(ErrorContains("Level.json", "objects[3].components[0].inner")) << AllErrors();
    EXPECT_TRUE(ErrorContains("#Nobody/Here")) << AllErrors();
    EXPECT_TRUE(ErrorContains("objects[3].components[1]", "NoSuchType")) << AllErrors();
    EXPECT_TRUE(ErrorContains("objects[4].template", "Prefabs/Missing")) << AllErrors();
    EXPECT_TRUE(ErrorContains("objects[5].overrides.Nope:CoreSpawnable", "Nope")) << AllErrors();
    EXPECT_NE(World::Get().Find("BadRef"), nullptr);
    EXPECT_NE(World::Get().Find("Last"), nullptr);
    // As the final entry, this shows that loading got past each bad one. There is no Start because
    // no frame has been stepped yet.
    EXPECT_EQ(Only("Last"), (Seq{"Awake", "OnEnable"}));
    // Guards against the member path being prefixed twice as errors pass through nested objects.
    for (const auto& e : errors_) EXPECT_EQ(e.find("objects: objects"), std::string::npos) << e;
}

TEST_F(ContentTest, SceneLoadKeepsSurvivorsAndASecondCopyRemovesItselfInAwake) {
    WriteAsset("Scenes/First.json", R"({"objects": [
        {"name": "Keeper", "components": [{"type": "CoreKeeper"}]},
        {"name": "Plain", "components": [{"type": "HookProbe"}], "children": [{"name": "PlainChild",
          "components": [{"type": "HookProbe"}]}]}
    ]})");
    WriteAsset("Scenes/Second.json", R"({"objects": [
        {"name": "Keeper", "components": [{"type": "CoreKeeper", "label": "Copy"}]},
        {"name": "Fresh", "components": [{"type": "HookProbe"}]}
    ]})");
    auto& w = World::Get();
    w.sceneBuilder = [](const std::string& n) { return engine::ContentBuilder::LoadSceneFile(n); };
    w.SetBuildScenes({"First", "Second"});
    // Outside a frame the load takes effect at once, so the keeper's instance can be read on the
    // next line.
    w.LoadScene(0);
    Ref<CoreKeeper> first = CoreKeeper::instance;
    ASSERT_TRUE(first);
    Step();
    auto* loader = GameObject::Create("Loader")->AddComponent<CoreLoader>();
    loader->next = "Second";
    // Drops the hooks from the load and the first frame, so the lists below begin with the frame
    // that changes scene.
    Events().clear();
    Step();
    EXPECT_TRUE(CoreLoader::sawOldSceneAfterAsking) << "the load happens at the end of the frame";
    EXPECT_EQ(w.activeSceneName(), "Second");
    EXPECT_EQ(w.activeSceneBuildIndex(), 1);
    // The old scene finishes its whole frame, LateUpdate included, before it is torn down.
    EXPECT_EQ(Only("Plain"), (Seq{"Update", "LateUpdate", "OnDisable", "OnDestroy"}));
    EXPECT_EQ(Only("PlainChild"), (Seq{"Update", "LateUpdate", "OnDisable", "OnDestroy"}));
    EXPECT_EQ(w.Find("Plain"), nullptr);
    EXPECT_EQ(w.Find("Loader"), nullptr);
    EXPECT_TRUE(first) << "the survivor lives on";
    EXPECT_EQ(CoreKeeper::instance.get(), first.get());
    // Destroyed within its own Awake, the copy never gets OnEnable, and so no OnDisable either.
    EXPECT_EQ(Only("Copy"), (Seq{"Awake", "OnDestroy"}));
    EXPECT_EQ(w.FindObjectsOfType<CoreKeeper>(true).size(), 1u);
    Step();
    Step();
    EXPECT_EQ(Only("Copy"), (Seq{"Awake", "OnDestroy"})) << "the copy never starts or updates";
    // One update for each of the four Steps so far: one before the load, the one that loads, and
    // two after it.
    EXPECT_EQ(first->updates, 4);
    // Created at the end of the loading frame, so it is awake and enabled there but first starts
    // and updates in the next one.
    EXPECT_EQ(Only("Fresh"), (Seq{"Awake", "OnEnable", "Start", "Update", "LateUpdate", "Update", "LateUpdate"}));

    // The same pattern outside a frame, through Instantiate: the copy goes, the original stays.
    GameObject* tpl = GameObject::Create("KeeperTemplate");
    // Inactive while the component is added, so that Awake waits until the label is set and its
    // events are logged under "Copy2".
    tpl->SetActive(false);
    tpl->AddComponent<CoreKeeper>()->label = "Copy2";
    tpl->SetActive(true);  // tpl itself is a second copy: it removes itself
    // The original has no label, so this clone logs under its own object name and doesn't mix with
    // the "Copy2" entries.
    GameObject* again = engine::Instantiate(first->gameObject());
    // The Ref can be checked after the Step that destroys the object; the raw pointer would dangle
    // by then.
    Ref<GameObject> hAgain(again);
    Step();
    EXPECT_FALSE(hAgain);
    EXPECT_EQ(Only("Copy2"), (Seq{"Awake", "OnDestroy"}));
    EXPECT_TRUE(first);
    EXPECT_EQ(w.FindObjectsOfType<CoreKeeper>(true).size(), 1u);

    // Only indexes 0 and 1 were set as build scenes, so 7 is out of range and must log an error
    // naming it.
    w.LoadScene(7);
    EXPECT_TRUE(ErrorContains("build index 7")) << AllErrors();
    w.LoadScene("Nowhere");
    EXPECT_TRUE(ErrorContains("Nowhere")) << AllErrors();
    EXPECT_TRUE(first) << "a failed load still keeps survivors";
}
