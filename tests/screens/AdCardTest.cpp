// The stand-in advertisement as a player sees it: the "Loading Ads" box gives way to a full card that says
// "Advertisement" and counts down; an interstitial offers its close button after a second and the button
// closes it; a rewarded video runs to its end with no close button.
#include "ScreensFixture.h"

#include "platform/sdk/IronSourceSdk.h"
#include "screens/AdCard.h"
#include "screens/ScreenNotice.h"

using namespace screens_test;

namespace {

class AdCardTest : public ScreensTest {
protected:
    engine::sdk::IronSource& sdk = engine::sdk::IronSource::Agent();
    void SetUp() override {
        ScreensTest::SetUp();
        engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
        Boot();
        sdk.Reset();
        sdk.LoadScenario(engine::Json::parse(
            R"({"interstitial": {"load": ["ok"], "loadDelay": 0.1, "closeAfter": 3.0},
                "rewarded": {"available": true, "duration": 2.0, "availableAfterInit": 0.1}})"));
        sdk.Init("app-key", {engine::sdk::kUnitInterstitial, engine::sdk::kUnitRewardedVideo});
        sdk.LoadInterstitial();
    }
    void TearDown() override {
        sdk.Reset();
        engine::Time::SetRealtimeClock(nullptr);
        ScreensTest::TearDown();
    }
    void Pumped(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) {
            sdk.Pump();
            Frame();
        }
    }
    AdCard* Card() {
        PopupMessage* p = PopupMessage::instance.get();
        return p ? p->gameObject()->GetComponent<AdCard>() : nullptr;
    }
};

TEST_F(AdCardTest, AnInterstitialIsAFullCardThatCountsDownAndMayBeClosedAfterASecond) {
    int closed = 0;
    sdk.events.onInterstitialAdClosed.Add([&] { ++closed; });
    PopUpAdsLoading::CreateMessage("Loading Ads");
    Pumped(0.3f);
    AdCard* card = Card();
    ASSERT_TRUE(card && card->card && card->loadingBox);
    EXPECT_FALSE(card->card->activeSelf());
    EXPECT_TRUE(card->loadingBox->activeSelf()) << "nothing plays yet: the loading box";
    ASSERT_TRUE(sdk.IsInterstitialReady());
    sdk.ShowInterstitial();
    Pumped(0.3f);
    EXPECT_TRUE(card->card->activeSelf());
    EXPECT_FALSE(card->loadingBox->activeSelf());
    EXPECT_EQ(Find(card->card.get(), "Title")->GetComponent<engine::UILabel>()->GetText(), "Advertisement");
    EXPECT_EQ(card->countdownLabel->GetText(), "Ends in 3");
    EXPECT_FALSE(card->closeBtn->activeSelf());
    EXPECT_FALSE(sdk.CloseShown()) << "not before its first second";
    Pumped(1.0f);
    EXPECT_EQ(card->countdownLabel->GetText(), "Ends in 2");
    ASSERT_TRUE(card->closeBtn->activeSelf());
    Tap(card->closeBtn.get());
    Pumped(0.1f);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(card->card->activeSelf());
    Pumped(2.0f);
    EXPECT_EQ(closed, 1) << "its own end does not close it a second time";
}

TEST_F(AdCardTest, ARewardedVideoRunsToItsEndWithoutACloseButton) {
    int rewarded = 0;
    sdk.events.onRewardedVideoAdRewarded.Add([&](engine::sdk::IronSourcePlacement) { ++rewarded; });
    PopUpAdsLoading::CreateMessage("Loading Ads");
    Pumped(0.3f);
    ASSERT_TRUE(sdk.IsRewardedVideoAvailable());
    sdk.ShowRewardedVideo();
    Pumped(0.3f);
    AdCard* card = Card();
    ASSERT_TRUE(card && card->card->activeSelf());
    EXPECT_EQ(card->countdownLabel->GetText(), "Reward in 2");
    Pumped(1.2f);
    EXPECT_FALSE(card->closeBtn->activeSelf());
    EXPECT_FALSE(sdk.CloseShown());
    Pumped(0.8f);
    EXPECT_EQ(rewarded, 1);
    EXPECT_FALSE(card->card->activeSelf());
}

}  // namespace

namespace {

TEST_F(ScreensTest, AnAdUnlockSaysUnlockedOverTheGameScreenAsTheLevelLoads) {
    Boot();
    std::function<void()> payOut;
    AdsBackend network;
    network.showRewardVideo = [&payOut](RewardType, std::function<void()> watched, std::function<void()>) { payOut = std::move(watched); };
    AdsUtils::SetBackend(network);
    Tap(Find(Entry("CanonInD"), "Buttons/AdBtn"));
    ASSERT_TRUE(payOut);
    EXPECT_FALSE(ScreenNotice::Current());
    payOut();
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::BattleScreen);
    ScreenNotice* notice = ScreenNotice::Current();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->label->GetText(), "Unlocked \u2014 Canon in D");
    EXPECT_TRUE(notice->gameObject()->activeInHierarchy());
    Seconds(2.7f);
    EXPECT_FALSE(ScreenNotice::Current());
}

}  // namespace
