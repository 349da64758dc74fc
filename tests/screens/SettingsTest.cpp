// The settings popup from the main screen's top bar: every press changes the stored settings at once,
// F11 switches fullscreen from anywhere (and the open popup shows it), and "Reset to defaults" resets.
#include "data/GameSettings.h"
#include "platform/audio/SfxBus.h"
#include "screens/PopupCalibration.h"
#include "screens/ScreensFixture.h"
#include "screens/SettingsPopup.h"
#include "support/TempDir.h"

#include <sqlite3.h>

using namespace screens_test;

namespace {

// What the store file holds under `key` now, read through a connection of its own: what a fresh start
// would find, whatever the game still holds in memory.
std::string StoredOnDisk(const std::string& file, const std::string& key) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

}  // namespace

TEST_F(ScreensTest, SettingsPopupChangesAndStoresTheSettingsAndResetsThem) {
    const testsupport::TempDir data("cadence-settings-popup");
    ASSERT_TRUE(engine::PlayerPrefs::Open(data.str()));
    Boot();
    Seconds(1);
    GameScreen* main = Screen(GAME_SCREEN::MainScreen);
    ASSERT_TRUE(main);
    Tap(Find(main->gameObject(), "TopBar/SettingsBtn"));
    Seconds(0.3f);
    SettingsPopup* p = SettingsPopup::instance.get();
    ASSERT_TRUE(p);
    auto button = [&](const char* name) { return Find(p->gameObject(), std::string("Box/Rows/") + name); };
    engine::SfxBus::Get().Reset();
    for (const char* b : {"Volume/Down", "Volume/Down", "Mute", "Effects/Down", "Effects/Down", "Effects/Down", "Effects/Up",
                          "Offset/Up", "Fullscreen", "Vsync", "FrameRate"})
        Tap(button(b));
    EXPECT_EQ(p->sfxLabel->GetText(), "Effects 80%");
    Tap(button("Effects/Label"));  // the effects' own mute
    // Every press sounded the button's effect.
    EXPECT_EQ(engine::SfxBus::Get().History().size(), 12u);
    for (const auto& r : engine::SfxBus::Get().History()) EXPECT_EQ(r.name, "button");

    const GameSettings s = GameSettings::Current();
    EXPECT_EQ(s.musicVolume, 80);
    EXPECT_TRUE(s.mute);
    EXPECT_EQ(s.sfxVolume, 80);
    EXPECT_TRUE(s.sfxMute);
    EXPECT_EQ(p->sfxLabel->GetText(), "Effects off");
    EXPECT_EQ(s.audioOffsetMs, SettingsPopup::kOffsetStepMs);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_FALSE(s.vsync);
    EXPECT_TRUE(s.showFrameRate);
    EXPECT_EQ(p->volumeLabel->GetText(), "Music 80%");
    EXPECT_EQ(p->muteLabel->GetText(), "Sound: muted");
    EXPECT_EQ(p->offsetLabel->GetText(), "Audio offset +5 ms");
    EXPECT_EQ(p->vsyncLabel->GetText(), "Vsync: off");
    // A toggle says its state in its colour as well as its word.
    auto sprite = [&](const char* name) { return button(name)->GetComponent<engine::UISprite>()->spriteName; };
    EXPECT_EQ(sprite("Mute"), "toggle_off");
    EXPECT_EQ(sprite("Vsync"), "toggle_off");
    EXPECT_EQ(sprite("Fullscreen"), "toggle_on");
    EXPECT_EQ(sprite("Reset"), "btn_plain");
    // On disk already, with the popup still open, as a fresh start reads it.
    std::vector<std::string> problems;
    EXPECT_EQ(GameSettings::FromText(StoredOnDisk(engine::PlayerPrefs::path(), GameSettings::strKeyGameSettings), problems), s);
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
    Tap(Find(p->gameObject(), "Box/Close"));
    Frame();
    EXPECT_FALSE(SettingsPopup::instance);
    engine::PlayerPrefs::Close();
}
