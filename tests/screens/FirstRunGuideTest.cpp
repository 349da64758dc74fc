// The first game teaches: the guide's card at the start, one hint at the first reward and one at the
// first stamina lost, shown once and again only when the settings ask; the developer marks stay hidden
// without the developer tools.
#include "ScreensFixture.h"

#include "screens/BattleScreen.h"
#include "screens/FirstRunGuide.h"
#include "screens/SettingsPopup.h"
#include "services/GameInitialManager.h"

using namespace screens_test;

namespace {

class FirstRunGuideTest : public ScreensTest {
protected:
    // A game opening on the game screen as the controller shows it: the screen, then its level ready.
    void OpenGame() {
        ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
        Frame();
        GameView::Current().SetLoadingObj(false);
        Frame();
    }
    void LeaveGame() {
        ScreenManager::setScreen(GAME_SCREEN::MainScreen, false);
        Frame();
        Frame();
    }
};

TEST_F(FirstRunGuideTest, TheFirstGameShowsTheCardThenOneHintEachAndTheNextGameNone) {
    Boot();
    OpenGame();
    FirstRunGuide* guide = FirstRunGuide::Current();
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->card->activeInHierarchy());
    EXPECT_FALSE(guide->hint->activeSelf());
    // Nothing waits for the player: the world's clock runs on.
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    // The level ready once more within the same game keeps the one guide.
    GameView::Current().SetLoadingObj(false);
    EXPECT_EQ(FirstRunGuide::Current(), guide);

    GameView::Current().UpdateStamina(8);
    GameView::Current().SetScoreLabel(10);
    EXPECT_FALSE(guide->card->activeSelf());
    ASSERT_TRUE(guide->hint->activeSelf());
    EXPECT_NE(guide->hintLabel->GetText().find("reward"), std::string::npos);
    GameView::Current().SetScoreLabel(20);  // the second reward says nothing new
    GameView::Current().UpdateStamina(6);
    EXPECT_NE(guide->hintLabel->GetText().find("stamina"), std::string::npos);
    EXPECT_NE(guide->hintLabel->GetText().find("beat"), std::string::npos);
    Seconds(FirstRunGuide::kHintSeconds + 0.2f);
    EXPECT_FALSE(guide->hint->activeSelf());

    LeaveGame();
    EXPECT_FALSE(FirstRunGuide::Current());
    EXPECT_EQ(engine::PlayerPrefs::GetInt(FirstRunGuide::kSeenKey, 0), 1);
    OpenGame();
    EXPECT_FALSE(FirstRunGuide::Current()) << "shown once, not again";
    LeaveGame();

    // The settings' "How to play" brings it back for the next game.
    engine::GameObject* settings = SettingsPopup::Create()->gameObject();
    Seconds(0.5f);  // the popup's opening tween
    Tap(Find(settings, "Box/Title/HowToPlay"));
    SettingsPopup::DestroyPopup();
    Frame();
    OpenGame();
    EXPECT_TRUE(FirstRunGuide::Current());
}

TEST_F(FirstRunGuideTest, TheCardGoesByItselfAndDeveloperMarksNeedTheDeveloperTools) {
    Boot();
    OpenGame();
    FirstRunGuide* guide = FirstRunGuide::Current();
    ASSERT_TRUE(guide);
    Seconds(FirstRunGuide::kCardSeconds + 0.2f);
    EXPECT_FALSE(guide->card->activeSelf());

    auto* screen = static_cast<BattleScreen*>(Screen(GAME_SCREEN::BattleScreen));
    ASSERT_TRUE(screen && screen->spriteGetCenter && screen->spriteActionZone);
    EXPECT_FALSE(screen->spriteGetCenter->enabled());
    EXPECT_FALSE(screen->spriteActionZone->enabled());
    LeaveGame();
    GameInitialManager::developerToolsOn = true;
    OpenGame();
    EXPECT_TRUE(screen->spriteGetCenter->enabled());
    EXPECT_TRUE(screen->spriteActionZone->enabled());
    GameInitialManager::developerToolsOn = false;
}

}  // namespace
