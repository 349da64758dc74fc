// The game display's rules (battery pacing and sprite names, combo feedback expiry, progress text), the
// end screen's revive countdown and buttons, and random play.
#include "ScreensFixture.h"

#include "screens/BattleScreen.h"
#include "screens/RewardVisual.h"
#include "screens/SceneBtn.h"
#include "screens/SpriteQuality.h"
#include "screens/TopBar.h"
#include "platform/Visuals.h"

using namespace screens_test;

namespace {
// Gives the sprite names in BatteryList order: index 0 is the first cell to fill and index 7 the
// last. The strings are copied, so a result is a snapshot and does not follow later frames.
std::vector<std::string> Cells(BattleScreen* bs) {
    std::vector<std::string> out;
    for (auto& c : bs->BatteryList) out.push_back(c->spriteName);
    return out;
}
}  // namespace

// A cell runs from battery_1 (empty) to battery_5 (full), which is four steps, and the bar's
// target is twice the stamina. Stamina 16 gives 32 steps and so fills all eight cells; stamina 2
// gives 4 steps and fills just the first.
TEST_F(ScreensTest, BatteryStepsOneLevelAtATimeTowardsTwiceTheStamina) {
    Boot();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    BattleScreen* bs = BattleScreen::instance.get();
    ASSERT_TRUE(bs);
    ASSERT_EQ(bs->BatteryList.size(), 8u);
    bs->UpdateStamina(16);
    // Long enough even for a climb from 0: a step needs more than 0.05 s, at most 4 frames of 1/60
    // s, so 32 steps take about 2.1 s.
    Seconds(3);
    EXPECT_EQ(bs->fillStaminaBar, 32);
    for (const auto& n : Cells(bs)) EXPECT_EQ(n, "battery_5");

    // 16 -> 15: two steps, each only after more than 0.05 s, drawing the eighth cell 5 -> 4 -> 3.
    bs->UpdateStamina(15);
    Frame();
    Frame();
    EXPECT_EQ(bs->BatteryList[7]->spriteName, "battery_5");  // 2 frames: not yet 0.05 s
    std::vector<std::string> seen{bs->BatteryList[7]->spriteName};
    // Twenty frames, about 0.33 s, leave time for more than the two steps due, so a bar that
    // overshot its target would add battery_2 to the list.
    for (int i = 0; i < 20; ++i) {
        Frame();
        // Notes a name only when it changes, so frames spent waiting between steps add nothing,
        // while a skipped level would leave a gap in the sequence.
        if (seen.empty() || seen.back() != bs->BatteryList[7]->spriteName) seen.push_back(bs->BatteryList[7]->spriteName);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"battery_5", "battery_4", "battery_3"}));
    EXPECT_EQ(bs->fillStaminaBar, 30);
    EXPECT_EQ(bs->BatteryList[6]->spriteName, "battery_5");
    // Frozen time freezes the battery.
    bs->UpdateStamina(16);
    // The bar already has a new target, 32 against its 30, so it would move during the next second
    // if its pacing ignored the time scale. The scale must go back to 1 afterwards, as the
    // remaining steps run on the same clock.
    engine::Time::SetTimeScale(0, "test");
    Seconds(1);
    EXPECT_EQ(bs->BatteryList[7]->spriteName, "battery_3");
    engine::Time::SetTimeScale(1, "test");
    Seconds(0.5f);
    EXPECT_EQ(bs->BatteryList[7]->spriteName, "battery_5");
    EXPECT_EQ(bs->fillStaminaBar, 32);
    // A lower start drains step by step; a cell name without a level digit stops the rise.
    bs->UpdateStamina(2);
    Seconds(0.5f);
    // From 32 down to 4 is 28 steps. Half a second allows fewer than 10 of them, so the bar must
    // still be well above its target; a jump straight to 4 would fail here.
    EXPECT_GT(bs->fillStaminaBar, 4);
    Seconds(3);
    EXPECT_EQ(bs->fillStaminaBar, 4);
    EXPECT_EQ(Cells(bs)[0], "battery_5");  // two points fill one cell
    EXPECT_EQ(Cells(bs)[1], "battery_1");
    std::string plain = "battery_";
    EXPECT_FALSE(BattleScreen::RaiseCellName(plain));
}

// Both displays are timed from their latest call. Each part starts a second display before the
// first has run out, then checks at a moment when the first one's expiry has passed but the
// second's has not.
TEST_F(ScreensTest, ComboFeedbackAndLabelsExpireAfterOneSecondOfGameTime) {
    Boot();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    BattleScreen* bs = BattleScreen::instance.get();
    auto shown = [&](int i) { return bs->lstSpriteQuality[static_cast<size_t>(i)]->gameObject()->activeSelf(); };
    bs->SetCombo(1);
    EXPECT_TRUE(shown(1));
    Seconds(0.5f);
    bs->SetCombo(2);
    EXPECT_FALSE(shown(1));  // the first is hidden at once
    EXPECT_TRUE(shown(2));
    // The first combo would have expired 0.5 s into the second one's display. At 0.9 s that moment
    // is past, so a leftover expiry hiding the wrong sprite would show up here.
    Seconds(0.9f);
    EXPECT_TRUE(shown(2));  // the second keeps its own second
    Seconds(0.15f);
    EXPECT_FALSE(shown(2));
    // curObjActive holds the index of the sprite on show and returns to -1 once none is.
    EXPECT_EQ(bs->curObjActive, -1);

    bs->SetLabel(3);
    EXPECT_EQ(bs->comboLbl->GetText(), "COMBO X 3");
    EXPECT_TRUE(bs->comboLbl->gameObject()->activeSelf());
    Seconds(0.6f);
    bs->SetLabel(4);  // restarts the display
    // Now 1.2 s after the first SetLabel but only 0.6 s after the second. The label goes 1 s after
    // the second call, so the next 0.5 s takes it past its end.
    Seconds(0.6f);
    EXPECT_TRUE(bs->comboLbl->gameObject()->activeSelf());
    EXPECT_EQ(bs->comboLbl->GetText(), "COMBO X 4");
    Seconds(0.5f);
    EXPECT_FALSE(bs->comboLbl->gameObject()->activeSelf());

    bs->UpdateTimer(42);
    EXPECT_EQ(bs->timerLabel->GetText(), "42%");
    bs->SetSCoreLabel(1234567);
    EXPECT_EQ(bs->scoreLabel->GetText(), "1234567");
    // Each activation shows the loading indicator and hides the start label.
    bs->SetLoadingObj(false);
    bs->SetActiveStartLabel(true);
    // The game display is already current, so the switch needs true as its second argument; with
    // false it would do nothing. The two calls before it put both objects in the opposite state,
    // so the activation has to change each of them.
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, true);
    EXPECT_TRUE(bs->loadingObj->activeSelf());
    EXPECT_FALSE(bs->startLabel->gameObject()->activeSelf());
}

// Sets up a finished game by hand instead of playing one, then reads the countdown back from the
// traced events. LostGame has to run before the switch to the end screen, which decides on the
// offer and fills its labels when it is shown.
class EndScreenTest : public ScreensTest {
protected:
    // A lost game with a checkpoint before the death, as the end screen finds it.
    BattleManager* LostGame(bool withCheckpoint) {
        auto* go = engine::GameObject::Create("BattleManager");
        auto* bm = go->AddComponent<BattleManager>();
        bm->myGameState = GameState::Lose;
        // The checkpoint at 1.0 lies before the death at 2.0, which is what makes a revive
        // possible. The revive data is class-wide, so it is set through the class and not through
        // this object.
        if (withCheckpoint) bm->lstReviveTime = {1.0f};
        BattleManager::revive.deadTimer = 2.0f;
        bm->score = 321;
        bm->stars = 2;
        return bm;
    }
    // Lists the countdown texts in the order they were traced since the last reset, so both the
    // sequence and its length can be checked.
    std::vector<std::string> CountdownTexts() {
        std::vector<std::string> out;
        for (auto& e : Events("revive_countdown")) out.push_back(e["text"]);
        return out;
    }
    EndScreen* End() { return EndScreen::instance.get(); }
};

TEST_F(EndScreenTest, ReviveOfferCountsFiveToZeroAndIsWithdrawnAfterFiveSeconds) {
    Boot();
    LostGame(true);
    LevelSession::HandDown(LevelSession::Of(ConfigManager::catalogue.dicSceneCfg.begin()->first,
                                            &ConfigManager::catalogue.dicSceneCfg.begin()->second));
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
    ASSERT_TRUE(End());
    EXPECT_TRUE(End()->reviveSet->activeSelf());
    EXPECT_EQ(End()->titleLabel->GetText(), ConfigManager::catalogue.dicSceneCfg.begin()->second.title);
    // What the screen counts up to is what it reports from the start.
    EXPECT_EQ(End()->ShownResults()["score"], 321);
    EXPECT_EQ(End()->ShownResults()["stars"], 2);
    EXPECT_FALSE(End()->unlockSet->activeSelf());  // no suggestions
    Seconds(4.9f);
    EXPECT_EQ(End()->scoreLabel->GetText(), "321");
    EXPECT_TRUE(End()->lstStarsActive[1]->activeSelf());
    EXPECT_FALSE(End()->lstStarsActive[2]->activeSelf());
    EXPECT_TRUE(End()->reviveSet->activeSelf());
    EXPECT_GT(End()->fillReviveCircle->fillAmount, 0.9f);
    Seconds(0.3f);
    EXPECT_EQ(CountdownTexts(), (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
    EXPECT_FALSE(End()->reviveSet->activeSelf());
    EXPECT_FALSE(LevelSession::Current()->revive);
    EXPECT_EQ(Events("revive_withdrawn").size(), 1u);
}

TEST_F(EndScreenTest, ResultsCountUpAndTheStarsPopInOneAfterAnother) {
    Boot();
    BattleManager* bm = LostGame(false);
    bm->myGameState = GameState::Started;
    bm->stars = 3;
    BattleManager::results.currencyReward = 40;
    ConfigManager::progress.myUserData->myCurrency = 140;  // the reward already counted in
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
    auto starsShown = [&] {
        int n = 0;
        for (auto& s : End()->lstStarsActive) n += s->activeSelf() ? 1 : 0;
        return n;
    };
    // Frame by frame: the score never goes down and reaches 321; each star comes on at its own moment,
    // after the score has counted; the coins count last.
    std::vector<int> starFrames;
    long long lastScore = -1;
    bool coinsBeforeStars = false;
    for (int f = 0; f < 240 && End()->revealing(); ++f) {
        const long long score = std::stoll(End()->scoreLabel->GetText());
        EXPECT_GE(score, lastScore);
        lastScore = score;
        if (starsShown() > static_cast<int>(starFrames.size())) starFrames.push_back(f);
        if (starsShown() < 3 && End()->currencyLabel->GetText() != "0") coinsBeforeStars = true;
        // The top bar's coins are the total as it counts, never the final one ahead of it.
        EXPECT_EQ(End()->myTopbar->currencyLabel->GetText(), End()->userCurrencyLabel->GetText()) << "frame " << f;
        Frame();
    }
    EXPECT_EQ(End()->userCurrencyLabel->GetText(), "140");
    EXPECT_EQ(End()->myTopbar->currencyLabel->GetText(), "140");
    EXPECT_FALSE(End()->revealing());
    EXPECT_EQ(End()->scoreLabel->GetText(), "321");
    EXPECT_EQ(End()->currencyLabel->GetText(), "40");
    ASSERT_EQ(starFrames.size(), 3u);
    EXPECT_GT(starFrames[0], int((EndScreen::kRevealDelay + EndScreen::kScoreCount) * 60) - 2);
    EXPECT_GE(starFrames[1] - starFrames[0], int(EndScreen::kStarGap * 60) - 1);
    EXPECT_GE(starFrames[2] - starFrames[1], int(EndScreen::kStarGap * 60) - 1);
    EXPECT_FALSE(coinsBeforeStars);
    // Leaving mid-count leaves nothing half-counted behind.
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, true);
    Frame();
    ASSERT_TRUE(End()->revealing());
    End()->FinishReveal();
    EXPECT_EQ(End()->scoreLabel->GetText(), "321");
    EXPECT_EQ(starsShown(), 3);
}

TEST_F(EndScreenTest, RevivePressStopsTheCountAndRetryDuringTheOfferIsNoFreeRevive) {
    Boot();
    LostGame(true);
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
    Seconds(2.5f);
    BattleManager::flags.useAds = false;
    End()->OnClickReviveBtn();
    EXPECT_EQ(CountdownTexts().back(), "3");
    EXPECT_FALSE(End()->reviveSet->activeSelf());
    EXPECT_TRUE(LevelSession::Current()->revive);  // the reloaded level prepares as a revive
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::BattleScreen);

    // Back on a new lost game: retry while the offer still counts starts from the beginning.
    BattleManager::SetRevive(false);
    Frame();
    LostGame(true);
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
    ASSERT_TRUE(End()->reviveSet->activeSelf());
    BattleManager::SetRevive(true);  // as if the flag had been left set
    Tap(Find(End()->gameObject(), "RetryBtn"));
    EXPECT_FALSE(LevelSession::Current()->revive);
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::BattleScreen);
    EXPECT_TRUE(ScreenManager::instance().mScreenStack.empty());  // main -> game -> end -> retry
}

TEST_F(EndScreenTest, WithAdvertisementsOffEveryEndScreenButtonGoesOnAtOnce) {
    struct Case {
        const char* button;
        GAME_SCREEN screen;
        bool revive;
    } cases[] = {{"ReviveSet/ReviveBtn", GAME_SCREEN::BattleScreen, true},
                 {"RetryBtn", GAME_SCREEN::BattleScreen, false},
                 {"HomeBtn", GAME_SCREEN::MainScreen, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Restart();
        Boot();
        LostGame(true);
        ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
        ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
        BattleManager::flags.useAds = false;
        AdsUtils::lastDisplayAdsTime = -1000;  // an interstitial would be due, were ads on
        ASSERT_TRUE(End()->reviveSet->activeSelf());
        Tap(Find(End()->gameObject(), c.button));
        EXPECT_EQ(ScreenManager::instance().CurrentScreen(), c.screen);
        EXPECT_EQ(LevelSession::Current()->revive, c.revive);
        EXPECT_TRUE(Events("ad_request").empty());
        EXPECT_FALSE(AdsUtils::request.isLoadingAds);
    }
}

// Home while the offer counts, with an interstitial due: the offer goes, as for Retry, and does not stay
// frozen under the ad overlay.
TEST_F(EndScreenTest, HomeDuringTheOfferWithdrawsItBeforeTheInterstitial) {
    Boot();
    LostGame(true);
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
    BattleManager::flags.useAds = true;
    AdsUtils::lastDisplayAdsTime = -1000;
    Seconds(1.5f);
    ASSERT_TRUE(End()->reviveSet->activeSelf());
    Tap(Find(End()->gameObject(), "HomeBtn"));
    ASSERT_FALSE(Events("ad_request").empty());
    EXPECT_FALSE(End()->reviveSet->activeSelf()) << "the offer stayed under the ad overlay";
    const size_t counted = CountdownTexts().size();
    Seconds(5);
    EXPECT_EQ(CountdownTexts().size(), counted);
    EXPECT_FALSE(LevelSession::Current()->revive);
}

TEST_F(EndScreenTest, WinShowsNoOfferAndTheSuggestionsOfferTheirUnlocks) {
    Boot();
    BattleManager* bm = LostGame(false);
    // Replaces the Lose state set by the helper; the score of 321 and the 2 stars stay and are
    // checked in the traced event below.
    bm->myGameState = GameState::Started;
    bm->newScoreRecord = true;
    // The game suggests at most two levels, one per slot of the end screen.
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg)
        if (!cfg.unlockAtStart && EndScreen::lstUnlockedScene.size() < 2) EndScreen::lstUnlockedScene.push_back(cfg);
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
    EXPECT_FALSE(End()->reviveSet->activeSelf());
    EXPECT_TRUE(End()->newScoreObj->activeSelf());
    EXPECT_TRUE(End()->unlockSet->activeSelf());
    // Longer than the five-second count, so an offer running unseen would have left texts in the
    // trace.
    Seconds(6);
    EXPECT_TRUE(CountdownTexts().empty());
    auto ends = Events("end_screen");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["suggestions"].size(), EndScreen::lstUnlockedScene.size());
    EXPECT_EQ(ends[0]["reviveOffered"], false);
    EXPECT_EQ(ends[0]["score"], 321);
    EXPECT_EQ(ends[0]["stars"], 2);
    EXPECT_EQ(ends[0]["newRecord"], true);
    EXPECT_EQ(ends[0]["currencyTotal"], 0);
    // Each suggestion is a full entry: the kind's button group shows.
    for (size_t i = 0; i < EndScreen::lstUnlockedScene.size() && i < 2; ++i) {
        engine::Transform* slot = End()->lstUnlockTransform[i].get();
        ASSERT_EQ(slot->childCount(), 1);
        auto* b = slot->GetChild(0)->gameObject()->GetComponent<PlayUnlockBtn>();
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->mainScreen);
        // The unlock type's value is the index of its button group.
        EXPECT_TRUE(b->lstPlayBtnOnType[static_cast<size_t>(b->myUnlockType)]->activeSelf());
    }
}

TEST_F(ScreensTest, RandomPlayNeedsALevelUnlockedInThePlayersData) {
    Boot();
    MainScreen* m = MainScreen::instance.get();
    ASSERT_TRUE(m);
    m->OnClickBtnPlayRandom();  // levels open from the start have no record: nothing qualifies
    EXPECT_TRUE(Events("play_level").empty());
    const std::string last = (ConfigManager::catalogue.dicSceneCfg.end() - 1)->first;
    // Gives this level the only unlock record, so the random choice has a single candidate and the
    // result is certain.
    MainScreen::UnlockScene(last);
    Tap(Find(m->gameObject(), "RandomBtn"));
    auto plays = Events("play_level");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["level"], last);
}

TEST_F(ScreensTest, CollectedRewardLiftsItsTwoPartsOneAfterTheOtherThenHides) {
    auto* reward = engine::GameObject::Create("Reward");
    auto* rv = reward->AddComponent<RewardVisual>();
    auto* hideMe = engine::GameObject::Create("Glow");
    hideMe->transform()->SetParent(reward->transform(), false);
    for (const char* n : {"PartA", "PartB"}) {
        auto* p = engine::GameObject::Create(n);
        p->transform()->SetParent(reward->transform(), false);
        p->transform()->SetLocalPosition({1, 0.5f, 3});
        auto* bob = p->AddComponent<engine::TweenPosition>();  // the idle bobbing, stopped on pick-up
        // Equal ends keep the part at its place while the tween is enabled, so the heights
        // measured later come from the lift alone.
        bob->from = bob->to = {1, 0.5f, 3};
        rv->lstVisual.push_back(engine::Ref<engine::Transform>(p->transform()));
    }
    rv->disableObj = engine::Ref<engine::GameObject>(hideMe);
    Frame();
    rv->OnEatReward();
    EXPECT_FALSE(hideMe->activeSelf());
    EXPECT_FALSE(rv->lstVisual[0]->gameObject()->GetComponent<engine::TweenPosition>()->enabled());
    Seconds(0.2f);
    float a = rv->lstVisual[0]->position().y, b = rv->lstVisual[1]->position().y;
    // Both parts start at 0.5 and end at 2.5. While both are rising, the 0.1 s delay shows as a
    // difference in height.
    EXPECT_GT(a, b + 0.3f);  // the second runs 0.1 s behind
    EXPECT_EQ(rv->lstVisual[1]->position().x, 1);
    EXPECT_EQ(rv->lstVisual[1]->position().z, 3);
    Seconds(0.15f);
    EXPECT_FLOAT_EQ(rv->lstVisual[0]->position().y, 2.5f);
    // The first part has arrived but the second has not, and the reward stays active until the
    // last part is up; hiding it earlier would cut the second lift short.
    EXPECT_TRUE(reward->activeSelf());
    Seconds(0.1f);
    EXPECT_FLOAT_EQ(rv->lstVisual[1]->position().y, 2.5f);
    EXPECT_FALSE(reward->activeSelf());
}

TEST_F(ScreensTest, ATakenRewardShowsItsPointsRisingAndTheWordForHowSquarelyItWasTaken) {
    Boot();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    BattleScreen* bs = BattleScreen::instance.get();
    ASSERT_TRUE(bs);
    struct Case {
        float offset;
        int rating;
    };
    for (const Case& c : {Case{0, 3}, Case{-0.1f, 3}, Case{0.2f, 2}, Case{-0.25f, 2}, Case{0.5f, 1}, Case{-1.0f, 1}})
        EXPECT_EQ(BattleScreen::RateTake(c.offset), c.rating) << c.offset;

    auto* cam = engine::GameObject::Create("Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    cam->transform()->SetPosition({0, 2, -6});
    bs->SetSCoreLabel(10);
    bs->SetSCoreLabel(22);
    bs->ShowRewardTaken({0, 1, 4}, 2);
    // The word says the rating; the pop-up shows the points just won, where the reward is on screen.
    EXPECT_TRUE(bs->lstSpriteQuality[2]->gameObject()->activeSelf());
    engine::UILabel* pop = bs->scorePops[0].get();
    ASSERT_TRUE(pop->gameObject()->activeInHierarchy());
    EXPECT_EQ(pop->GetText(), "+12");
    engine::Vector2 at;
    ASSERT_TRUE(BattleScreen::WorldToVirtual({0, 1, 4}, at));
    EXPECT_NEAR(pop->transform()->localPosition().x, 0, 0.01f);
    EXPECT_LT(at.y, 0);  // below the camera's eye line
    const float y0 = pop->transform()->localPosition().y;
    Seconds(0.5f);
    EXPECT_GT(pop->transform()->localPosition().y, y0 + BattleScreen::kPopRise * 0.5f);
    EXPECT_LT(pop->alpha(), 1.0f);
    Seconds(0.5f);
    EXPECT_FALSE(pop->gameObject()->activeSelf());
    // Behind the camera there is nowhere to show it; the word still shows.
    bs->SetSCoreLabel(30);
    bs->ShowRewardTaken({0, 1, -20}, 3);
    EXPECT_FALSE(bs->scorePops[1]->gameObject()->activeSelf());
    EXPECT_TRUE(bs->lstSpriteQuality[3]->gameObject()->activeSelf());

    // The combo label is full on its change and fades through its second.
    bs->SetLabel(5);
    Frame();
    EXPECT_GT(bs->comboLbl->alpha(), 0.9f);
    Seconds(0.7f);
    EXPECT_LT(bs->comboLbl->alpha(), 0.6f);

    // A battery cell that fills flashes in the colour of gain (green over red), one that empties in red.
    bs->UpdateStamina(4);
    bool gainFlash = false, lossFlash = false;
    for (int i = 0; i < 60; ++i) {
        Frame();
        for (auto& c : bs->BatteryList) gainFlash |= c->color.g > 1.2f && c->color.g > c->color.r;
    }
    for (auto& c : bs->BatteryList) EXPECT_NEAR(c->color.g, 1.0f, 1e-4f);  // the flash is over
    bs->UpdateStamina(1);
    for (int i = 0; i < 60; ++i) {
        Frame();
        for (auto& c : bs->BatteryList) lossFlash |= c->color.r > 1.2f && c->color.r > c->color.g;
    }
    EXPECT_TRUE(gainFlash);
    EXPECT_TRUE(lossFlash);
}

TEST_F(ScreensTest, GetReadyWhileTheRunnerWaitsForTheSongThenGoAndNothingDuringACountdown) {
    Boot();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    BattleScreen* bs = BattleScreen::instance.get();
    ASSERT_TRUE(bs && bs->readyLabel);
    auto* bm = engine::GameObject::Create("BattleManager")->AddComponent<BattleManager>();
    bm->myGameState = GameState::Started;
    bm->timer = -0.5f;  // the start delay before the song's first bars
    Frame();
    engine::GameObject* ready = bs->readyLabel->gameObject();
    EXPECT_TRUE(ready->activeSelf());
    EXPECT_EQ(bs->readyLabel->GetText(), "Get ready");
    bm->timer = 0.01f;  // the song has begun
    Frame();
    EXPECT_TRUE(ready->activeSelf());
    EXPECT_EQ(bs->readyLabel->GetText(), "Go!");
    Seconds(0.7f);
    EXPECT_FALSE(ready->activeSelf());
    // A revive's countdown has its own label: no "Get ready" over it.
    bm->timer = -0.5f;
    bs->SetActiveStartLabel(true);
    Frame();
    EXPECT_FALSE(ready->activeSelf());
}
