// Popups: stacking depths, the two shared slots, what counts as "a popup is showing", timed closing.
#include "ScreensFixture.h"

#include "platform/ui/UIWidget.h"
#include "screens/GadgetPanelTop.h"
#include "screens/PopupManager.h"
#include "screens/SettingsPopup.h"

#include <functional>

using namespace screens_test;

namespace {
int RootDepth(engine::Component* c) { return c->gameObject()->GetComponent<engine::UIPanel>()->depth; }
}  // namespace

TEST_F(ScreensTest, EachPopupStacksAboveEverythingAlreadyShown) {
    Boot();
    PopupManager* pm = PopupManager::instance();
    ASSERT_TRUE(pm);
    PopupMessage* msg = PopupMessage::Create("one");
    ASSERT_TRUE(msg);
    EXPECT_EQ(RootDepth(msg), 2);
    YesNoPopup* q = YesNoPopup::Create("Title", "Sure?", nullptr, nullptr, 0);
    ASSERT_TRUE(q);
    EXPECT_EQ(RootDepth(q), 3);
    // A popup with nested panels: its root panel right above the top, the nested ones above that.
    auto* custom = engine::GameObject::Create("Custom");
    custom->AddComponent<engine::UIPanel>();
    auto* a = engine::GameObject::Create("A");
    a->transform()->SetParent(custom->transform(), false);
    a->AddComponent<engine::UIPanel>();
    auto* b = engine::GameObject::Create("B");
    b->transform()->SetParent(a->transform(), false);
    b->AddComponent<engine::UIPanel>();
    pm->Add(custom, {0, 0, 0}, true, false);
    EXPECT_EQ(custom->GetComponent<engine::UIPanel>()->depth, 4);
    EXPECT_EQ(a->GetComponent<engine::UIPanel>()->depth, 5);
    EXPECT_EQ(b->GetComponent<engine::UIPanel>()->depth, 6);
    // The dimmed background of the front popup takes the taps that would reach the screen.
    engine::GameObject* hit = engine::UIRoot::HitTest({360, 100});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->transform()->parent()->gameObject(), q->gameObject());
}

TEST_F(ScreensTest, MessageKindsShareOneSlotAndTheQuestionHasItsOwn) {
    Boot();
    PopUpAdsLoading* loading = PopUpAdsLoading::CreateMessage("Loading Ads");
    ASSERT_TRUE(loading);
    engine::Ref<engine::GameObject> loadingGo(loading->gameObject());
    YesNoPopup* q = YesNoPopup::Create("T", "M", nullptr, nullptr, 5);
    EXPECT_TRUE(q->ResourceGroup->activeSelf());
    EXPECT_EQ(q->ResourceLabel->GetText(), "5");
    PopupNetworkError* err = PopupNetworkError::CreateMessage("cannot connect to server", 3, true);
    ASSERT_TRUE(err);
    Frame();
    EXPECT_FALSE(loadingGo);  // replaced
    EXPECT_EQ(PopupMessage::instance.get(), err);
    EXPECT_EQ(err->label->GetText(), "cannot connect to server");
    // Whoever takes the loading notice down removes the error message instead: one slot.
    engine::Ref<engine::GameObject> errGo(err->gameObject());
    PopupMessage::DestroyPopup();
    Frame();
    EXPECT_FALSE(errGo);
    EXPECT_TRUE(YesNoPopup::instance);
    // Yes runs its action once and closes.
    int yes = 0, no = 0;
    YesNoPopup::Create("T", "M", [&] { ++yes; }, [&] { ++no; }, 0);
    Frame();
    Tap(Find(YesNoPopup::instance->gameObject(), "Box/YesBtn"));
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);
    EXPECT_FALSE(YesNoPopup::instance);
}

TEST_F(ScreensTest, GadgetPanelIsNoPopupAndClosingAPopupRestoresTime) {
    Boot();
    PopupManager* pm = PopupManager::instance();
    EXPECT_FALSE(pm->IsPopupMenuShowing());
    ScreenManager::ShowGadgets(GadgetMask::TopPanel, true);
    ASSERT_TRUE(ScreenManager::instance().gadgetPanelTop);
    EXPECT_TRUE(ScreenManager::instance().gadgetPanelTop->gameObject()->activeSelf());
    EXPECT_FALSE(pm->IsPopupMenuShowing());
    ScreenManager::ShowGadgets(0, false);
    EXPECT_FALSE(ScreenManager::instance().gadgetPanelTop->gameObject()->activeSelf());
    ScreenManager::BackLastGadgetsMask();  // the saved mask brings the panel back
    EXPECT_TRUE(ScreenManager::instance().gadgetPanelTop->gameObject()->activeSelf());

    PopupMessage::Create("pause");
    EXPECT_TRUE(pm->IsPopupMenuShowing());
    engine::Time::SetTimeScale(0, "test");
    PopupMessage::DestroyPopup();
    Frame();
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_FALSE(pm->IsPopupMenuShowing());
}

TEST_F(ScreensTest, TimedClosingOfMessages) {
    Boot();
    // A plain message closes displayTime (2 s) after its appearance tween ends, whatever was asked.
    PopupMessage::Create("saved", 10);
    Seconds(2.1f);
    EXPECT_TRUE(PopupMessage::instance);
    Seconds(0.3f);
    EXPECT_FALSE(PopupMessage::instance);
    // The loading notice stays however long it is up, and a tap on its background does not close it.
    PopUpAdsLoading::CreateMessage("Loading Ads");
    Frame();
    Tap(Find(PopupMessage::instance->gameObject(), "Dim"));
    Seconds(5);
    EXPECT_TRUE(PopupMessage::instance);
    // OK on a network error closes it at once; its pending timed close then does nothing.
    PopupNetworkError::CreateMessage("cannot connect to server", 3, true);
    Frame();
    Tap(Find(PopupMessage::instance->gameObject(), "Box/OkBtn"));
    Frame();
    EXPECT_FALSE(PopupMessage::instance);
    size_t closed = Events("popup_closed").size();
    Seconds(3.5f);
    EXPECT_EQ(Events("popup_closed").size(), closed);
}

TEST_F(ScreensTest, EscapeClosesThePopupInFrontOnlyAndTheScreenBelowStays) {
    Boot();
    Seconds(0.5f);
    // Each kind the player meets closes on the back key; none of its answers is given.
    bool answered = false;
    const std::vector<std::pair<std::string, std::function<void()>>> kinds = {
        {"SettingsPopup", [] { SettingsPopup::Create(); }},
        {"PopupNetworkError", [] { PopupNetworkError::CreateMessage("Not enough Coin!", 30, false); }},
        {"YesNoPopup", [&] { YesNoPopup::Create("Unlock", "Unlock it?", [&] { answered = true; }, [&] { answered = true; }, 0); }},
        {"PopupMessage", [] { PopupMessage::Create("Saved"); }},
    };
    for (const auto& [name, open] : kinds) {
        SCOPED_TRACE(name);
        open();
        Frame();
        ASSERT_TRUE(PopupManager::IsPopupMenuShowingNow());
        BackKey();
        EXPECT_FALSE(PopupManager::IsPopupMenuShowingNow());
        EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::MainScreen);  // back did not reach the list
    }
    EXPECT_FALSE(answered);
    // Two at once: one press closes the front one.
    SettingsPopup::Create();
    YesNoPopup::Create("Unlock", "Unlock it?", {}, {}, 0);
    Frame();
    BackKey();
    EXPECT_FALSE(YesNoPopup::instance);
    EXPECT_TRUE(SettingsPopup::instance);
    BackKey();
    EXPECT_FALSE(SettingsPopup::instance);
}
