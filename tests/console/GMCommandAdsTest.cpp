// The ad commands against the real ad manager with a stand-in network that answers at once.
#include "ads/AdHelper.h"
#include "console/GMCommandMobileConsole.h"
#include "platform/Log.h"
#include "platform/World.h"

#include <gtest/gtest.h>

namespace {

// Runs the ad commands as text through ConsoleCommands and the real AdHelper down to a network
// that only records what it is asked. The network raises its events inside the request itself, so
// the messages of the waiting commands are logged before ExecuteCommand returns and no frames need
// stepping. Each command is judged by its answer together with what the network recorded or what
// was logged, since the answer alone does not show that a request arrived.
struct InstantNetwork : AdsProvider {
    int interstitials = 0;
    std::vector<AdsBannerPosition> banners;
    // A starting value that differs from the empty key the test expects, so an Initialize that was
    // not called can be told from one called with an empty key.
    std::string initializedWith = "(never)";

    std::string Name() override { return "Instant"; }
    // The co_return makes this a coroutine although it waits for nothing, so it finishes as soon
    // as it is run.
    engine::Routine Initialize(std::string key, UserPropertiesTracker*) override {
        initializedWith = key;
        OnInitialized.Raise();
        co_return;
    }
    void OnApplicationPaused(bool) override {}
    void OnEnabled() override {}
    void ShowInterstitial() override { ++interstitials; }
    void ShowRewardVideo() override { OnRewardedVideoAdRewarded.Raise(); }
    void ShowbannerAds(AdsBannerSize, AdsBannerPosition position) override {
        banners.push_back(position);
        OnBannerWatched.Raise();
    }
    void ShowBannerAdsPlacement(AdsBannerSize, AdsBannerPosition, std::string) override {}
    void HideBannerAds() override {}
    void DestroyBannerAds() override {}
    // The readiness queries answer true, so the manager has no reason to hold a request back.
    bool IsInterstitialReady() override { return true; }
    bool IsRewardVideoReady() override { return true; }
    bool IsBannerReady() override { return true; }
    bool IsRewardVideoAvailable() override { return true; }
};

TEST(GMCommandAds, CommandsReachTheAdManager) {
    engine::Debug::SetStderrEnabled(false);
    std::vector<std::string> logs;
    int listener = engine::Debug::AddListener([&](const std::string& m, const std::string&, engine::LogType) { logs.push_back(m); });
    auto logged = [&](const std::string& line) { return std::find(logs.begin(), logs.end(), line) != logs.end(); };
    // There is no console component here, so the commands have to be registered explicitly before
    // a line is run.
    GMCommandMobileConsole::EnsureCommandInstance();

    auto* go = engine::GameObject::Create("Ads");
    auto* helper = go->AddComponent<AdHelper>();
    auto network = std::make_unique<InstantNetwork>();
    // Ownership moves to the helper below; this plain pointer is kept to read the records and is
    // not used after the world is reset.
    InstantNetwork* net = network.get();
    // The name listed here must match the one the network is registered under.
    helper->adsProviders = {"Instant"};
    helper->RegisterProvider("Instant", std::move(network));

    EXPECT_EQ(ConsoleCommands::ExecuteCommand("initads"), "Call Open Ads initialized");
    EXPECT_EQ(net->initializedWith, "");  // no build settings were read in this world
    EXPECT_TRUE(logged("GMTool: no build settings read, the ad network key is empty"));

    EXPECT_EQ(ConsoleCommands::ExecuteCommand("adsfull"), "Call Open Ads Full");
    EXPECT_EQ(net->interstitials, 1);
    EXPECT_EQ(ConsoleCommands::ExecuteCommand("adsreward"), "Call Open Ads reward");
    EXPECT_TRUE(logged("GMTool: on watched ad reward"));
    EXPECT_EQ(ConsoleCommands::ExecuteCommand("adsbanner"), "Call Open Ads Banner");
    EXPECT_EQ(net->banners, (std::vector<AdsBannerPosition>{AdsBannerPosition::BOTTOM}));
    EXPECT_TRUE(logged("GMTool: on show banner ads success"));

    // The listener refers to the local logs, so it has to go before they do.
    engine::Debug::RemoveListener(listener);
    engine::World::Get().Reset();
    engine::Debug::SetStderrEnabled(true);
}

}  // namespace
