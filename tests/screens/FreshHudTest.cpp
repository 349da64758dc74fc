// A new game's display starts from nothing: the last game's progress, score and combo are gone before
// the new game's first frame, whether the game screen opens again or stays up (a restart from pause).
#include "ScreensFixture.h"

#include "screens/BattleScreen.h"

using namespace screens_test;

TEST_F(ScreensTest, ANewGamesDisplayShowsNoneOfTheLastGamesProgressScoreOrCombo) {
    Boot();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    Frame();
    auto* bs = static_cast<BattleScreen*>(Screen(GAME_SCREEN::BattleScreen));
    ASSERT_TRUE(bs && bs->timerLabel && bs->scoreLabel);
    auto stale = [&] {
        GameView::Current().UpdateTimer(33);
        GameView::Current().SetScoreLabel(794);
        GameView::Current().SetCombo(2);
        ASSERT_EQ(bs->timerLabel->GetText(), "33%");
        ASSERT_EQ(bs->curObjActive, 2);
    };
    auto fresh = [&](const char* how) {
        EXPECT_EQ(bs->timerLabel->GetText(), "0%") << how;
        EXPECT_EQ(bs->scoreLabel->GetText(), "0") << how;
        EXPECT_EQ(bs->curObjActive, -1) << how;
    };
    // Back to the list and into another level (or a retry or a revive from the end screen).
    stale();
    ScreenManager::setScreen(GAME_SCREEN::MainScreen, false);
    Frame();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    fresh("the game screen opened again");
    // The pause popup's restart reloads the level under the screen that stays up.
    stale();
    GameView::Current().ShowScreen(GameView::Screen::Game);
    fresh("a restart on the screen that stays");
}
