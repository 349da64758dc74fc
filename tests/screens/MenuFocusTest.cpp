// The song list and its popups walked with the arrow keys (what the D-pad holds): the focus starts on
// the Play button of the first card that can be played, a question starts on its Yes and gives the
// focus back as it goes, walking down the list keeps the focused card in view, and Enter plays.
#include "ScreensFixture.h"

#include "level/LevelSession.h"
#include "platform/ui/UIFocus.h"
#include "platform/ui/UIScrollView.h"
#include "screens/MenuFocus.h"
#include "screens/SceneBtn.h"

using namespace screens_test;

namespace {

class MenuFocusTest : public ScreensTest {
protected:
    void Press(engine::KeyCode key) {
        input_->next.keys = {key};
        Frame();
        input_->next.keys.clear();
        Frame();
    }
    static engine::GameObject* Focused() { return engine::UIFocus::state.focused.get(); }
};

}  // namespace

TEST_F(MenuFocusTest, TheSongListStartsOnTheFirstPlayableCardAndAQuestionOnItsYes) {
    Boot();
    Seconds(0.5f);
    // The first level the list offers to play, as it says it shows them.
    std::string first;
    const Json list = Events("song_list").back();
    for (const auto& level : list["levels"])
        if (level["unlockType"] == static_cast<int>(UnlockType::Unlocked)) {
            first = level["sceneName"].get<std::string>();
            break;
        }
    ASSERT_FALSE(first.empty());
    Press(engine::KeyCode::DownArrow);
    ASSERT_TRUE(Focused());
    EXPECT_EQ(Focused(), MainScreen::EntryButton(first));

    bool yes = false, no = false;
    YesNoPopup::Create("Remove", "Remove it?", [&] { yes = true; }, [&] { no = true; }, 0);
    Frame();
    ASSERT_TRUE(Focused());
    EXPECT_EQ(Focused()->name, "YesBtn");
    Press(engine::KeyCode::RightArrow);
    Press(engine::KeyCode::Return);
    EXPECT_TRUE(no);
    EXPECT_FALSE(yes);
    Frame();
    EXPECT_EQ(Focused(), MainScreen::EntryButton(first)) << "the focus goes back where the question found it";
}

TEST_F(MenuFocusTest, WalkingDownTheListKeepsTheFocusedCardInViewAndEnterPlaysIt) {
    Boot();
    Seconds(0.5f);
    Press(engine::KeyCode::DownArrow);
    engine::GameObject* start = Focused();
    ASSERT_TRUE(start);
    auto* list = start->GetComponentInParent<engine::UIScrollView>();
    ASSERT_TRUE(list);
    // Down the list: each focused card in view (a card takes two steps: its difficulty picker, its
    // Play), the last card reached before the buttons below the list.
    const SceneBtn* lastCard = nullptr;
    for (int i = 0; i < 40; ++i) {
        Press(engine::KeyCode::DownArrow);
        const SceneBtn* card = Focused() ? Focused()->GetComponentInParent<SceneBtn>() : nullptr;
        if (!card) break;
        lastCard = card;
        EXPECT_EQ(list->DistanceOutside(card->gameObject()), 0) << card->mySceneCfg.sceneName << " is out of view";
    }
    ASSERT_TRUE(lastCard);
    const Json shown = Events("song_list").back();
    EXPECT_EQ(lastCard->mySceneCfg.sceneName, shown["levels"].back()["sceneName"].get<std::string>());
    // Back up to the first card's Play, and Enter plays its level.
    while (list->offset() > 0 || Focused() != start) {
        engine::GameObject* before = Focused();
        Press(engine::KeyCode::UpArrow);
        if (Focused() == before) break;
    }
    ASSERT_EQ(Focused(), start);
    const std::string level = start->GetComponentInParent<SceneBtn>()->mySceneCfg.sceneName;
    Press(engine::KeyCode::Return);
    Seconds(0.5f);
    const auto clicks = Events("ui_click");
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back()["object"], start->name);
    EXPECT_EQ(LevelSession::Current()->levelName, level);
}
