// Walking the interface with the arrow keys (the D-pad and the stick hold them): the next button by
// where the buttons are, Enter presses the focused one, a popup takes the focus and gives it back, a
// list scrolls the focused entry into its window, and no focus while the arrows steer.
#include "UiFixture.h"

#include "platform/Input.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UIFocus.h"
#include "platform/ui/UIGrid.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWidget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// A screen of five buttons (virtual units, the root's centre at 0, 0):
//   TopLeft (-200, 300)   TopRight (200, 300)
//   MidLeft (-200, 100)   MidRight (200, 80)
//   Wide    (0, -100), 600 wide, with Inner (200, -100) lying on it
// and, off until a test opens it, a popup above it: a dimmed background over everything and Yes / No.
class UIFocusTest : public ui_test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        UIFocus::state.Reset();
        UIFocus::hooks = {};
        GameObject* screen = Panel("Screen", 0);
        Button("TopLeft", screen, {-200, 300}, {200, 80});
        Button("TopRight", screen, {200, 300}, {200, 80});
        Button("MidLeft", screen, {-200, 100}, {200, 80});
        Button("MidRight", screen, {200, 80}, {200, 80});
        Button("Wide", screen, {0, -100}, {600, 120});
        Button("Inner", screen, {200, -100}, {160, 60});
        popup_ = Panel("Popup", 5);
        auto* dim = GameObject::Create("Dim");
        dim->transform()->SetParent(popup_->transform(), false);
        dim->AddComponent<UISprite>()->size = {720, 1280};
        dim->AddComponent<UIBoxCollider>();
        UIEventListener::Get(dim)->onClick = [](GameObject*) {};
        Button("Yes", popup_, {-130, -140}, {200, 80});
        Button("No", popup_, {130, -140}, {200, 80});
        popup_->SetActive(false);
        Frame();
    }
    void TearDown() override {
        UiFixture::TearDown();
        UIFocus::state.Reset();
        UIFocus::hooks = {};
    }
    GameObject* Button(const std::string& name, GameObject* parent, Vector2 at, Vector2 size) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->transform()->SetLocalPosition({at.x, at.y, 0});
        go->AddComponent<UISprite>()->size = size;
        go->AddComponent<UIBoxCollider>();
        go->AddComponent<UIButton>();
        UIEventListener::Get(go)->onClick = [this](GameObject* g) { clicked_.push_back(g->name); };
        return go;
    }
    // A key held for a frame, then let go.
    void Press(KeyCode key) {
        input_->next.keys = {key};
        Frame();
        input_->next.keys.clear();
        Frame();
    }
    static std::string Focused() {
        const GameObject* f = UIFocus::state.focused.get();
        return f ? f->name : "";
    }
    GameObject* Named(const std::string& name) const {
        Transform* t = root_->transform()->Find("Screen/" + name);
        if (!t) t = root_->transform()->Find("Popup/" + name);
        if (!t) t = root_->transform()->Find("List/Grid/" + name);
        return t ? t->gameObject() : nullptr;
    }

    // A list window 400 units tall (y -500..-100) below the screen's buttons, its entries to be laid
    // under `grid`; the screen's lowest two buttons are put away for it.
    UIScrollView* ListWindow(GameObject*& grid) {
        Named("Wide")->SetActive(false);
        Named("Inner")->SetActive(false);
        GameObject* view = Panel("List", 1);
        view->transform()->SetLocalPosition({0, -300, 0});
        view->GetComponent<UIPanel>()->clipping = true;
        view->GetComponent<UIPanel>()->clipSize = {400, 400};
        grid = GameObject::Create("Grid");
        grid->transform()->SetParent(view->transform(), false);
        auto* list = view->AddComponent<UIScrollView>();
        list->content = Ref<Transform>(grid->transform());
        return list;
    }

    GameObject* popup_ = nullptr;
    std::vector<std::string> clicked_;
};

}  // namespace

TEST_F(UIFocusTest, ArrowsWalkToTheNearestButtonThatWayAndEnterPressesIt) {
    Vector4 rect;
    EXPECT_FALSE(UIFocus::HighlightRect(rect)) << "no focus drawn before a key is pressed";
    // The first press shows the focus where it starts (reading order: top, then left) without moving it.
    Press(KeyCode::RightArrow);
    EXPECT_EQ(Focused(), "TopLeft");
    ASSERT_TRUE(UIFocus::HighlightRect(rect));
    EXPECT_FLOAT_EQ(rect.x, -300);
    EXPECT_FLOAT_EQ(rect.w, 80);

    struct Step {
        KeyCode key;
        const char* from;
        const char* to;
    };
    const Step steps[] = {
        {KeyCode::RightArrow, "TopLeft", "TopRight"},
        {KeyCode::RightArrow, "TopRight", "TopRight"},  // nothing further: stays
        {KeyCode::DownArrow, "TopRight", "MidRight"},   // the column's button, though lower than MidLeft
        {KeyCode::LeftArrow, "MidRight", "MidLeft"},
        {KeyCode::DownArrow, "MidLeft", "Wide"},
        {KeyCode::RightArrow, "Wide", "Inner"},         // a button lying on another
        {KeyCode::UpArrow, "Inner", "MidRight"},
        {KeyCode::DownArrow, "MidRight", "Inner"},
        {KeyCode::LeftArrow, "Inner", "Wide"},
        {KeyCode::UpArrow, "Wide", "MidRight"},  // the nearer of the two above it
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.from) + " " + KeyCodeName(s.key));
        ASSERT_EQ(Focused(), s.from);
        Press(s.key);
        EXPECT_EQ(Focused(), s.to);
    }
    EXPECT_TRUE(clicked_.empty());
    Press(KeyCode::Return);
    EXPECT_EQ(clicked_, std::vector<std::string>{"MidRight"});

    // A pointer press hides the focus; the next arrow shows it again where it was.
    input_->next.pointer = UIRoot::VirtualToScreen({200, 300});
    input_->next.pointerHeld = true;
    Frame();
    input_->next.pointerHeld = false;
    Frame();
    EXPECT_EQ(clicked_.back(), "TopRight");
    EXPECT_FALSE(UIFocus::HighlightRect(rect));
    Press(KeyCode::UpArrow);
    EXPECT_EQ(Focused(), "MidRight");
    EXPECT_TRUE(UIFocus::HighlightRect(rect));
}

TEST_F(UIFocusTest, APopupTakesTheFocusAndGivesItBackWhenItGoes) {
    Press(KeyCode::DownArrow);
    Press(KeyCode::DownArrow);
    ASSERT_EQ(Focused(), "MidLeft");
    popup_->SetActive(true);
    Frame();
    EXPECT_EQ(Focused(), "Yes") << "a shown focus follows the new front at once";
    std::vector<std::string> front;
    for (GameObject* go : UIFocus::FrontButtons()) front.push_back(go->name);
    EXPECT_EQ(front, (std::vector<std::string>{"Yes", "No"})) << "the screen below is covered";
    Press(KeyCode::UpArrow);
    EXPECT_EQ(Focused(), "Yes") << "the screen's buttons cannot be walked to";
    Press(KeyCode::RightArrow);
    Press(KeyCode::Return);
    EXPECT_EQ(clicked_, std::vector<std::string>{"No"});
    popup_->SetActive(false);
    Frame();
    EXPECT_EQ(Focused(), "MidLeft");
    // A focused button that goes for good: the front's default.
    World::Get().Destroy(Named("MidLeft"));
    Frame();
    Frame();
    EXPECT_EQ(Focused(), "TopLeft");
}

TEST_F(UIFocusTest, WalkingDownAListScrollsEachFocusedEntryIntoItsWindow) {
    // Ten entries 120 apart: the last six start below the window.
    GameObject* grid = nullptr;
    UIScrollView* list = ListWindow(grid);
    for (int i = 0; i < 10; ++i) Button("Entry" + std::to_string(i), grid, {0, 150.0f - 120.0f * float(i)}, {300, 100});
    Frame();
    UIFocus::Focus(Named("MidLeft"));
    Press(KeyCode::DownArrow);
    ASSERT_EQ(Focused(), "Entry0");
    for (int i = 1; i < 10; ++i) {
        Press(KeyCode::DownArrow);
        ASSERT_EQ(Focused(), "Entry" + std::to_string(i));
        EXPECT_EQ(list->DistanceOutside(Named(Focused())), 0) << Focused();
    }
    EXPECT_NEAR(list->offset(), list->MaxOffset(), 0.5f);
    Press(KeyCode::DownArrow);
    EXPECT_EQ(Focused(), "Entry9");
    // Back up: the list follows to its top, and out of it to the screen's buttons.
    for (int i = 0; i < 10; ++i) Press(KeyCode::UpArrow);
    EXPECT_EQ(Focused(), "MidRight");
    EXPECT_NEAR(list->offset(), 0, 0.5f);
}

TEST_F(UIFocusTest, NoFocusWhileTheArrowsSteer) {
    bool steering = true;
    UIFocus::hooks.walkable = [&] { return !steering; };
    Press(KeyCode::DownArrow);
    Press(KeyCode::Return);
    EXPECT_EQ(Focused(), "");
    EXPECT_TRUE(clicked_.empty());
    steering = false;
    Press(KeyCode::Return);
    EXPECT_EQ(clicked_, std::vector<std::string>{"TopLeft"}) << "Enter with no focus yet presses the front's default";
}

// A long list that recycles its cards: the focused card keeps its entry while the list scrolls under
// it, so walking down reaches each entry in turn, far past the cards first made; a held arrow repeats.
TEST_F(UIFocusTest, WalkingARecyclingListReachesEveryEntryInTurn) {
    auto* tpl = World::Get().CreatePrototype("Card");
    tpl->AddComponent<UISprite>()->size = {300, 100};
    tpl->AddComponent<UIBoxCollider>();
    tpl->AddComponent<UIButton>();
    GameObject* grid = nullptr;
    UIScrollView* list = ListWindow(grid);
    grid->transform()->SetLocalPosition({0, 150, 0});
    grid->AddComponent<UIGrid>()->cellHeight = 120;
    list->SetEntries(
        500, [&] { return AddChild(grid, tpl); }, [](GameObject* card, int entry) { card->name = "Entry" + std::to_string(entry); });
    Frame();
    UIFocus::Focus(Named("MidLeft"));
    for (int i = 0; i < 30; ++i) {
        Press(KeyCode::DownArrow);
        ASSERT_EQ(Focused(), "Entry" + std::to_string(i));
        EXPECT_EQ(list->DistanceOutside(UIFocus::state.focused.get()), 0) << Focused();
    }
    EXPECT_GT(list->offset(), 120 * 25);
    EXPECT_LT(list->Cards().size(), 10u);
    // Held down for a second: the press's step, then (0.4 s on, one each 0.12 s) five more.
    input_->next.keys = {KeyCode::DownArrow};
    for (int i = 0; i < 60; ++i) Frame();
    input_->next.keys.clear();
    Frame();
    EXPECT_EQ(Focused(), "Entry35");
}
