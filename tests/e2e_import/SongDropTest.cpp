// A song dropped on the window: imported behind a progress popup while the song list keeps running,
// then on the list; a drop that cannot make a level says why and adds nothing.
#include "app/ClassWideState.h"
#include "app/SongDropImport.h"
#include "data/PlayerLibrary.h"
#include "screens/ScreensFixture.h"
#include "support/ClickTrack.h"
#include "support/E2E.h"

#include <chrono>
#include <thread>

using namespace screens_test;
namespace songdrop = cadence::songdrop;
namespace fs = std::filesystem;

class SongDropTest : public ScreensTest {
protected:
    testsupport::TempDir dir;
    void SetUp() override {
        ScreensTest::SetUp();
        PlayerLibrary::SetDataDir((dir / "data").string());
        cadence::ResetClassWideState();
    }
    void TearDown() override {
        songdrop::Reset();
        cadence::ResetClassWideState();
        PlayerLibrary::SetDataDir("");
        ScreensTest::TearDown();
    }
    // Frames go on while the import works, as in the window, which polls the import each frame.
    void FramesUntilDone() {
        for (int i = 0; i < 3000 && songdrop::Busy(); ++i) {
            songdrop::Poll();
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::vector<std::string> PopupTexts() {
        std::vector<std::string> out;
        for (const Json& e : Events("popup")) out.push_back(e.value("text", ""));
        return out;
    }
};

TEST_F(SongDropTest, ADroppedSongShowsItsProgressThenJoinsTheSongList) {
    Boot();
    Seconds(1);
    ASSERT_FALSE(MainScreen::EntryButton("DroppedSong"));
    clicktrack::WriteWav((dir / "dropped song.wav").string(), clicktrack::Spec{});
    songdrop::Start((dir / "dropped song.wav").string());
    EXPECT_TRUE(songdrop::Busy());
    FramesUntilDone();
    ASSERT_FALSE(songdrop::Busy());
    const auto texts = PopupTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "Importing \"dropped song\"... 0%");
    EXPECT_EQ(texts.back(), "Added \"dropped song\" to your songs");
    EXPECT_TRUE(MainScreen::EntryButton("DroppedSong")) << "the new level is on the song list";
    EXPECT_TRUE(PlayerLibrary::IsPlayerLevel("DroppedSong"));
    EXPECT_TRUE(ConfigManager::catalogue.dicSceneCfg.Find("DroppedSong")->unlockAtStart);

    // The same file again gets a name of its own.
    songdrop::Start((dir / "dropped song.wav").string());
    FramesUntilDone();
    EXPECT_TRUE(MainScreen::EntryButton("DroppedSong2"));
}

TEST_F(SongDropTest, ADropThatCannotBeImportedSaysWhyAndAddsNothing) {
    Boot();
    Seconds(1);
    const size_t levels = ConfigManager::catalogue.dicSceneCfg.size();
    e2e::WriteFile(dir / "readme.txt", "not a song");
    songdrop::Start((dir / "readme.txt").string());
    FramesUntilDone();
    const auto texts = PopupTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("Cannot import this song: "), std::string::npos) << texts.back();
    EXPECT_NE(texts.back().find("not an audio file"), std::string::npos) << texts.back();
    EXPECT_EQ(ConfigManager::catalogue.dicSceneCfg.size(), levels);
    EXPECT_TRUE(PlayerLibrary::List().empty());
}

TEST_F(SongDropTest, ClosingTheWindowStopsTheImportAndLeavesNoHalfWrittenLevel) {
    Boot();
    Seconds(1);
    const size_t levels = ConfigManager::catalogue.dicSceneCfg.size();
    clicktrack::Spec spec;
    spec.seconds = 300;  // imports for far longer than the window takes to close
    clicktrack::WriteWav((dir / "long song.wav").string(), spec);
    songdrop::Start((dir / "long song.wav").string());
    ASSERT_TRUE(songdrop::Busy());
    songdrop::Reset();  // what the window does as it closes
    EXPECT_FALSE(songdrop::Busy());
    EXPECT_TRUE(PlayerLibrary::List().empty());
    std::error_code ec;
    EXPECT_FALSE(fs::exists(PlayerLibrary::FolderOf("LongSong"), ec)) << "a stopped import adds no level";
    for (const auto& e : fs::directory_iterator(PlayerLibrary::Root(), ec))
        ADD_FAILURE() << "left in the library: " << e.path();
    EXPECT_EQ(ConfigManager::catalogue.dicSceneCfg.size(), levels);
}
