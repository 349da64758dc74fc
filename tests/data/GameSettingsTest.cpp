// The player's settings: stored apart from progress, read back exactly, damaged members reported and
// replaced by their defaults, listeners told of every change.
#include "app/ClassWideState.h"
#include "data/GameSettings.h"
#include "platform/Log.h"
#include "platform/PlayerPrefs.h"
#include "support/LogCapture.h"
#include "support/StoreFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using engine::PlayerPrefs;

namespace {

class GameSettingsTest : public testsupport::StoreTest {
protected:
    testsupport::LogCapture log;
    std::vector<std::string>& errors = log.errors;
};

TEST_F(GameSettingsTest, DefaultsWhenNothingIsStoredAndNothingIsWritten) {
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Current(), GameSettings{});
    const GameSettings d;
    EXPECT_EQ(d.musicVolume, 100);
    EXPECT_FALSE(d.mute);
    EXPECT_EQ(d.audioOffsetMs, 0);
    EXPECT_FALSE(d.fullscreen);
    EXPECT_TRUE(d.vsync);
    EXPECT_FALSE(d.showFrameRate);
    // Loading with nothing stored must not write the defaults back.
    EXPECT_FALSE(PlayerPrefs::HasKey("gameSettingsKey"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(GameSettingsTest, SavedUnderTheirOwnKeyAndReadBackAfterARestart) {
    GameSettings s;
    s.musicVolume = 35;
    s.mute = true;
    s.audioOffsetMs = -120;
    s.fullscreen = true;
    s.vsync = false;
    s.showFrameRate = true;
    GameSettings::Apply(s);
    EXPECT_EQ(PlayerPrefs::GetString("gameSettingsKey"),
              R"({"musicVolume":35,"mute":true,"audioOffsetMs":-120,"fullscreen":true,"vsync":false,"showFrameRate":true})");
    EXPECT_FALSE(PlayerPrefs::HasKey("userDataKey"));  // progress is not touched
    // The effects' members are written only once they differ from their defaults, so settings stored
    // before them read back the same and write back the same.
    s.sfxVolume = 40;
    s.sfxMute = true;
    GameSettings::Apply(s);
    EXPECT_EQ(PlayerPrefs::GetString("gameSettingsKey"),
              R"({"musicVolume":35,"mute":true,"sfxVolume":40,"sfxMute":true,"audioOffsetMs":-120,"fullscreen":true,"vsync":false,"showFrameRate":true})");

    PlayerPrefs::Close();
    cadence::ResetClassWideState();
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Current(), s);
    EXPECT_TRUE(errors.empty());

    GameSettings::ResetToDefaults();
    EXPECT_EQ(GameSettings::Current(), GameSettings{});
    PlayerPrefs::Close();
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Current(), GameSettings{});
}

TEST_F(GameSettingsTest, DamagedMembersAreReportedAndTakeTheirDefaultsTheRestIsKept) {
    struct Case {
        const char* stored;
        const char* member;  // named in the one error line ("" when the whole text is damaged)
        const char* value;   // shown in it
    };
    const Case cases[] = {
        {R"({"musicVolume":150,"mute":true})", "musicVolume", "150"},
        {R"({"musicVolume":-1,"mute":true})", "musicVolume", "-1"},
        {R"({"musicVolume":"loud","mute":true})", "musicVolume", "\"loud\""},
        {R"({"musicVolume":50.5,"mute":true})", "musicVolume", "50.5"},
        {R"({"audioOffsetMs":501,"mute":true})", "audioOffsetMs", "501"},
        {R"({"audioOffsetMs":-9000,"mute":true})", "audioOffsetMs", "-9000"},
        {R"({"audioOffsetMs":null,"mute":true})", "audioOffsetMs", "null"},
        {R"({"vsync":"yes","mute":true})", "vsync", "\"yes\""},
        {R"({"fullscreen":1,"mute":true})", "fullscreen", "1"},
        {R"({"showFrameRate":[],"mute":true})", "showFrameRate", "[]"},
        {R"({"windowWidth":40,"windowHeight":600,"windowX":0,"windowY":0,"mute":true})", "windowWidth", "40"},
        {R"({"windowWidth":800,"windowHeight":600,"windowX":"left","windowY":0,"mute":true})", "windowX", "\"left\""},
        {R"({"sfxVolume":101,"mute":true})", "sfxVolume", "101"},
        {R"({"sfxMute":"no","mute":true})", "sfxMute", "\"no\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        errors.clear();
        PlayerPrefs::SetString("gameSettingsKey", c.stored);
        GameSettings::Load();
        GameSettings expected;
        expected.mute = true;  // the sound member survives its damaged neighbour
        EXPECT_EQ(GameSettings::Current(), expected);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("gameSettingsKey"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(std::string("\"") + c.member + "\""), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.value), std::string::npos) << errors[0];
        // Reading does not rewrite what is stored: the player's file stays as it was until a save.
        EXPECT_EQ(PlayerPrefs::GetString("gameSettingsKey"), c.stored);
    }

    for (const char* text : {"not json", "[1,2]", R"("musicVolume")"}) {
        SCOPED_TRACE(text);
        errors.clear();
        PlayerPrefs::SetString("gameSettingsKey", text);
        GameSettings::Load();
        EXPECT_EQ(GameSettings::Current(), GameSettings{});
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("gameSettingsKey"), std::string::npos) << errors[0];
    }

    // Unknown members (a newer game's settings) are ignored quietly; missing ones keep their defaults.
    errors.clear();
    PlayerPrefs::SetString("gameSettingsKey", R"({"audioOffsetMs":40,"theme":"dark"})");
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Current().audioOffsetMs, 40);
    EXPECT_EQ(GameSettings::Current().musicVolume, 100);
    EXPECT_TRUE(errors.empty());
}

TEST_F(GameSettingsTest, TheWindowsPlaceIsStoredAloneAndReadBackAfterARestart) {
    // A record from before the window was remembered reads as "never stored".
    PlayerPrefs::SetString("gameSettingsKey", R"({"musicVolume":35,"mute":true})");
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Current().windowWidth, 0);
    // A one-run override (--volume) is in force when the window goes: only the window's members are
    // written, into the record as it was stored.
    GameSettings run = GameSettings::Current();
    run.musicVolume = 80;
    GameSettings::Apply(run, /*store=*/false);
    ASSERT_TRUE(GameSettings::StoreWindow(1600, 900, -40, 25));
    EXPECT_EQ(PlayerPrefs::GetString("gameSettingsKey"),
              R"({"musicVolume":35,"mute":true,"windowWidth":1600,"windowHeight":900,"windowX":-40,"windowY":25})");
    EXPECT_EQ(GameSettings::Current().musicVolume, 80);
    EXPECT_EQ(GameSettings::Current().windowX, -40);

    PlayerPrefs::Close();
    cadence::ResetClassWideState();
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    GameSettings::Load();
    const GameSettings& s = GameSettings::Current();
    EXPECT_EQ(std::vector<int>({s.windowWidth, s.windowHeight, s.windowX, s.windowY}), std::vector<int>({1600, 900, -40, 25}));
    EXPECT_EQ(s.musicVolume, 35);
    EXPECT_TRUE(errors.empty());
    // A save of the whole record keeps them.
    GameSettings::Apply(s);
    EXPECT_NE(PlayerPrefs::GetString("gameSettingsKey").find(R"("windowWidth":1600)"), std::string::npos);

    // Out of range, nothing is stored; half a place is no place.
    EXPECT_FALSE(GameSettings::StoreWindow(1600, 100, 0, 0));
    PlayerPrefs::SetString("gameSettingsKey", R"({"windowWidth":800,"windowHeight":600})");
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Current().windowWidth, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("windowX"), std::string::npos) << errors[0];
}

TEST_F(GameSettingsTest, ListenersHearEveryChangeAndAppliedValuesStayInRange) {
    std::vector<GameSettings> heard;
    const int id = GameSettings::AddListener([&](const GameSettings& s) { heard.push_back(s); });
    GameSettings s;
    s.musicVolume = 400;
    s.audioOffsetMs = -800;
    // Apply clamps where Load would use defaults: 400 becomes 100 and -800 becomes -500, and the
    // listener receives the clamped values.
    GameSettings::Apply(s, /*store=*/false);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].musicVolume, 100);
    EXPECT_EQ(heard[0].audioOffsetMs, -500);
    EXPECT_FALSE(PlayerPrefs::HasKey("gameSettingsKey"));  // a run-only change is not stored

    // Load notifies even with nothing stored, and so does ResetToDefaults: one call from Apply
    // plus these two makes 3.
    GameSettings::Load();
    GameSettings::ResetToDefaults();
    EXPECT_EQ(heard.size(), 3u);
    GameSettings::RemoveListener(id);
    GameSettings::ResetToDefaults();
    EXPECT_EQ(heard.size(), 3u);
}

// An empty string means the value is accepted, other text means it is refused. Both limits are
// inclusive, and fractions are not cut off first: -0.5 and 500.5 would pass as 0 and 500.
TEST_F(GameSettingsTest, CommandLineChecks) {
    EXPECT_EQ(GameSettings::CheckVolume(0), "");
    EXPECT_EQ(GameSettings::CheckVolume(100), "");
    EXPECT_NE(GameSettings::CheckVolume(101), "");
    EXPECT_NE(GameSettings::CheckVolume(-0.5), "");
    EXPECT_EQ(GameSettings::CheckAudioOffset(-500), "");
    EXPECT_EQ(GameSettings::CheckAudioOffset(500), "");
    EXPECT_NE(GameSettings::CheckAudioOffset(500.5), "");
    EXPECT_NE(GameSettings::CheckAudioOffset(-501), "");
}

}  // namespace
