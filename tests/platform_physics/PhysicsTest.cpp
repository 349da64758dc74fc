// Trigger detection: swept crossings, exact shapes, the pair life cycle and the layer matrix.
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> v;
    return v;
}

// Writes "object enter other" / "object exit other" for every trigger event it receives.
class TriggerProbe : public Component {
public:
    void OnTriggerEnter(Collider& other) override { Log().push_back(gameObject()->name + " enter " + other.gameObject()->name); }
    void OnTriggerExit(Collider& other) override { Log().push_back(gameObject()->name + " exit " + other.gameObject()->name); }
};

// Switches the other object off inside its enter event, as a connector trigger does with itself.
class DeactivateOther : public Component {
public:
    void OnTriggerEnter(Collider& other) override { other.gameObject()->SetActive(false); }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Get().Reset();
        Time::Reset();
        Physics::ResetLayers();
        Log().clear();
        system_ = World::Get().AddSystem(FramePhase::Physics, [] { Physics::Step(); });
    }
    void TearDown() override {
        World::Get().RemoveSystem(system_);
        World::Get().Reset();
        Physics::ResetLayers();
        EXPECT_EQ(Physics::colliderCount(), 0u);
        Time::Reset();
    }
    static GameObject* Box(const std::string& name, Vector3 pos, Vector3 size, int layer = 0) {
        GameObject* go = GameObject::Create(name);
        go->layer = layer;
        go->transform()->SetPosition(pos);
        go->AddComponent<BoxCollider>()->size = size;
        go->AddComponent<TriggerProbe>();
        return go;
    }
    static void Step(double s = 1.0 / 60) { World::Get().Step(s); }
    static std::vector<std::string> Take() {
        auto v = Log();
        Log().clear();
        return v;
    }
    int system_ = 0;
};

using V = std::vector<std::string>;

TEST_F(PhysicsTest, ThinTriggerCrossedInOneLongFrameFiresOneEnterThenExit) {
    GameObject* runner = Box("Runner", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    Box("Gate", {0, 0, 5}, {2, 2, 0.01f});
    Step();
    EXPECT_EQ(Take(), V{});
    runner->transform()->SetPosition({0, 0, 10});  // one frame, far beyond the gate
    Step(1.0 / 3);
    EXPECT_EQ(Take(), (V{"Runner enter Gate", "Gate enter Runner"}));
    Step();  // apart at the end of the sweep: the exit comes at the next step, once
    EXPECT_EQ(Take(), (V{"Runner exit Gate", "Gate exit Runner"}));
    Step();
    runner->transform()->SetPosition({0, 0, 20});
    Step();
    EXPECT_EQ(Take(), V{});
}

TEST_F(PhysicsTest, DiagonalSweepOnlyHitsWhatThePathReallyCrosses) {
    // The box around start and end covers both gates; the runner's path passes only through the first.
    GameObject* runner = Box("Runner", {0, 0, 0}, {0.2f, 0.2f, 0.2f});
    Box("OnPath", {5, 0, 5}, {1, 1, 0.01f});
    Box("OffPath", {8, 0, 2}, {1, 1, 0.01f});
    Step();
    runner->transform()->SetPosition({10, 0, 10});
    Step(1.0 / 3);
    EXPECT_EQ(Take(), (V{"Runner enter OnPath", "OnPath enter Runner"}));
}

TEST_F(PhysicsTest, PairLifeCycleEnterStayExitAndReenable) {
    GameObject* runner = Box("Runner", {0, 0, -2}, {1, 1, 1});
    GameObject* zone = Box("Zone", {0, 0, 0}, {1, 1, 2});
    Step();
    EXPECT_EQ(Take(), V{});
    for (float z : {-1.2f, -0.5f, 0.0f, 0.5f}) {  // enters, then moves about inside: one enter only
        runner->transform()->SetPosition({0, 0, z});
        Step();
    }
    EXPECT_EQ(Take(), (V{"Runner enter Zone", "Zone enter Runner"}));
    EXPECT_EQ(Physics::contactCount(), 1u);

    // Switching a collider off drops its pairs without events; on again, it is tested on its first step.
    zone->GetComponent<BoxCollider>()->SetEnabled(false);
    Step();
    EXPECT_EQ(Physics::contactCount(), 0u);
    zone->GetComponent<BoxCollider>()->SetEnabled(true);
    Step();
    EXPECT_EQ(Take(), (V{"Runner enter Zone", "Zone enter Runner"}));  // the earlier registered side hears first

    runner->transform()->SetPosition({0, 0, 3});
    Step();
    EXPECT_EQ(Take(), (V{"Runner exit Zone", "Zone exit Runner"}));

    // A new collider created over a still one meets it on its first step; a destroyed one leaves quietly.
    GameObject* late = Box("Late", {0, 0, 0.5f}, {0.2f, 0.2f, 0.2f});
    Step();
    EXPECT_EQ(Take(), (V{"Zone enter Late", "Late enter Zone"}));
    engine::Destroy(late);
    Step();
    Step();
    EXPECT_EQ(Take(), V{});
    EXPECT_EQ(Physics::contactCount(), 0u);
}

TEST_F(PhysicsTest, EventsReachTheRigidbodyOwnerAndSurviveHandlersSwitchingThingsOff) {
    GameObject* player = GameObject::Create("Player");
    player->AddComponent<Rigidbody>();
    player->AddComponent<TriggerProbe>();
    player->AddComponent<DeactivateOther>();
    GameObject* body = GameObject::Create("Body");
    body->transform()->SetParent(player->transform(), false);
    body->AddComponent<CapsuleCollider>();  // radius 0.5, height 2, upright
    body->AddComponent<TriggerProbe>();
    EXPECT_EQ(body->GetComponent<Collider>()->attachedRigidbody(), player->GetComponent<Rigidbody>());

    GameObject* connector = Box("Connector", {0, 0, 3}, {2, 2, 0.1f});
    Step();
    player->transform()->SetPosition({0, 0, 6});  // the parent moves; the child collider moves with it
    Step();
    // The player's handler switches the connector off: the connector's own probe then hears nothing.
    EXPECT_EQ(Take(), (V{"Body enter Connector", "Player enter Connector"}));
    EXPECT_FALSE(connector->activeSelf());
    Step();
    EXPECT_EQ(Take(), V{});
}

TEST_F(PhysicsTest, RoundShapesAreTestedAsThemselves) {
    GameObject* ball = GameObject::Create("Ball");
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    ball->AddComponent<TriggerProbe>();
    ball->transform()->SetPosition({0.9f, 0.9f, 0});
    Box("Crate", {0, 0, 0}, {1, 1, 1});
    Step();
    EXPECT_EQ(Take(), V{}) << "bounds overlap at the corner, the sphere does not";
    ball->transform()->SetPosition({0.8f, 0.8f, 0});
    Step();
    EXPECT_EQ(Take(), (V{"Ball enter Crate", "Crate enter Ball"}));

    // A fast ball passing a thin gate's corner within a frame: only a path within reach touches it.
    ball->transform()->SetPosition({0.9f, 0.9f, -5});
    Step();
    Take();
    Box("Gate", {0, 0, 2}, {1, 1, 0.01f});
    Step();
    ball->transform()->SetPosition({0.9f, 0.9f, 5});  // passes 0.57 from the corners: no touch
    Step();
    EXPECT_EQ(Take(), V{});
    ball->transform()->SetPosition({0.7f, 0.7f, -5});  // passes 0.42 from them, far beyond both
    Step();
    EXPECT_EQ(Take(), (V{"Ball enter Crate", "Crate enter Ball", "Ball enter Gate", "Gate enter Ball"}));
}

TEST(PhysicsShapes, OverlapTable) {
    using K = detail::WorldShape;
    auto sphere = [](Vector3 c, float r) {
        K s;
        s.kind = K::Sphere;
        s.a = s.b = c;
        s.radius = r;
        s.box = {c - Vector3(r), c + Vector3(r)};
        return s;
    };
    auto capsule = [](Vector3 a, Vector3 b, float r) {
        K s;
        s.kind = K::Capsule;
        s.a = a;
        s.b = b;
        s.radius = r;
        s.box = {glm::min(a, b) - Vector3(r), glm::max(a, b) + Vector3(r)};
        return s;
    };
    auto box = [](Vector3 c, Vector3 size) {
        K s;
        s.kind = K::Box;
        s.a = s.b = c;
        s.box = Bounds::FromCenterSize(c, size);
        return s;
    };
    struct Case {
        const char* what;
        K a, b;
        bool overlap;
    } cases[] = {
        {"spheres apart", sphere({0, 0, 0}, 0.5f), sphere({1.1f, 0, 0}, 0.5f), false},
        {"spheres touching", sphere({0, 0, 0}, 0.5f), sphere({0.9f, 0, 0}, 0.5f), true},
        {"capsule side vs sphere", capsule({0, -1, 0}, {0, 1, 0}, 0.5f), sphere({0.9f, 0.8f, 0}, 0.5f), true},
        {"capsule end vs sphere diagonal", capsule({0, -1, 0}, {0, 1, 0}, 0.5f), sphere({0.8f, 1.8f, 0}, 0.5f), false},
        {"crossed capsules", capsule({-1, 0, 0}, {1, 0, 0}, 0.1f), capsule({0, 0.15f, -1}, {0, 0.15f, 1}, 0.1f), true},
        {"skew capsules apart", capsule({-1, 0, 0}, {1, 0, 0}, 0.1f), capsule({0, 0.3f, -1}, {0, 0.3f, 1}, 0.1f), false},
        {"capsule vs box corner miss", capsule({1.4f, 1.4f, -1}, {1.4f, 1.4f, 1}, 0.5f), box({0, 0, 0}, {2, 2, 2}), false},
        {"capsule vs box face", capsule({1.4f, 0, -1}, {1.4f, 0, 1}, 0.5f), box({0, 0, 0}, {2, 2, 2}), true},
        {"boxes", box({0, 0, 0}, {1, 1, 1}), box({0.99f, 0, 0}, {1, 1, 1}), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Physics::Overlap(c.a, c.b), c.overlap) << c.what;
        EXPECT_EQ(Physics::Overlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
    }
}

TEST_F(PhysicsTest, ShippedLayerFileMissTriggerMeetsOnlyRewards) {
    ReadContext ctx("Physics.json");
    ASSERT_TRUE(Physics::LoadLayerSettings(CADENCE_SOURCE_DIR "/assets/Physics.json", ctx)) << ctx.errors()[0];
    const int miss = Physics::NameToLayer("MissTrigger"), reward = Physics::NameToLayer("Reward"),
              player = Physics::NameToLayer("Player"), obstacle = Physics::NameToLayer("Obstacle");
    EXPECT_EQ(miss, 10);
    EXPECT_EQ(Physics::LayerToName(5), "UI");
    EXPECT_EQ(Physics::NameToLayer("Nothing"), -1);
    EXPECT_TRUE(Physics::GetLayerCollision(miss, reward));
    EXPECT_TRUE(Physics::GetLayerCollision(reward, miss));
    for (int l = 0; l < Physics::kLayerCount; ++l)
        if (l != reward) {
            EXPECT_FALSE(Physics::GetLayerCollision(miss, l)) << l;
        }
    EXPECT_TRUE(Physics::GetLayerCollision(player, obstacle));
    EXPECT_TRUE(Physics::GetLayerCollision(player, reward));

    // End to end: the miss trigger sweeps past a reward and an obstacle part and reports the reward only.
    GameObject* trailer = Box("Miss", {0, 0, -3}, {1, 1, 0.1f}, miss);
    Box("Coin", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, reward);
    Box("Wall", {0, 0, 1}, {3, 3, 0.2f}, obstacle);
    Step();
    trailer->transform()->SetPosition({0, 0, 3});
    Step();
    EXPECT_EQ(Take(), (V{"Miss enter Coin", "Coin enter Miss"}));

    // A change at run time takes effect at the next step, for pairs already in contact too.
    Physics::SetLayerCollision(miss, obstacle, true);
    trailer->transform()->SetPosition({0, 0, 1});
    Step();
    EXPECT_EQ(Take(), (V{"Miss exit Coin", "Coin exit Miss", "Miss enter Wall", "Wall enter Miss"}));
    Physics::SetLayerCollision(miss, obstacle, false);
    Step();
    EXPECT_EQ(Take(), (V{"Miss exit Wall", "Wall exit Miss"}));
}

TEST_F(PhysicsTest, LayerFileFormatAndErrors) {
    const testsupport::TempDir tmp("cadence-layers");
    const auto& dir = tmp.path();
    const std::string file = (dir / "Physics.json").string();
    auto load = [&](const std::string& text, ReadContext& ctx) {
        std::ofstream(file) << text;
        return Physics::LoadLayerSettings(file, ctx);
    };
    ReadContext good(file);
    ASSERT_TRUE(load(R"({"layers": {"A": 3, "B": 4, "C": 7},
                         "meets": {"A": ["B"], "B": ["A", 7]}, "ignore": [["Default", "C"]]})", good)) << good.errors()[0];
    EXPECT_TRUE(Physics::GetLayerCollision(3, 4));
    EXPECT_FALSE(Physics::GetLayerCollision(3, 7));
    EXPECT_TRUE(Physics::GetLayerCollision(4, 7));
    EXPECT_FALSE(Physics::GetLayerCollision(0, 7));
    EXPECT_TRUE(Physics::GetLayerCollision(0, 0));
    EXPECT_EQ(Physics::LayerToName(0), "Default");

    // One case per kind of fault: the whole problem line, file and member path included.
    struct Bad {
        const char* text;
        std::vector<std::string> problems;
    } bad[] = {
        {"{not json", {"not valid JSON"}},
        {R"({"layers": [1, 2]})", {"layers: expected an object, found a list"}},
        {R"({"layers": {"A": 2.5}})", {"layers.A: expected a layer name or number 0..31, found a number"}},
        {R"({"layers": {"A": "x"}})", {"layers.A: expected a layer number 0..31, found a text"}},
        {R"({"layers": {"A": 32}})", {"layers.A: layer number 32 is outside 0..31"}},
        {R"({"layers": {"A": 3, "B": 3}})", {"layers.B: layer 3 is already named \"A\""}},
        {R"({"layers": {"Default": 4}})", {"layers.Default: \"Default\" must be layer 0"}},
        {R"({"layers": {"A": 3}, "meets": {"A": ["Nope", 40]}})",
         {"meets.A[0]: unknown layer \"Nope\"", "meets.A[1]: layer number 40 is outside 0..31"}},
        {R"({"meets": {"Ghost": [], "33": []}})", {"meets.Ghost: unknown layer \"Ghost\"", "meets.33: layer number 33 is outside 0..31"}},
        {R"({"meets": {"Default": "UI"}})", {"meets.Default: expected a list, found a text"}},
        {R"({"ignore": [["Default"], [0, 1, 2]]})",
         {"ignore[0]: expected a pair of layers [a, b], found 1 of them", "ignore[1]: expected a pair of layers [a, b], found 3 of them"}},
        {R"({"ignore": [[0, "Nope"]]})", {"ignore[0][1]: unknown layer \"Nope\""}},
    };
    for (const auto& b : bad) {
        ReadContext ctx(file);
        EXPECT_FALSE(load(b.text, ctx)) << b.text;
        std::vector<std::string> want;
        for (const auto& p : b.problems) want.push_back(file + ": " + p);
        EXPECT_EQ(ctx.errors(), want) << b.text;
        // Nothing changed: the last good file still holds.
        EXPECT_FALSE(Physics::GetLayerCollision(3, 7));
        EXPECT_EQ(Physics::LayerToName(3), "A");
    }
}

}  // namespace
