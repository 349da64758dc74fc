// The widget toolkit headless: hits and clicks through the pointer at real screen points, tween
// sampling and curves, grids, template children, and the sprite sheet the shipped interface uses.
#include "UiFixture.h"

#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/ui/SpriteSheet.h"
#include "platform/ui/UIAnchor.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UIGrid.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITweener.h"
#include "platform/ui/UIWidget.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

using namespace engine;

namespace {

// Counts clicks; published so content-wired buttons can reach it by name.
class ClickCounter : public Component {
public:
    // Nothing resets this between taps; a test that checks several taps sets it back to 0 itself.
    int clicks = 0;
    std::string lastArg;
    void Hit(const std::string& arg) {
        ++clicks;
        lastArg = arg;
    }
    // "Hit" is the string an EventDelegate carries as its method name, so the two must stay
    // spelled alike.
    static void DeclareFields(FieldList<ClickCounter>& f) { f.Method("Hit", &ClickCounter::Hit); }
};
CADENCE_COMPONENT(ClickCounter);

class UIToolkitTest : public ui_test::UiFixture {
protected:
    void SetUp() override {
        // What start-up would register for the test's own types.
        cadence_register_component_ClickCounter();
        UiFixture::SetUp();
    }
    GameObject* Button(const std::string& name, Transform* parent, Vector3 pos, Vector2 size, int depth, ClickCounter* target,
                       const std::string& arg) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent(parent, false);
        go->transform()->SetLocalPosition(pos);
        auto* s = go->AddComponent<UISprite>();
        s->size = size;
        s->depth = depth;
        go->AddComponent<UIBoxCollider>();
        auto* b = go->AddComponent<UIButton>();
        b->onClick.push_back(EventDelegate{Ref<GameObject>(target->gameObject()), "ClickCounter", "Hit", arg});
        return go;
    }
    // A list window 600 units tall (y -300..300) over ten entries 120 apart, the last one's bottom at
    // y -890: it scrolls 590 units at the most.
    UIScrollView* List(ClickCounter* counter) {
        GameObject* view = Panel("List", 1);
        view->GetComponent<UIPanel>()->clipping = true;
        view->GetComponent<UIPanel>()->clipSize = {400, 600};
        auto* grid = GameObject::Create("Grid");
        grid->transform()->SetParent(view->transform(), false);
        for (int i = 0; i < 10; ++i)
            Button("Entry" + std::to_string(i), grid->transform(), {0, 240.0f - 120.0f * i, 0}, {300, 100}, 0, counter,
                   std::to_string(i));
        auto* list = view->AddComponent<UIScrollView>();
        list->content = Ref<Transform>(grid->transform());
        return list;
    }
    void Tap(Vector2 px, bool releaseThere = true, Vector2 releaseAt = {}) {
        input_->next.pointer = px;
        input_->next.pointerHeld = true;
        Frame();
        input_->next.pointer = releaseThere ? px : releaseAt;
        input_->next.pointerHeld = false;
        Frame();
    }

};

}  // namespace

TEST_F(UIToolkitTest, TapGoesToTheTopMostColliderAtTheScreenPointOnAnyScreenSize) {
    auto* counterGo = GameObject::Create("Counter");
    auto* counter = counterGo->AddComponent<ClickCounter>();
    GameObject* low = Panel("Low", 0);
    GameObject* high = Panel("High", 5);
    // Overlapping buttons: the one in the deeper panel wins although its widget depth is lower.
    Button("Under", low->transform(), {0, 0, 0}, {300, 100}, 9, counter, "under");
    // Centred on x = 100 and 300 wide, this spans -50 to 250, while "Under" spans -150 to 150.
    // They overlap from -50 to 150, which leaves -120 to "Under" alone.
    GameObject* over = Button("Over", high->transform(), {100, 0, 0}, {300, 100}, 1, counter, "over");
    Button("Alone", low->transform(), {0, -400, 0}, {200, 80}, 0, counter, "alone");

    struct Case {
        int w, h;
        Vector2 virtualPoint;
        const char* expected;  // nullptr: nothing is hit
    };
    // All three screen sizes have the same 9:16 shape, so they test scaling and not a change of
    // proportions.
    const Case cases[] = {
        {720, 1280, {-120, 0}, "under"},  // only the lower button covers x = -120
        {720, 1280, {0, 0}, "over"},      // both cover the centre; the higher panel wins
        {360, 640, {0, 0}, "over"},       // a smaller screen maps onto the same virtual layout
        {1080, 1920, {0, -400}, "alone"},
        {720, 1280, {0, 300}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Must come before VirtualToScreen, whose result depends on the current screen size.
        Screen::SetSize(c.w, c.h);
        counter->clicks = 0;
        counter->lastArg.clear();
        Vector2 px = UIRoot::VirtualToScreen(c.virtualPoint);
        Tap(px);
        if (c.expected) {
            EXPECT_EQ(counter->clicks, 1);
            EXPECT_EQ(counter->lastArg, c.expected);
        } else {
            EXPECT_EQ(counter->clicks, 0);
        }
    }
    // The screen point of a button is its collider's centre; tapping there clicks it.
    Screen::SetSize(720, 1280);
    // lastArg needs no clearing here: the last case cleared it and expects no hit, so "over" can
    // come only from this tap.
    counter->clicks = 0;
    Tap(UIRoot::ScreenPointOf(over));
    EXPECT_EQ(counter->lastArg, "over");
    // A press that is released somewhere else is no click, and a hidden button takes no hits.
    counter->clicks = 0;
    Tap(UIRoot::ScreenPointOf(over), false, {5, 5});
    EXPECT_EQ(counter->clicks, 0);
    over->SetActive(false);
    // x = 200 lies inside the hidden button but outside "Under", which ends at 150. A point in the
    // overlap would click "Under" and prove nothing about the hidden one.
    Tap(UIRoot::VirtualToScreen({200, 0}));
    EXPECT_EQ(counter->clicks, 0);
}

TEST_F(UIToolkitTest, AnchoredWidgetsKeepTheirDistanceToTheirEdgeAndStretchedOnesFillTheScreen) {
    // Written for 720 x 1280: a badge 60 units in from the top-left corner, a bar along the bottom edge
    // and a background, each under the root's centre; a column stretched no wider than 900.
    auto make = [&](const char* name, Vector3 pos, Vector2 size, const char* h, const char* v, float maxWidth = 0) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent(root_->transform(), false);
        go->transform()->SetLocalPosition(pos);
        go->AddComponent<UISprite>()->size = size;
        auto* a = go->AddComponent<UIAnchor>();
        a->horizontal = h;
        a->vertical = v;
        a->maxWidth = maxWidth;
        a->Apply();
        return go->GetComponent<UISprite>();
    };
    UISprite* badge = make("Badge", {-300, 580, 0}, {120, 120}, "left", "top");
    UISprite* bar = make("Bar", {0, -600, 0}, {720, 80}, "stretch", "bottom");
    UISprite* back = make("Back", {0, 0, 0}, {720, 1280}, "stretch", "stretch");
    UISprite* column = make("Column", {0, 0, 0}, {720, 1000}, "stretch", "centre", 900);
    struct Case {
        int w, h;
        Vector2 virtualSize;
        Vector2 badgeAt, barSize, columnSize;
    };
    const Case cases[] = {
        {540, 960, {720, 1280}, {-300, 580}, {720, 80}, {720, 1000}},       // the phone's shape: as written
        {1280, 720, {2275.5555f, 1280}, {-1077.7778f, 580}, {2275.5555f, 80}, {900, 1000}},
        {720, 1600, {720, 1600}, {-300, 740}, {720, 80}, {720, 1000}},      // taller: the edges move up and down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Screen::SetSize(c.w, c.h);
        Frame();  // the anchors follow a new screen size by themselves
        const Vector2 v = UIRoot::VirtualSize();
        EXPECT_NEAR(v.x, c.virtualSize.x, 0.01f);
        EXPECT_NEAR(v.y, c.virtualSize.y, 0.01f);
        EXPECT_NEAR(badge->transform()->localPosition().x, c.badgeAt.x, 0.01f);
        EXPECT_NEAR(badge->transform()->localPosition().y, c.badgeAt.y, 0.01f);
        EXPECT_NEAR(bar->size.x, c.barSize.x, 0.01f);
        EXPECT_NEAR(bar->transform()->localPosition().y, -600 - (v.y - 1280) * 0.5f, 0.01f);
        EXPECT_NEAR(back->size.x, v.x, 0.01f);
        EXPECT_NEAR(back->size.y, v.y, 0.01f);
        EXPECT_NEAR(column->size.x, c.columnSize.x, 0.01f);
        // A unit is square on the screen: the badge's corner stays 0 px from the window's corner edge.
        const Vector2 corner = UIRoot::VirtualToScreen({badge->transform()->localPosition().x - 60, 640 + (v.y - 1280) * 0.5f});
        EXPECT_NEAR(corner.x, 0.0f, 0.01f);
        EXPECT_NEAR(corner.y, float(c.h), 0.01f);
    }
}

TEST_F(UIToolkitTest, BrokenWiringIsReportedAndDoesNotStopTheOtherCalls) {
    auto* counter = GameObject::Create("Counter")->AddComponent<ClickCounter>();
    GameObject* b = Button("B", root_->transform(), {0, 0, 0}, {200, 200}, 0, counter, "first");
    auto* btn = b->GetComponent<UIButton>();
    // Put at the front so the bad call is tried first; the two good ones behind it must still run,
    // giving clicks == 2 with "second" as the last argument.
    btn->onClick.insert(btn->onClick.begin(), EventDelegate{Ref<GameObject>(counter->gameObject()), "ClickCounter", "NoSuch", ""});
    btn->onClick.push_back(EventDelegate{Ref<GameObject>(counter->gameObject()), "", "Hit", "second"});
    std::vector<std::string> errors;
    // The listener writes to the local errors vector by reference, so it has to be removed before
    // this test returns.
    int id = Debug::AddListener([&](const std::string& m, const std::string&, LogType t) {
        if (t == LogType::Error) errors.push_back(m);
    });
    Tap(UIRoot::ScreenPointOf(b));
    Debug::RemoveListener(id);
    EXPECT_EQ(counter->clicks, 2);
    EXPECT_EQ(counter->lastArg, "second");
    // An ASSERT, because the next line indexes errors[0] and must not run on an empty vector.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("NoSuch"), std::string::npos);
}

TEST_F(UIToolkitTest, CurvesShapeTheFactor) {
    auto* t = GameObject::Create("T")->AddComponent<TweenPosition>();
    struct Case {
        UITweener::Curve curve;
        float at, expected;
    };
    const Case cases[] = {
        {UITweener::Curve::Linear, 0.25f, 0.25f},   {UITweener::Curve::EaseIn, 0.5f, 1.0f - std::sin(3.14159265f / 4)},
        {UITweener::Curve::EaseOut, 0.5f, std::sin(3.14159265f / 4)}, {UITweener::Curve::EaseInOut, 0.5f, 0.5f},
        {UITweener::Curve::EaseInOut, 1.0f, 1.0f}, {UITweener::Curve::Keyframes, 0.75f, 0.5f},
        {UITweener::Curve::Linear, 1.5f, 1.0f},  // factors are clamped
    };
    // A triangle rising to 1 at 0.5 and falling back to 0. At 0.75 the factor is halfway down the
    // second segment, hence the expected 0.5.
    t->keys = {{0, 0}, {0.5f, 1}, {1, 0}};
    for (const auto& c : cases) {
        t->curve = c.curve;
        EXPECT_NEAR(t->Shape(c.at), c.expected, 1e-5f) << static_cast<int>(c.curve) << " at " << c.at;
    }
}

TEST_F(UIToolkitTest, TweenWaitsItsDelayRunsItsDurationAndFinishesOnce) {
    auto* go = GameObject::Create("Mover");
    auto* counter = go->AddComponent<ClickCounter>();
    auto* t = go->AddComponent<TweenPosition>();
    // Kept disabled while its fields are filled in, so it does not start before PlayForward.
    t->SetEnabled(false);
    t->from = {0, 0, 0};
    t->to = {100, 0, 0};
    t->duration = 1;
    t->delay = 0.5f;
    t->onFinished.push_back(EventDelegate{Ref<GameObject>(go), "ClickCounter", "Hit", "done"});
    int callbacks = 0;
    t->onFinishedCallbacks.push_back([&] { ++callbacks; });
    t->ResetToBeginning();
    t->PlayForward();
    Frame();  // Start
    // With the frame above this makes 26 frames, about 0.43 s, which is short of the 0.5 s delay.
    for (int i = 0; i < 25; ++i) Frame();
    EXPECT_NEAR(go->transform()->localPosition().x, 0, 1e-3);  // still in its delay
    // Now 61 frames, about 1.02 s. Less the delay, the tween is roughly half way, so x is near 50;
    // the tolerance of 2 absorbs a frame of difference, worth about 1.7 units.
    for (int i = 0; i < 35; ++i) Frame();
    EXPECT_NEAR(go->transform()->localPosition().x, 50, 2.0);
    // 101 frames is about 1.68 s, past the end at 1.5 s. The spare frames would expose a finish
    // that is reported more than once.
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 100);
    EXPECT_FALSE(t->enabled());
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_EQ(callbacks, 1);
    // Frozen time freezes tweens that follow the game clock.
    t->ResetToBeginning();
    // Without a delay, x staying at 0 can be put down to the stopped clock and not to waiting.
    t->delay = 0;
    t->PlayForward();
    Time::SetTimeScale(0, "test");
    for (int i = 0; i < 10; ++i) Frame();
    // x stood at 100 after the first run, so 0 also shows the rewind took effect. Ten running
    // frames would have moved it to about 17.
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 0);
    Time::SetTimeScale(1, "test");
    // Sampling by hand: scale, rotation and alpha tweens write their own values.
    auto* s = go->AddComponent<TweenScale>();
    s->from = {1, 1, 1};
    s->to = {3, 1, 1};
    s->Sample(0.5f, false);
    EXPECT_FLOAT_EQ(go->transform()->localScale().x, 2);
    // The sprite is added first because the alpha tween writes to the widget on its own object.
    auto* w = go->AddComponent<UISprite>();
    auto* a = go->AddComponent<TweenAlpha>();
    a->from = 0;
    a->to = 1;
    a->Sample(0.25f, false);
    EXPECT_FLOAT_EQ(w->alpha(), 0.25f);
}

TEST_F(UIToolkitTest, GridLaysOutActiveChildrenAndAddChildResetsTheCopy) {
    auto* gridGo = GameObject::Create("Grid");
    auto* grid = gridGo->AddComponent<UIGrid>();
    grid->arrangement = UIGrid::Arrangement::Horizontal;
    grid->cellWidth = 100;
    grid->cellHeight = 50;
    grid->maxPerLine = 2;
    auto* tpl = World::Get().CreatePrototype("Item");
    // Position and scale are set away from the defaults so that a copy which kept the template's
    // values would be noticed.
    tpl->transform()->SetLocalPosition({7, 7, 7});
    tpl->transform()->SetLocalScale({3, 3, 3});
    // Set before AddChild runs, since the copies are expected to take their parent's layer.
    gridGo->layer = 5;
    std::vector<GameObject*> items;
    for (int i = 0; i < 4; ++i) items.push_back(AddChild(gridGo, tpl));
    EXPECT_EQ(items[0]->transform()->parent(), gridGo->transform());
    EXPECT_EQ(items[0]->transform()->localScale(), Vector3(1, 1, 1));
    EXPECT_EQ(items[0]->layer, 5);
    // Hiding item 1 leaves items 0, 2 and 3 to fill the cells in order. With two per line, item 3
    // is third, so it goes to column 0 of the second row, at y = -50.
    items[1]->SetActive(false);
    grid->Reposition();
    EXPECT_EQ(items[0]->transform()->localPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(items[2]->transform()->localPosition(), Vector3(100, 0, 0));
    EXPECT_EQ(items[3]->transform()->localPosition(), Vector3(0, -50, 0));
}

// At the end of the list the wheel goes no further, not even for the frame of the notch.
TEST_F(UIToolkitTest, TheWheelScrollsANotchAtATimeAndNeverPastTheEndOfTheList) {
    auto* counter = GameObject::Create("Counter")->AddComponent<ClickCounter>();
    UIScrollView* list = List(counter);
    Frame();
    ASSERT_FLOAT_EQ(list->MaxOffset(), 590);
    Transform* grid = list->content.get();
    input_->next.pointer = UIRoot::VirtualToScreen({0, 0});
    // Towards the end: a notch is 120 units, the last one stops at the end.
    const float expected[] = {120, 240, 360, 480, 590, 590, 590};
    for (float want : expected) {
        input_->next.wheel = -1;
        Frame();
        EXPECT_FLOAT_EQ(list->offset(), want);
        EXPECT_FLOAT_EQ(grid->localPosition().y, want) << "the entries stand where the offset says";
    }
    // And back past the top.
    for (int i = 0; i < 6; ++i) {
        input_->next.wheel = 1;
        Frame();
        EXPECT_GE(list->offset(), 0);
        EXPECT_GE(grid->localPosition().y, 0);
    }
    EXPECT_FLOAT_EQ(list->offset(), 0);
}

// A press that turns into a drag scrolls the list and presses nothing; a press that stays put presses.
TEST_F(UIToolkitTest, ADragOnTheListScrollsItInsteadOfPressingTheEntryItStartedOn) {
    auto* counter = GameObject::Create("Counter")->AddComponent<ClickCounter>();
    UIScrollView* list = List(counter);
    Frame();
    const Vector2 onEntry2 = UIRoot::VirtualToScreen({0, 0});
    input_->next.pointer = onEntry2;
    input_->next.pointerHeld = true;
    Frame();
    // Up by 200 units in steps: the content follows the pointer, so the entry stays under it.
    for (int step = 1; step <= 10; ++step) {
        input_->next.pointer = UIRoot::VirtualToScreen({0, 20.0f * step});
        Frame();
    }
    EXPECT_TRUE(list->dragging());
    input_->next.pointerHeld = false;
    Frame();
    EXPECT_NEAR(list->offset(), 200, 1);
    EXPECT_EQ(counter->clicks, 0) << "the drag pressed entry " << counter->lastArg;

    Tap(UIRoot::VirtualToScreen({0, 200}));
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_EQ(counter->lastArg, "2");
}

// A list of a thousand entries through recycled cards: a few cards, each laid in its entry's cell, the
// same scroll range as the list with every card built, the last entries reached at the end, and an entry
// asked for by name keeping its card wherever the list scrolls.
TEST_F(UIToolkitTest, LongListRecyclesAFewCardsAndScrollsAsFarAsTheWholeList) {
    auto* tpl = World::Get().CreatePrototype("Card");
    tpl->AddComponent<UIWidget>()->size = {640, 180};
    auto makeList = [&](const char* name) {
        auto* list = GameObject::Create(name);
        list->transform()->SetParent(root_->transform(), false);
        list->transform()->SetLocalPosition({0, -40, 0});
        auto* panel = list->AddComponent<UIPanel>();
        panel->clipping = true;
        panel->clipSize = {680, 860};
        auto* grid = GameObject::Create("Grid");
        grid->transform()->SetParent(list->transform(), false);
        grid->transform()->SetLocalPosition({0, 330, 0});
        grid->AddComponent<UIGrid>()->cellHeight = 200;
        auto* view = list->AddComponent<UIScrollView>();
        view->content = Ref<Transform>(grid->transform());
        return view;
    };
    constexpr int kEntries = 1000;
    UIScrollView* whole = makeList("Whole");
    for (int i = 0; i < kEntries; ++i) AddChild(whole->content->gameObject(), tpl);
    whole->content->gameObject()->GetComponent<UIGrid>()->Reposition();
    UIScrollView* view = makeList("Recycled");
    std::vector<int> bound;
    view->SetEntries(
        kEntries, [&] { return AddChild(view->content->gameObject(), tpl); },
        [&](GameObject* card, int entry) {
            card->name = "Entry" + std::to_string(entry);
            bound.push_back(entry);
        });
    auto check = [&](const char* when, int mustShow) {
        SCOPED_TRACE(when);
        const auto cards = view->Cards();
        EXPECT_LE(cards.size(), 9u);
        bool shown = false;
        for (const auto& [card, entry] : cards) {
            EXPECT_EQ(card->name, "Entry" + std::to_string(entry));
            EXPECT_EQ(card->transform()->localPosition(), Vector3(0, -200.0f * float(entry), 0));
            shown = shown || entry == mustShow;
        }
        EXPECT_TRUE(shown) << mustShow;
    };
    check("at the top", 0);
    EXPECT_FLOAT_EQ(view->MaxOffset(), whole->MaxOffset());
    // Scrolled to the end a window at a time, each entry is bound about once.
    for (float at = 0; at < view->MaxOffset(); at += 150) view->SetOffset(at);
    view->SetOffset(view->MaxOffset());
    check("at the end", kEntries - 1);
    EXPECT_LT(bound.size(), size_t(kEntries) + 20);
    // An entry asked for keeps its card, laid in its cell, away from the window.
    GameObject* held = view->CardFor(500);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->name, "Entry500");
    view->SetOffset(0);
    Frame();
    check("back at the top", 0);
    check("back at the top, held", 500);
    EXPECT_EQ(view->CardFor(kEntries), nullptr);
    // The wheel over the window, many notches a frame, takes the list to its end and keeps it there.
    input_->next.pointer = UIRoot::VirtualToScreen({0, -40});
    input_->next.wheel = -20;
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_FLOAT_EQ(view->offset(), view->MaxOffset());
    check("wheeled to the end", kEntries - 1);
}

TEST(SpriteSheet, BadEntriesAreNamedAndEverySpriteTheInterfaceUsesExists) {
    SpriteSheetData d;
    ReadContext ctx("Sprites.json");
    EXPECT_FALSE(SpriteSheet::Parse(R"({"sprites": {"a": {"shape": "blob"}, "b": {"color": 3},
        "c": {"layers": [{"shape": "ring"}, {"shape": "cloud", "rect": [0, 0, 0, 1]}]}}, "typeScale": [30, -2]})", d, ctx));
    // One error each for a's shape, b's color, the shape and rect of c's second layer, and the
    // negative typeScale entry. Parsing therefore carries on after a bad entry; the valid "ring"
    // layer adds none.
    ASSERT_EQ(ctx.errors().size(), 5u);
    // Joined into one string so the checks do not depend on the order of the errors, and a failure
    // prints them all.
    std::string all;
    for (const auto& e : ctx.errors()) all += e + "\n";
    EXPECT_NE(all.find("sprites.a.shape"), std::string::npos) << all;
    EXPECT_NE(all.find("color"), std::string::npos) << all;
    EXPECT_NE(all.find("sprites.c.layers[1].shape: unknown shape \"cloud\""), std::string::npos) << all;
    EXPECT_NE(all.find("sprites.c.layers[1].rect"), std::string::npos) << all;
    EXPECT_NE(all.find("typeScale[1]"), std::string::npos) << all;

    Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
    // Reload comes after the search roots are set, so the lookups below run against the shipped
    // sheet.
    SpriteSheet::Reload();
    ASSERT_FALSE(SpriteSheet::Get().sprites.empty());
    // Walk every shipped interface template for the sprite names its widgets use.
    std::set<std::string> missing;
    namespace fs = std::filesystem;
    // A std::function, since the lambda has to call itself by name.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            // Values that are not strings are passed over, and the set keeps one entry for a name
            // missing in several templates.
            if (auto it = j.find("spriteName"); it != j.end() && it->is_string() && !SpriteSheet::Find(*it)) missing.insert(*it);
            for (auto& [k, v] : j.items()) walk(v);
        } else if (j.is_array()) {
            for (auto& v : j) walk(v);
        }
    };
    int files = 0;
    for (auto& e : fs::recursive_directory_iterator(CADENCE_SOURCE_DIR "/assets/Resources/GUI")) {
        // Sprites.json is the sheet itself and not a template that uses it.
        if (e.path().extension() != ".json" || e.path().filename() == "Sprites.json") continue;
        std::ifstream in(e.path());
        walk(nlohmann::json::parse(in));
        ++files;
    }
    // Guards against an empty pass: if no templates were read, missing would be empty too and the
    // next check would succeed for nothing.
    EXPECT_GE(files, 10);
    // The message is evaluated only on failure, when the set has an element, so begin() is not
    // dereferenced on an empty set. It names just the first missing sprite in sorted order.
    EXPECT_TRUE(missing.empty()) << *missing.begin();
    // Every battery level exists, since the battery draws by rewriting the digit in the name.
    for (char lv : std::string("12345")) EXPECT_TRUE(SpriteSheet::Find(std::string("battery_") + lv));
}
