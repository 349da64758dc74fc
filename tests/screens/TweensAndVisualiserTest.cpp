// Number and text tweens, the quality sprite's pop, and the beat-mark strip's distances, timing and
// clean-up.
#include "ScreensFixture.h"

#include "platform/ui/UIWidget.h"
#include "screens/BattleScreen.h"
#include "screens/SpriteQuality.h"
#include "screens/TweenNumber.h"
#include "screens/TweenText.h"
#include "song/MusicVisual.h"
#include "song/MusicVisualManager.h"

using namespace screens_test;

// Sample is called by hand with a factor, so the arithmetic is checked without running frames;
// only the last count, started by Begin, is played in real steps.
TEST_F(ScreensTest, TweenNumberCountsInSinglePrecisionAndBeginWithNoTimeJumps) {
    auto* go = engine::GameObject::Create("Count");
    auto* label = go->AddComponent<engine::UILabel>();
    auto* t = go->AddComponent<TweenNumber>();
    t->from = 500;
    t->to = 350;
    // Halfway from 500 to 350 is 500 + (350 - 500) * 0.5 = 425, so the tween must count down as
    // well as up.
    t->Sample(0.5f, false);
    EXPECT_EQ(label->GetText(), "425");
    t->Sample(1.0f, true);
    EXPECT_EQ(label->GetText(), "350");
    t->header = "x";
    // Without the clamp a factor of 2 would give 500 - 300 = 200; the header goes in front of the
    // number.
    t->Sample(2.0f, false);  // clamped
    EXPECT_EQ(label->GetText(), "x350");

    auto* go2 = engine::GameObject::Create("Rank");
    auto* label2 = go2->AddComponent<engine::UILabel>();
    // With a duration of 0 the label must show the target before Begin returns, with no frame
    // stepped, and the tween is left disabled.
    TweenNumber* b = TweenNumber::Begin(go2, 0, 77);
    EXPECT_EQ(label2->GetText(), "77");
    EXPECT_FALSE(b->enabled());
    // A later count starts from what it showed last.
    b = TweenNumber::Begin(go2, 1, 7);
    EXPECT_EQ(b->from, 77);
    // 1.1 s is 66 fixed steps, a little more than the 1 s count, so rounding in the summed time
    // cannot leave it unfinished.
    Seconds(1.1f);
    EXPECT_EQ(label2->GetText(), "7");
}

TEST_F(ScreensTest, TweenTextRunsLettersThroughTheAlphabetInTheTargetsCase) {
    struct Case {
        // Sample may rewrite the tween's own start text to fit the target's length; fromAfter is
        // what it must hold afterwards.
        std::string from, to;
        float f;
        std::string shown, fromAfter;
    };
    // Letters move by their place in the alphabet: a is 0 and e is 4, so a factor of 0.5 gives 2,
    // which is c. The case comes from the target, so "A" to "e" ends in lower case.
    const Case cases[] = {
        {"a", "e", 0.5f, "c", "a"},
        {"A", "e", 1.0f, "e", "A"},
        {"A", "E", 0.5f, "C", "A"},
        {"ab", "abcd", 1.0f, "abcd", "ab  "},  // padded with spaces on the first sample
        {"abcdef", "xyz", 1.0f, "xyz", "abc"},  // cut to the target's length
        {"abc", "abc", 0.3f, "abc", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        // A new object for each row, because the start text changed by one sample would carry over
        // into the next row.
        auto* go = engine::GameObject::Create("Text");
        auto* label = go->AddComponent<engine::UILabel>();
        auto* t = go->AddComponent<TweenText>();
        t->from = c.from;
        t->to = c.to;
        t->Sample(c.f, false);
        EXPECT_EQ(t->number(), c.shown);
        EXPECT_EQ(label->GetText(), c.shown);
        EXPECT_EQ(t->from, c.fromAfter);
    }
}

TEST_F(ScreensTest, QualitySpriteRestartsItsPopWhenShownAgain) {
    Boot();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    SpriteQuality* q = BattleScreen::instance->lstSpriteQuality[1].get();
    q->SetActivate(true);
    // Half a second is enough for the pop to end at full scale, so the next check can tell a
    // restart from a pop still running.
    Seconds(0.5f);
    EXPECT_FLOAT_EQ(q->myTweenScale->transform()->localScale().x, 1.0f);
    // The sprite is already active here, so showing it again must restart the pop by itself. The
    // scale is read before any frame and has to be back at 0.5 at once.
    q->SetActivate(true);
    EXPECT_FLOAT_EQ(q->myTweenScale->transform()->localScale().x, 0.5f);
    q->SetActivate(false);
    EXPECT_FALSE(q->gameObject()->activeSelf());
}

namespace {

// A strip laid out in world units: start point x 10, arrow x 2, end point x 0.
struct Strip {
    // Plain pointers to objects created in the world; this struct owns none of them, and they must
    // not be used after the world is reset.
    MusicVisualManager* mgr = nullptr;
    engine::Transform *from = nullptr, *arrow = nullptr, *to = nullptr, *spawn = nullptr;
};

// Builds the strip by hand and wires its references, but leaves OnInit to the test, so that
// moveTime can be set before the distances and times are worked out.
Strip MakeStrip() {
    Strip s;
    auto* root = engine::GameObject::Create("UIRoot");
    root->AddComponent<engine::UIRoot>();
    auto* strip = engine::GameObject::Create("Strip");
    strip->transform()->SetParent(root->transform(), false);
    auto child = [&](const char* n, float x) {
        auto* g = engine::GameObject::Create(n);
        g->transform()->SetParent(strip->transform(), false);
        g->transform()->SetLocalPosition({x, 0, 0});
        return g->transform();
    };
    s.spawn = child("Spawn", 0);
    s.from = child("From", 10);
    s.arrow = child("Arrow", 2);
    s.to = child("To", 0);
    // The mark template: a picture and a transform tween whose end hides the mark.
    auto* mark = engine::World::Get().CreatePrototype("Mark");
    // The picture is a child of the mark, so its width can be scaled without scaling the object
    // that slides.
    auto* pic = engine::World::Get().CreatePrototype("Picture");
    pic->transform()->SetParent(mark->transform(), false);
    auto* mv = mark->AddComponent<MusicVisual>();
    auto* tw = mark->AddComponent<engine::TweenTransform>();
    // Disabled on the template, so that a copy does not begin to slide before the strip has given
    // it its end points and duration.
    tw->SetEnabled(false);
    // The callback is bound by component and method name as text. Renaming OnEndPlayVS would still
    // compile, but the marks would no longer hide at the end.
    tw->onFinished.push_back({engine::Ref<engine::GameObject>(mark), "MusicVisual", "OnEndPlayVS", ""});
    mv->spriteTransform = engine::Ref<engine::Transform>(pic->transform());
    mv->myTweenTransform = engine::Ref<engine::TweenTransform>(tw);
    auto* startTpl = engine::World::Get().CreatePrototype("StartPoint");
    s.mgr = strip->AddComponent<MusicVisualManager>();
    s.mgr->musicVisualPrefab = engine::Ref<engine::GameObject>(mark);
    s.mgr->fromTransformPrefab = engine::Ref<engine::GameObject>(startTpl);
    s.mgr->spawnTransform = engine::Ref<engine::Transform>(s.spawn);
    s.mgr->targetFrom = engine::Ref<engine::Transform>(s.from);
    s.mgr->pivotArrowTransform = engine::Ref<engine::Transform>(s.arrow);
    s.mgr->targetMoveTo = engine::Ref<engine::Transform>(s.to);
    return s;
}

// Inactive marks are included, so a mark that has already hidden itself is still found. The last
// one is taken as the newest, which relies on new marks being added after the older children; null
// when there is none.
MusicVisual* LastMark(engine::Transform* under) {
    auto marks = under->gameObject()->GetComponentsInChildren<MusicVisual>(true);
    return marks.empty() ? nullptr : marks.back();
}

}  // namespace

TEST_F(ScreensTest, StripMeasuresItsPointsAndMarksPassTheArrowOnTheirBeat) {
    // Must be set before OnInit, which derives the rest from it: 10 - 2 = 8 units to the arrow, 10
    // - 0 = 10 in total, factor 10 / 8 = 1.25, so 4 * 1.25 = 5 s for the whole way and 5 - 4 = 1 s
    // after the arrow.
    MusicVisualManager::strip.moveTime = 4;
    Strip s = MakeStrip();
    s.mgr->OnInit();
    EXPECT_FLOAT_EQ(MusicVisualManager::strip.totalDistance, 8);
    EXPECT_FLOAT_EQ(MusicVisualManager::strip.distanceFromTo, 10);
    EXPECT_FLOAT_EQ(MusicVisualManager::strip.moveTimeFactor, 1.25f);
    EXPECT_FLOAT_EQ(MusicVisualManager::strip.timeMoveFromTo, 5);
    EXPECT_FLOAT_EQ(MusicVisualManager::strip.timeAfterPassArrow, 1);

    // On time: from the fixed start point, 10 units in 5 s, at the arrow after 4 s.
    s.mgr->InitMusicVisual(0.4f, 4, true);
    MusicVisual* m = LastMark(s.from);
    ASSERT_TRUE(m);
    // The width follows the window and not the time left: 0.4 gives 0.1 here and again for the
    // late marks below.
    EXPECT_FLOAT_EQ(m->spriteTransform->localScale().x, 0.1f);
    EXPECT_FLOAT_EQ(m->myTweenTransform->duration, 5);
    Seconds(4);
    // The mark moves 2 units a second, about 0.03 a frame, so the tolerance of 0.2 allows for some
    // six frames.
    EXPECT_NEAR(m->transform()->position().x, 2, 0.2);
    Seconds(1.1f);
    EXPECT_FALSE(m->gameObject()->activeSelf());
    EXPECT_TRUE(s.from->gameObject()->activeSelf());  // the fixed start point stays

    struct Case {
        float window, timeLeft;
        float startX, scale, duration;
    };
    // At 2 units a second, 1.5 s left starts at 2 + 1.5 * 2 = 5 and lasts 1.5 + 1 = 2.5 s. With
    // -0.5 s the start is 2 - 1 = 1 and 0.5 s remain.
    const Case cases[] = {
        {0.4f, 1.5f, 5, 0.1f, 2.5f},     // late: 3 units right of the arrow, 2.5 s to the end
        {0, 1.5f, 5, 0.0125f, 2.5f},     // no safe window: the short default width
        {0.4f, -0.5f, 1, 0.1f, 0.5f},    // past beat after a revive: beyond the arrow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeLeft);
        s.mgr->InitMusicVisual(c.window, c.timeLeft, false);
        // Late marks hang under the arrow and not under the fixed start point, so they are looked
        // up there.
        MusicVisual* late = LastMark(s.arrow);
        ASSERT_TRUE(late);
        EXPECT_NEAR(late->refTransform->position().x, c.startX, 1e-4);
        EXPECT_NEAR(late->spriteTransform->localScale().x, c.scale, 1e-6);
        EXPECT_NEAR(late->myTweenTransform->duration, c.duration, 1e-5);
    }
    // One child for each late mark; the on-time mark went under the fixed start point and is not
    // counted here.
    EXPECT_EQ(s.arrow->childCount(), 3);
    // The next initialisation removes the marks and the late start points of the last game.
    s.mgr->OnInit();
    // A frame is stepped before counting, so that objects marked for removal are really gone.
    Frame();
    EXPECT_EQ(s.arrow->childCount(), 0);
    EXPECT_EQ(s.from->childCount(), 0);
}

TEST_F(ScreensTest, ShippedStripIsMeasuredWhenTheGameDisplayOpens) {
    Boot();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    ASSERT_TRUE(MusicVisualManager::instance);
    // Only the signs are checked, so the shipped layout can be moved without breaking the test. A
    // positive time after the arrow means that the end point lies beyond it.
    EXPECT_GT(MusicVisualManager::strip.totalDistance, 0);
    EXPECT_GT(MusicVisualManager::strip.timeAfterPassArrow, 0);
    MusicVisualManager::instance->InitMusicVisual(0.3f, 4, true);
    MusicVisualManager::instance->InitMusicVisual(0.3f, 2, false);
    // The wait has to outlast the longer of the two slides; a much longer moveTime would need more
    // than 7 s here.
    Seconds(7);
    // Every mark has slid to the end and hidden itself.
    for (auto* mv : MusicVisualManager::instance->gameObject()->GetComponentsInChildren<MusicVisual>(true))
        EXPECT_FALSE(mv->gameObject()->activeSelf());
}
