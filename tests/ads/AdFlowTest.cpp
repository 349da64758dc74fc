// The ad flows against a scripted provider, the ad network stand-in and the cross-promotion plug-in.
#include "ads/AdHelper.h"
#include "ads/AdsIronSource.h"
#include "ads/AdsUtils.h"
#include "ads/InHouseCrossPromotion.h"
#include "app/ClassWideState.h"
#include "app/Startup.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/sdk/AndroidBridge.h"
#include "platform/sdk/IronSourceSdk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A provider whose answers the test gives by hand.
class ScriptedProvider : public AdsProvider {
public:
    // These only count the calls. No event follows a show, so a request stays open until the test
    // calls the helper's handlers itself or a timeout ends it.
    int interstitialShows = 0, rewardShows = 0;
    bool available = true;
    std::string Name() override { return "Scripted"; }
    // There is no wait before the event or the return, so the tests can ask for an ad right after
    // UseScripted without stepping a frame.
    engine::Routine Initialize(std::string, UserPropertiesTracker*) override {
        OnInitialized.Raise();
        co_return;
    }
    void OnApplicationPaused(bool) override {}
    void OnEnabled() override {}
    void ShowInterstitial() override { ++interstitialShows; }
    void ShowRewardVideo() override { ++rewardShows; }
    void ShowbannerAds(AdsBannerSize, AdsBannerPosition) override {}
    void ShowBannerAdsPlacement(AdsBannerSize, AdsBannerPosition, std::string) override {}
    void HideBannerAds() override {}
    void DestroyBannerAds() override {}
    bool IsInterstitialReady() override { return true; }
    bool IsRewardVideoReady() override { return true; }
    bool IsBannerReady() override { return true; }
    bool IsRewardVideoAvailable() override { return available; }
};

class AdFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        engine::World::Get().Reset();
        engine::Time::Reset();
        engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
        cadence::RegisterEngineModules();
        engine::InstallEngineSystems(dir.string());
        engine::Trace::CaptureToMemory(true);
        cadence::ResetClassWideState();
        helper = engine::GameObject::Create("Ads")->AddComponent<AdHelper>();
    }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::ShutdownEngineSystems();
        engine::Trace::CaptureToMemory(false);
        engine::Time::SetRealtimeClock(nullptr);
        engine::sdk::IronSource::Agent().Reset();
    }
    ScriptedProvider* UseScripted() {
        auto p = std::make_unique<ScriptedProvider>();
        ScriptedProvider* raw = p.get();
        helper->RegisterProvider("Scripted", std::move(p));
        helper->adsProviders = {"Scripted"};
        helper->Initialize("key", nullptr);
        return raw;
    }
    void Seconds(double s) {
        for (int i = 0, n = static_cast<int>(s * 60 + 0.5); i < n; ++i) engine::World::Get().Step(1.0 / 60);
    }
    std::vector<std::string> AdEvents() {
        std::vector<std::string> out;
        for (const auto& line : engine::Trace::Captured()) {
            auto j = engine::Json::parse(line, nullptr, false);
            if (j.is_object() && j.value("event", "") == "ad_event") out.push_back(j.value("name", ""));
        }
        return out;
    }
    testsupport::TempDir tmp{"cadence-ads"};
    std::filesystem::path dir;
    AdHelper* helper = nullptr;
};

TEST_F(AdFlowTest, InterstitialThatNeverLoadsIsAskedFiveTimesAndFailsAtTwelveSeconds) {
    ScriptedProvider* p = UseScripted();
    int failed = 0, watched = 0;
    helper->ShowInterstitial([&] { ++watched; }, [&] { ++failed; }, ClickShowAdsType::IntertitialAds);
    // 714 frames end just short of the limit. The next 12 bring the total to 726, or 12.1 seconds,
    // so both the fifth ask and the failure fall inside that small step.
    Seconds(11.9);
    EXPECT_EQ(failed, 0);
    Seconds(0.2);
    EXPECT_EQ(p->interstitialShows, 5);  // at 0, 3, 6, 9 and 12 seconds
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(watched, 0);
    auto ev = AdEvents();
    // The failure is logged once for the whole request, not once per ask.
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "fullads_fail_load"), 1);
    Seconds(5);
    EXPECT_EQ(p->interstitialShows, 5) << "the watchdog ends with the request";
}

TEST_F(AdFlowTest, ShownAndClosedInterstitialPaysOnceAndStopsTheWatchdog) {
    ScriptedProvider* p = UseScripted();
    int failed = 0, watched = 0;
    helper->ShowInterstitial([&] { ++watched; }, [&] { ++failed; }, ClickShowAdsType::IntertitialAds);
    // One second is before the second ask, due at 3 seconds, so the show count must still be 1
    // after the 15 seconds that follow.
    Seconds(1);
    helper->OnInterstitialShowSuccess();
    helper->OnInterstitialClosed();
    Seconds(15);
    EXPECT_EQ(watched, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(p->interstitialShows, 1);
}

// One request, one outcome: an ad that still shows and closes after the watchdog failed the request pays
// nothing, and a failure after the close changes nothing either.
TEST_F(AdFlowTest, InterstitialRequestEndsInExactlyOneOutcome) {
    UseScripted();
    int failed = 0, watched = 0;
    helper->ShowInterstitial([&] { ++watched; }, [&] { ++failed; }, ClickShowAdsType::IntertitialAds);
    Seconds(12.2);
    ASSERT_EQ(failed, 1);
    helper->OnInterstitialShowSuccess();
    helper->OnInterstitialClosed();
    EXPECT_EQ(watched, 0) << "the late ad ran the success continuation too";

    // A new request after the late events shows that they left nothing behind that blocks or pays
    // it. The counters carry on from the first request, so failed stays at 1 and watched rises
    // from 0 to 1 despite the doubled close.
    helper->ShowInterstitial([&] { ++watched; }, [&] { ++failed; }, ClickShowAdsType::IntertitialAds);
    helper->OnInterstitialShowSuccess();
    helper->OnInterstitialClosed();
    helper->OnInterstitialClosed();
    Seconds(15);
    EXPECT_EQ(watched, 1);
    EXPECT_EQ(failed, 1);
}

// The caller is paid in all three cases, including a close without a reward event. What tells them
// apart is the log, where videoads_finish appears only if the reward event came.
TEST_F(AdFlowTest, RewardedVideoOutcomes) {
    struct Case {
        const char* name;
        bool rewardEvent, closeEvent;
    } cases[] = {{"reward then close", true, true}, {"close without reward", false, true}, {"reward only", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fixture methods are run by hand to give each case its own helper and an empty trace,
        // since the event counts below cover everything captured. The last SetUp is matched by the
        // TearDown that the test framework runs.
        TearDown();
        SetUp();
        UseScripted();
        int watched = 0, failed = 0;
        helper->ShowRewardVideo(RewardType::Ruby, [&] { ++watched; }, [&] { ++failed; });
        helper->OnRewardVideoOpened();
        if (c.rewardEvent) helper->OnRewardVideoWatched();
        if (c.closeEvent) helper->OnRewardVideoClosed();
        // Long enough for the rewarded timeout to have reported, had it still been running; the
        // fallback test below sees it within 3.5 seconds.
        Seconds(5);
        EXPECT_EQ(watched, 1);
        EXPECT_EQ(failed, 0);
        auto ev = AdEvents();
        EXPECT_EQ(std::count(ev.begin(), ev.end(), "videoads_finish"), c.rewardEvent ? 1 : 0);
        EXPECT_EQ(std::count(ev.begin(), ev.end(), "fullads_request_fail"), 0) << "the timeout was stopped";
    }
}

TEST_F(AdFlowTest, SecondRewardedRequestWhileOpeningIsDropped) {
    ScriptedProvider* p = UseScripted();
    int first = 0, second = 0;
    helper->ShowRewardVideo(RewardType::Ruby, [&] { ++first; }, [] {});
    // Taken after the first request, so the difference is what the second one logs: its
    // videoads_enter and nothing more.
    size_t before = AdEvents().size();
    helper->ShowRewardVideo(RewardType::Energy, [&] { ++second; }, [] {});
    auto ev = AdEvents();
    ASSERT_EQ(ev.size(), before + 1);
    EXPECT_EQ(ev.back(), "videoads_enter");
    EXPECT_EQ(p->rewardShows, 1);
    // The provider's answer belongs to the request that opened the video, so the first
    // continuation runs and the dropped one is never called.
    helper->OnRewardVideoOpened();
    helper->OnRewardVideoWatched();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(AdFlowTest, UnavailableRewardedVideoFallsBackToAnInterstitialThatPaysTheReward) {
    ScriptedProvider* p = UseScripted();
    int watched = 0, failed = 0;
    helper->ShowRewardVideo(RewardType::Ruby, [&] { ++watched; }, [&] { ++failed; });
    // The failure arrives while the rewarded request is still open. The helper changes the click
    // type and asks for an interstitial within this same call, before any frame is stepped.
    helper->OnRewardedVideoAdShowFailed();
    EXPECT_EQ(helper->clickShowAdsType, ClickShowAdsType::NoRewardCallIntertitial);
    EXPECT_EQ(p->interstitialShows, 1);
    Seconds(3.5);  // the rewarded timeout still reports, but starts nothing
    auto ev = AdEvents();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "videoads_fail_load"), 1);
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "fullads_request_fail"), 1);
    // The close alone pays here, with no show success reported before it. At 3.5 seconds the
    // interstitial is still well inside its 12 second limit, so the original success continuation
    // is waiting to run.
    helper->OnInterstitialClosed();
    EXPECT_EQ(watched, 1);
    EXPECT_EQ(failed, 0);
}

TEST_F(AdFlowTest, WithoutAnyRewardedProviderTheRequestFailsAtOnce) {
    // Nobody could answer, so the caller hears the failure instead of waiting behind its loading notice.
    int watched = 0, failed = 0;
    // UseScripted is left out on purpose, so no rewarded provider is registered. The failure must
    // come inside this call, as no frame is stepped before the check.
    helper->ShowRewardVideo(RewardType::Ruby, [&] { ++watched; }, [&] { ++failed; });
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(watched, 0);
}

TEST_F(AdFlowTest, TypeConversionsOutsideTheTablesAreEmpty) {
    EXPECT_EQ(ConvertTypeReward(RewardType::Continue), "Continue");
    // A value with no entry in the table must give an empty string and not read past the table's
    // end.
    EXPECT_EQ(ConvertTypeReward(static_cast<RewardType>(5)), "");
    EXPECT_EQ(ConvertTypeClick(ClickShowAdsType::RewardVideoAds), "RewardAds");
    EXPECT_EQ(ConvertTypeClick(static_cast<ClickShowAdsType>(3)), "");
}

TEST_F(AdFlowTest, NetworkStandInInterstitialLoadsFailThreeTimesThenTheRequestEnds) {
    auto& sdk = engine::sdk::IronSource::Agent();
    sdk.LoadScenario(engine::Json::parse(R"({"interstitial": {"load": ["fail"], "loadDelay": 0.1}})"));
    AdsIronSource provider;
    int requestFailed = 0;
    // Subscribed before initialisation, so failures of the start-up preload are counted along with
    // those of the explicit request. That is why the check below asks for at least three and not
    // an exact number.
    provider.OnInterstitialRequestFailed += [&] { ++requestFailed; };
    helper->StartRoutine(provider.Initialize("app-key", nullptr));
    Seconds(0.5);
    ASSERT_TRUE(provider.initialized);
    provider.RequestInterstial(true);
    Seconds(2);
    EXPECT_GE(requestFailed, 3);
    EXPECT_FALSE(provider.showingInterstitial);
    EXPECT_FALSE(provider.requestingInterstitial);
    // The routines run on the helper but use the provider, a local that is destroyed when the test
    // body ends, before TearDown resets the world. They have to be stopped first.
    helper->StopAllRoutines();
}

// An interstitial asked for while its load is still pending shows itself once the load arrives, here after
// the start-up preload had given up.
TEST_F(AdFlowTest, NetworkStandInInterstitialAskedForWhileLoadingShowsWhenReady) {
    auto& sdk = engine::sdk::IronSource::Agent();
    sdk.LoadScenario(engine::Json::parse(
        R"({"interstitial": {"load": ["fail", "fail", "fail", "ok"], "loadDelay": 0.1, "closeAfter": 0.5}})"));
    AdsIronSource provider;
    int shown = 0, closed = 0;
    provider.OnInterstitialShowSuccess += [&] { ++shown; };
    provider.OnInterstitialClosed += [&] { ++closed; };
    helper->StartRoutine(provider.Initialize("app-key", nullptr));
    Seconds(2);  // the start-up preload failed three times and ended
    ASSERT_FALSE(provider.requestingInterstitial);
    // The preload has used up the three failures, so this call starts a fourth load, which
    // succeeds. It arrives after about 0.1 seconds and closes 0.5 later, so one second covers both
    // events.
    provider.ShowInterstitial();
    EXPECT_TRUE(provider.requestingInterstitial);
    Seconds(1);
    EXPECT_EQ(shown, 1) << "the loaded interstitial was never shown";
    EXPECT_EQ(closed, 1);
    helper->StopAllRoutines();
}

TEST_F(AdFlowTest, NetworkStandInRewardedVideoPlaysThroughToTheReward) {
    auto& sdk = engine::sdk::IronSource::Agent();
    sdk.LoadScenario(engine::Json::parse(R"({"rewarded": {"available": true, "duration": 1.0, "availableAfterInit": 0.1}})"));
    helper->Initialize("app-key", nullptr);
    Seconds(3);  // initialisation, the first preload, the rewarded unit after two seconds
    ASSERT_EQ(helper->RewardVideoProviderCount(), 1);
    // Leaves time for the video to become available, which the scenario delays by 0.1 seconds
    // after initialisation.
    Seconds(0.5);
    int watched = 0;
    helper->ShowRewardVideo(RewardType::Ruby, [&] { ++watched; }, [] {});
    Seconds(2);
    EXPECT_EQ(watched, 1);
    EXPECT_FALSE(helper->openingRewardVideo);
}

TEST_F(AdFlowTest, NetworkStandInEveryShownInterstitialIsCountedAsClickedBeforeItsEvents) {
    auto& sdk = engine::sdk::IronSource::Agent();
    sdk.LoadScenario(engine::Json::parse(R"({"interstitial": {"load": ["ok"], "loadDelay": 0.1, "closeAfter": 0.5}})"));
    AdsIronSource provider;
    std::vector<std::string> order;
    provider.OnInterstitialClicked += [&] { order.push_back("clicked"); };
    provider.OnInterstitialShowSuccess += [&] { order.push_back("shown"); };
    provider.OnInterstitialClosed += [&] { order.push_back("closed"); };
    helper->StartRoutine(provider.Initialize("app-key", nullptr));
    Seconds(1.5);  // initialised, and the first preload has arrived
    // Two rounds show that the click is raised for each show, and that a closed interstitial is
    // replaced by a new preload without being asked for.
    for (int show = 0; show < 2; ++show) {
        provider.ShowInterstitial();
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.back(), "clicked") << "raised inside the show call, before any network event";
        Seconds(1);  // shown, closed, and the next preload is back
    }
    EXPECT_EQ(order, (std::vector<std::string>{"clicked", "shown", "closed", "clicked", "shown", "closed"}));
    helper->StopAllRoutines();
}

TEST_F(AdFlowTest, NetworkStandInBannerGoesToTheTopOnlyWhenAskedForTheTop) {
    auto& sdk = engine::sdk::IronSource::Agent();
    AdsIronSource provider;
    helper->StartRoutine(provider.Initialize("app-key", nullptr));
    Seconds(0.5);
    ASSERT_TRUE(provider.initialized);
    const AdsBannerSize size(350, 100);
    provider.ShowbannerAds(size, AdsBannerPosition::TOP);
    provider.ShowbannerAds(size, AdsBannerPosition::BOTTOM);
    // A position outside the enum is treated as the bottom: the top call is recorded as 1, and
    // both the bottom call and this one as 2.
    provider.ShowbannerAds(size, static_cast<AdsBannerPosition>(7));
    std::vector<std::string> banners;
    for (const auto& c : sdk.calls())
        if (c.rfind("LoadBanner", 0) == 0) banners.push_back(c);
    EXPECT_EQ(banners, (std::vector<std::string>{"LoadBanner 350x100 at 1", "LoadBanner 350x100 at 2",
                                                 "LoadBanner 350x100 at 2"}));
    helper->StopAllRoutines();
}

TEST_F(AdFlowTest, CrossPromotionCompletesEachRequestOnce) {
    auto* cp = engine::GameObject::Create("CrossPromotion")->AddComponent<InHouseCrossPromotionHelper>();
    std::vector<bool> rewarded, interstitial;
    // Collecting the answers in a list checks their number as well as their value: the end event
    // completes the request with true, and the close event after it finds nothing left to
    // complete.
    cp->OnRewardVideoClosedEvent = [&](bool ok) { rewarded.push_back(ok); };
    cp->LogEvent("videoads_end");
    cp->LogEvent("videoads_close");
    EXPECT_EQ(rewarded, std::vector<bool>{true});
    cp->OnIntertitialClosedEvent = [&](bool ok) { interstitial.push_back(ok); };
    // The text after the colon varies, so the event has to be recognised by how it begins.
    cp->LogEvent("fullads_error: no fill for placement 7");
    EXPECT_EQ(interstitial, std::vector<bool>{false});
    cp->LogEvent("fullads_error: again");  // nothing pending any more
    EXPECT_EQ(interstitial.size(), 1u);
}

TEST_F(AdFlowTest, CrossPromotionActivationTextHasTwelveFieldsAndKeepsTheSecretOutOfTheLog) {
    auto* cp = engine::GameObject::Create("CrossPromotion")->AddComponent<InHouseCrossPromotionHelper>();
    cp->androidSecretKey = "s3cret-value";
    cp->advertisingId = "ad-id";
    std::string text = cp->BuildActivationText(true);
    // Twelve fields need 11 separators, and the text closes with three more semicolons, which
    // makes 14.
    EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 14);
    EXPECT_EQ(text.substr(text.size() - 3), ";;;");
    EXPECT_NE(text.find("s3cret-value"), std::string::npos);
    // The flag decides whether the secret key is written into the text, so the form meant for the
    // log must be built with false.
    EXPECT_EQ(cp->BuildActivationText(false).find("s3cret-value"), std::string::npos);
}

}  // namespace
