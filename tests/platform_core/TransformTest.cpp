// Space conventions decide where every obstacle, camera and runner ends up: a wrong Euler order or a
// re-parent that loses the world position puts content visibly in the wrong place.
#include "CoreFixture.h"

#include <glm/gtc/epsilon.hpp>

using namespace core_test;
using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

namespace {
::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    if (glm::all(glm::epsilonEqual(a, b, eps))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << engine::ToString(a) << " vs " << engine::ToString(b) << " (" << a.x << ", "
                                         << a.y << ", " << a.z << ")";
}
bool SameRotation(const Quaternion& a, const Quaternion& b) { return std::fabs(glm::dot(a, b)) > 1 - 1e-5f; }
}  // namespace

class TransformTest : public CoreTest {};

TEST_F(TransformTest, EulerConvention) {
    using engine::Euler;
    // A positive turn about y takes +z towards +x; about x takes +z towards -y (left-handed, y up);
    // about z takes +x towards +y.
    EXPECT_TRUE(Near(Euler(0, 90, 0) * Vector3(0, 0, 1), Vector3(1, 0, 0)));
    EXPECT_TRUE(Near(Euler(90, 0, 0) * Vector3(0, 0, 1), Vector3(0, -1, 0)));
    EXPECT_TRUE(Near(Euler(0, 0, 90) * Vector3(1, 0, 0), Vector3(0, 1, 0)));
    // Order: z first, then x, then y (each about the world axes).
    Quaternion q = Euler(30, 40, 50);
    Quaternion zxy = Euler(0, 40, 0) * Euler(30, 0, 0) * Euler(0, 0, 50);
    EXPECT_TRUE(SameRotation(q, zxy));
    Quaternion wrongOrder = Euler(30, 0, 0) * Euler(0, 40, 0) * Euler(0, 0, 50);
    EXPECT_FALSE(SameRotation(q, wrongOrder));
}

TEST_F(TransformTest, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {{0, 0, 0},     {10, 20, 30},   {350, 1, 359}, {80, 200, 10}, {45, 0, 0},
                             {0, 270, 0},   {300, 45, 120}, {90, 30, 0},   {270, 60, 0},  {0, 0, 180}};
    for (const Vector3& e : cases) {
        Quaternion q = engine::Euler(e);
        Vector3 back = engine::EulerAngles(q);
        EXPECT_TRUE(SameRotation(engine::Euler(back), q)) << engine::ToString(e);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        // Away from the x = +-90 lock, the angles themselves come back (x stays in -90..90 when read).
        if (std::fabs(std::sin(glm::radians(e.x))) < 0.99f && (e.x < 90 || e.x > 270)) {
            EXPECT_TRUE(Near(back, e, 2e-3f)) << engine::ToString(e) << " -> " << engine::ToString(back);
        }
    }
    GameObject* go = GameObject::Create("E");
    go->transform()->SetEulerAngles({10, 20, 30});
    EXPECT_TRUE(Near(go->transform()->eulerAngles(), {10, 20, 30}, 2e-3f));
    go->transform()->SetLocalEulerAngles({0, -90, 0});
    EXPECT_TRUE(Near(go->transform()->localEulerAngles(), {0, 270, 0}, 2e-3f));
}

TEST_F(TransformTest, WorldAndLocalThroughAHierarchyWithScale) {
    GameObject* p = GameObject::Create("P");
    GameObject* c = GameObject::Create("C");
    auto* pt = p->transform();
    auto* ct = c->transform();
    pt->SetPosition({10, 0, 0});
    pt->SetEulerAngles({0, 90, 0});
    pt->SetLocalScale({2, 2, 2});
    ct->SetParent(pt, false);
    ct->SetLocalPosition({0, 0, 1});
    // Local +z of the parent points along world +x, scaled by 2.
    EXPECT_TRUE(Near(ct->position(), {12, 0, 0}));
    EXPECT_TRUE(Near(pt->TransformPoint({0, 1, 1}), {12, 2, 0}));
    EXPECT_TRUE(Near(pt->InverseTransformPoint({12, 2, 0}), {0, 1, 1}));
    EXPECT_TRUE(Near(ct->InverseTransformPoint({12, 0, 2}), {-1, 0, 0}));
    EXPECT_TRUE(Near(ct->TransformPoint({-1, 0, 0}), {12, 0, 2}));
    EXPECT_TRUE(Near(ct->forward(), {1, 0, 0}));
    EXPECT_TRUE(Near(ct->lossyScale(), {2, 2, 2}));

    ct->SetPosition({10, 4, 0});
    EXPECT_TRUE(Near(ct->localPosition(), {0, 2, 0}));
    ct->SetRotation(engine::IdentityRotation());
    EXPECT_TRUE(Near(ct->localEulerAngles(), {0, 270, 0}, 2e-3f));
    ct->Translate({0, 0, 2});
    EXPECT_TRUE(Near(ct->position(), {10, 4, 2}));
}

TEST_F(TransformTest, ReparentKeepsOrResetsWorldPosition) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    GameObject* c = GameObject::Create("C");
    a->transform()->SetPosition({5, 0, 0});
    a->transform()->SetEulerAngles({0, 90, 0});
    b->transform()->SetPosition({1, 2, 3});
    b->transform()->SetEulerAngles({0, 45, 0});

    b->transform()->SetParent(a->transform(), true);
    EXPECT_TRUE(Near(b->transform()->position(), {1, 2, 3}));
    EXPECT_TRUE(SameRotation(b->transform()->rotation(), engine::Euler(0, 45, 0)));
    EXPECT_TRUE(Near(b->transform()->localEulerAngles(), {0, 315, 0}, 2e-3f));

    c->transform()->SetPosition({1, 2, 3});
    c->transform()->SetParent(a->transform(), false);  // keeps the local values: moves in the world
    EXPECT_TRUE(Near(c->transform()->localPosition(), {1, 2, 3}));
    EXPECT_TRUE(Near(c->transform()->position(), {8, 2, -1}));

    b->transform()->SetParent(nullptr, true);
    EXPECT_TRUE(Near(b->transform()->position(), {1, 2, 3}));
    EXPECT_EQ(a->transform()->childCount(), 1);
    EXPECT_EQ(a->transform()->GetChild(0), c->transform());

    // A cycle is refused and logged; nothing moves.
    a->transform()->SetParent(c->transform());
    EXPECT_EQ(a->transform()->parent(), nullptr);
    EXPECT_TRUE(ErrorContains("SetParent")) << AllErrors();
    EXPECT_EQ(a->transform()->Find("C"), c->transform());
}

// World values are kept between changes: every change of a transform, an ancestor or a parent link must
// reach the values kept below it, and what is kept must be what the walk over the parents gives, to the
// last bit (the golden replays hang on it).
TEST_F(TransformTest, KeptWorldValuesFollowEveryChangeAbove) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    GameObject* c = GameObject::Create("C");
    GameObject* other = GameObject::Create("Other");
    auto *at = a->transform(), *bt = b->transform(), *ct = c->transform();
    bt->SetParent(at, false);
    ct->SetParent(bt, false);
    at->SetLocalPosition({1.3f, 0.7f, -2.1f});
    bt->SetLocalEulerAngles({10, 33, 5});
    ct->SetLocalPosition({0.3f, 1.1f, 7.9f});
    other->transform()->SetLocalPosition({-4, 5, 6});
    // The walk the world values come from, done by hand.
    auto expect = [&](const char* after) {
        SCOPED_TRACE(after);
        Vector3 p = ct->localPosition(), s = ct->localScale();
        Quaternion q = ct->localRotation();
        for (const engine::Transform* t = ct->parent(); t; t = t->parent()) {
            p = t->localPosition() + t->localRotation() * (t->localScale() * p);
            q = t->localRotation() * q;
            s *= t->localScale();
        }
        EXPECT_EQ(ct->position(), p);
        EXPECT_EQ(ct->rotation(), q);
        EXPECT_EQ(ct->lossyScale(), s);
        EXPECT_EQ(bt->position(), bt->parent() ? bt->parent()->TransformPoint(bt->localPosition()) : bt->localPosition());
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"first read", [] {}},
        {"root moved", [&] { at->SetLocalPosition({2, 0, 0}); }},
        {"root turned", [&] { at->SetLocalEulerAngles({0, 90, 0}); }},
        {"middle scaled", [&] { bt->SetLocalScale({2, 1, 0.5f}); }},
        {"middle placed in the world", [&] { bt->SetPosition({3, 3, 3}); }},
        {"middle rotated in the world", [&] { bt->SetRotation(engine::Euler(0, 20, 0)); }},
        {"middle turned about itself", [&] { bt->Rotate({5, 0, 0}); }},
        {"root looks at a point", [&] { at->LookAt({9, 1, 4}); }},
        {"middle under another, world kept", [&] { bt->SetParent(other->transform(), true); }},
        {"that one moved", [&] { other->transform()->SetLocalPosition({0, -1, 0}); }},
        {"middle a root", [&] { bt->SetParent(nullptr, false); }},
        {"leaf moved", [&] { ct->Translate({1, 0, 0}); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        expect(what);
        expect(what);  // the kept values
    }
    // A copy of the hierarchy starts from its own values.
    bt->SetParent(at, false);
    (void)ct->position();
    GameObject* copy = engine::Instantiate(a, other->transform(), false);
    engine::Transform* cc = copy->transform()->Find("B/C");
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->position(), cc->parent()->TransformPoint(cc->localPosition()));
}
