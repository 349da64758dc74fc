// The settings popup from the main screen's top bar: every press changes the stored settings at once,
// F11 switches fullscreen from anywhere (and the open popup shows it), and "Reset to defaults" resets.
#include "data/GameSettings.h"
#include "screens/PopupCalibration.h"
#include "screens/ScreensFixture.h"
#include "screens/SettingsPopup.h"

using namespace screens_test;

TEST_F(ScreensTest, SettingsPopupChangesAndStoresTheSettingsAndResetsThem) {
    Boot();
    Seconds(1);
    GameScreen* main = Screen(GAME_SCREEN::MainScreen);
    ASSERT_TRUE(main);
    Tap(Find(main->gameObject(), "TopBar/SettingsBtn"));
    Seconds(0.3f);
    SettingsPopup* p = SettingsPopup::instance.get();
    ASSERT_TRUE(p);
    auto button = [&](const char* name) { return Find(p->gameObject(), std::string("Box/") + name); };
    for (const char* b : {"VolumeDown", "VolumeDown", "Mute", "OffsetUp", "Fullscreen", "Vsync", "FrameRate"}) Tap(button(b));

    const GameSettings s = GameSettings::Current();
    EXPECT_EQ(s.musicVolume, 80);
    EXPECT_TRUE(s.mute);
    EXPECT_EQ(s.audioOffsetMs, SettingsPopup::kOffsetStepMs);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_FALSE(s.vsync);
    EXPECT_TRUE(s.showFrameRate);
    EXPECT_EQ(p->volumeLabel->GetText(), "Music 80%");
    EXPECT_EQ(p->muteLabel->GetText(), "Sound: muted");
    EXPECT_EQ(p->offsetLabel->GetText(), "Audio offset +5 ms");
    EXPECT_EQ(p->vsyncLabel->GetText(), "Vsync: off");
    // Stored as a fresh start reads it.
    std::vector<std::string> problems;
    EXPECT_EQ(GameSettings::FromText(engine::PlayerPrefs::GetString(GameSettings::strKeyGameSettings), problems), s);
    EXPECT_TRUE(problems.empty());

    input_->next.keys = {engine::KeyCode::F11};
    Frame();
    input_->next.keys.clear();
    Frame();
    EXPECT_FALSE(GameSettings::Current().fullscreen);
    EXPECT_EQ(p->fullscreenLabel->GetText(), "Fullscreen: off");

    // "Calibrate by tapping" opens the tap-along calibration over the popup.
    Tap(button("Calibrate"));
    Frame();
    ASSERT_TRUE(PopupCalibration::instance);
    PopupCalibration::instance->OnAndroidBackBtnTouch();  // the back key closes it
    Frame();
    ASSERT_TRUE(SettingsPopup::instance);

    Tap(button("Reset"));
    EXPECT_EQ(GameSettings::Current(), GameSettings{});
    EXPECT_EQ(p->volumeLabel->GetText(), "Music 100%");
    Tap(button("Close"));
    Frame();
    EXPECT_FALSE(SettingsPopup::instance);
}
