// The layout check over what the player's path adds (the song browser, the refused purchase's lines,
// the advertisement card, the first game's guide and its hint, the unlocked notice) at the phone's
// portrait, a 16:9 window and a 21:9 one.
#include "LayoutCheck.h"
#include "ScreensFixture.h"

#include "platform/sdk/IronSourceSdk.h"
#include "platform/ui/UIAnchor.h"
#include "screens/AdCard.h"
#include "screens/BattleScreen.h"
#include "screens/FirstRunGuide.h"
#include "screens/SceneBtn.h"
#include "screens/ScreenNotice.h"
#include "screens/SongBrowser.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>

using namespace screens_test;
namespace fs = std::filesystem;

namespace {

class PlayerPathLayoutTest : public ScreensTest {
protected:
    void Check(const engine::GameObject* top, const std::string& what) {
        ASSERT_TRUE(top) << what;
        for (auto [w, h] : {std::pair{540, 960}, {1280, 720}, {2560, 1080}}) {
            engine::Screen::SetSize(w, h);
            for (auto* root : engine::World::Get().FindObjectsOfType<engine::UIRoot>()) engine::UIAnchor::ApplyAll(root->gameObject());
            Seconds(0.3f);
            for (const std::string& f : LayoutFaults(top)) ADD_FAILURE() << what << " at " << w << "x" << h << ": " << f;
        }
        engine::Screen::SetSize(720, 1280);
    }
};

TEST_F(PlayerPathLayoutTest, EveryNewPopupAndOverlayLaysOutAtEveryWindowShape) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "Music/A folder with a rather long name for a folder of songs");
    std::ofstream(dir / "Music/a song with a long name, recorded live somewhere far away.wav") << "x";
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    Boot();

    SongBrowser* browser = SongBrowser::Create();
    ASSERT_TRUE(browser);
    browser->OnMusicClick();
    Check(browser->gameObject(), "song browser");
    fs::create_directories(dir / "Music/A folder with a rather long name for a folder of songs/and one more inside it");
    ASSERT_TRUE(browser->Open(dir / "Music/A folder with a rather long name for a folder of songs/and one more inside it"));
    Check(browser->gameObject(), "song browser deep in folders");
    SongBrowser::DestroyPopup();
    Frame();
    if (oldHome.empty()) ::unsetenv("HOME");
    else ::setenv("HOME", oldHome.c_str(), 1);

    ConfigManager::progress.myUserData->SetCurrency(120);
    Tap(MainScreen::EntryButton("TwinkleStar"));
    ASSERT_TRUE(PopupMessage::instance);
    Check(PopupMessage::instance->gameObject(), "not enough coin, with the price");
    PopupMessage::DestroyPopup();
    Frame();

    auto& sdk = engine::sdk::IronSource::Agent();
    engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
    sdk.Reset();
    sdk.LoadScenario(engine::Json::parse(R"({"rewarded": {"available": true, "duration": 30.0, "availableAfterInit": 0.1}})"));
    sdk.Init("app-key", {engine::sdk::kUnitRewardedVideo});
    PopUpAdsLoading::CreateMessage("Loading Ads");
    for (int i = 0; i < 20; ++i) {
        sdk.Pump();
        Frame();
    }
    sdk.ShowRewardedVideo();
    for (int i = 0; i < 20; ++i) {
        sdk.Pump();
        Frame();
    }
    AdCard* card = PopupMessage::instance ? PopupMessage::instance->gameObject()->GetComponent<AdCard>() : nullptr;
    ASSERT_TRUE(card && card->card->activeSelf());
    Check(PopupMessage::instance->gameObject(), "advertisement card");
    PopupMessage::DestroyPopup();
    sdk.Reset();
    engine::Time::SetRealtimeClock(nullptr);
    Frame();

    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    Frame();
    GameView::Current().SetLoadingObj(false);
    ASSERT_TRUE(FirstRunGuide::Current());
    Check(Screen(GAME_SCREEN::BattleScreen)->gameObject(), "game display with the guide's card");
    GameView::Current().UpdateStamina(8);
    GameView::Current().UpdateStamina(6);
    ASSERT_TRUE(FirstRunGuide::Current()->hint->activeSelf());
    Check(Screen(GAME_SCREEN::BattleScreen)->gameObject(), "game display with the guide's hint");
    ASSERT_TRUE(ScreenNotice::Show(Screen(GAME_SCREEN::BattleScreen)->gameObject(), "Unlocked \u2014 Twinkle Star", 30));
    Check(ScreenNotice::Current()->gameObject(), "unlocked notice");
}

}  // namespace
