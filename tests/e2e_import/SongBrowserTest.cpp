// "Add song…" on the song list: the in-game browser lists the home folder's folders and songs, stays
// inside the home folder, says why a folder cannot be opened, imports the song picked behind the
// progress popup; the imported song's "Remove" takes it off again after its question.
#include "app/ClassWideState.h"
#include "app/SongDropImport.h"
#include "data/PlayerLibrary.h"
#include "screens/SceneBtn.h"
#include "screens/ScreensFixture.h"
#include "screens/SongBrowser.h"
#include "platform/ui/UIScrollView.h"
#include "support/ClickTrack.h"
#include "support/E2E.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace screens_test;
namespace songdrop = cadence::songdrop;
namespace fs = std::filesystem;

namespace {

class SongBrowserTest : public ScreensTest {
protected:
    testsupport::TempDir dir;
    std::string oldHome_;
    void SetUp() override {
        ScreensTest::SetUp();
        if (const char* h = std::getenv("HOME")) oldHome_ = h;
        fs::create_directories(dir / "home/Music/Old tunes");
        fs::create_directories(dir / "home/.hidden");
        fs::create_directories(dir / "elsewhere");
        clicktrack::WriteWav((dir / "home/Music/picked song.wav").string(), clicktrack::Spec{});
        e2e::WriteFile(dir / "home/Music/notes.txt", "not a song");
        e2e::WriteFile(dir / "elsewhere/outside.wav", "a song outside the home folder");
        fs::create_directory_symlink(dir / "elsewhere", dir / "home/Music/way out");
        fs::create_symlink(dir / "elsewhere/outside.wav", dir / "home/Music/outside.wav");
        ::setenv("HOME", (dir / "home").c_str(), 1);
        ::unsetenv("XDG_MUSIC_DIR");
        PlayerLibrary::SetDataDir((dir / "data").string());
        cadence::ResetClassWideState();
        SongBrowser::onPick = songdrop::Start;
    }
    void TearDown() override {
        SongBrowser::onPick = nullptr;
        songdrop::Reset();
        cadence::ResetClassWideState();
        PlayerLibrary::SetDataDir("");
        if (oldHome_.empty()) ::unsetenv("HOME");
        else ::setenv("HOME", oldHome_.c_str(), 1);
        ScreensTest::TearDown();
    }
    void FramesUntilDone() {
        for (int i = 0; i < 3000 && songdrop::Busy(); ++i) {
            songdrop::Poll();
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int i = 0; i < 5; ++i) {
            songdrop::Poll();
            Frame();
        }
    }
    static std::vector<std::string> Names(const SongBrowser& b) {
        std::vector<std::string> out;
        for (const auto& e : b.entries()) out.push_back(e.name);
        return out;
    }
    void OpenBrowser() {
        Tap(Find(Screen(GAME_SCREEN::MainScreen)->gameObject(), "AddSongBtn"));
        Seconds(0.3f);
    }
};

TEST_F(SongBrowserTest, AddSongImportsTheSongPickedAndRemoveTakesItOffAgain) {
    Boot();
    Seconds(1);
    OpenBrowser();
    SongBrowser* b = SongBrowser::instance.get();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->folder(), fs::canonical(dir / "home"));
    EXPECT_EQ(Names(*b), std::vector<std::string>{"Music"}) << "hidden folders are not shown";
    EXPECT_FALSE(b->upBtn->activeSelf()) << "nothing above the home folder";
    ASSERT_TRUE(b->musicBtn->activeSelf());
    Tap(b->musicBtn.get());
    // Folders first, then the songs; no text file, and no link that leads out of the home folder.
    EXPECT_EQ(Names(*b), (std::vector<std::string>{"Old tunes", "picked song.wav"}));
    EXPECT_EQ(b->folderLabel->GetText(), "~/Music");
    Tap(b->RowOf("Old tunes"));
    EXPECT_EQ(b->folderLabel->GetText(), "~/Music/Old tunes");
    EXPECT_NE(b->message().find("No songs or folders here"), std::string::npos);
    Tap(b->upBtn.get());
    EXPECT_EQ(b->folderLabel->GetText(), "~/Music");

    Tap(b->RowOf("picked song.wav"));
    EXPECT_FALSE(SongBrowser::instance) << "the browser closes for the import";
    EXPECT_TRUE(songdrop::Busy());
    FramesUntilDone();
    SceneBtn* card = MainScreen::Card("PickedSong");
    ASSERT_TRUE(card) << "the imported song is on the list";
    EXPECT_TRUE(PlayerLibrary::IsPlayerLevel("PickedSong"));
    EXPECT_NE(card->infoLabel->GetText().find("Imported"), std::string::npos) << card->infoLabel->GetText();
    ASSERT_TRUE(card->removeBtn && card->removeBtn->activeSelf());
    EXPECT_FALSE(MainScreen::Card("OdeToJoy")->removeBtn->activeSelf()) << "shipped songs cannot be removed";

    // "Remove" asks first; no keeps it.
    Seconds(3.5f);  // the "Added" message has gone
    auto* songs = Find(Screen(GAME_SCREEN::MainScreen)->gameObject(), "List")->GetComponent<engine::UIScrollView>();
    songs->SetOffset(songs->MaxOffset());  // the new song is last on the list
    Frame();
    card = MainScreen::Card("PickedSong");
    Tap(card->removeBtn.get());
    ASSERT_TRUE(YesNoPopup::instance);
    Tap(Find(YesNoPopup::instance->gameObject(), "Box/NoBtn"));
    Frame();
    ASSERT_TRUE(MainScreen::Card("PickedSong"));
    Tap(MainScreen::Card("PickedSong")->removeBtn.get());
    Tap(Find(YesNoPopup::instance->gameObject(), "Box/YesBtn"));
    Frame();
    EXPECT_FALSE(MainScreen::Card("PickedSong"));
    EXPECT_FALSE(ConfigManager::catalogue.dicSceneCfg.Contains("PickedSong"));
    EXPECT_FALSE(fs::exists(PlayerLibrary::FolderOf("PickedSong")));
    EXPECT_TRUE(fs::exists(dir / "home/Music/picked song.wav")) << "the player's own file stays";
    ASSERT_EQ(Events("song_removed").size(), 1u);
}

TEST_F(SongBrowserTest, NoPathLeadsOutOfTheHomeFolderAndAFolderThatCannotBeOpenedSaysWhy) {
    Boot();
    Seconds(1);
    OpenBrowser();
    SongBrowser* b = SongBrowser::instance.get();
    ASSERT_TRUE(b);
    const fs::path home = b->folder();
    struct Case {
        fs::path path;
        const char* says;
    } cases[] = {
        {dir / "elsewhere", "home folder"},
        {dir / "home/Music/way out", "home folder"},   // a link out
        {dir / "home/../elsewhere", "home folder"},    // dots resolved before the check
        {"/", "home folder"},
        {dir / "home/gone", "Cannot open \"gone\""},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(b->Open(c.path)) << c.path;
        EXPECT_NE(b->message().find(c.says), std::string::npos) << c.path << ": " << b->message();
        EXPECT_EQ(b->folder(), home) << "the listing stays where it was";
    }
    if (::geteuid() != 0) {  // the superuser reads every folder
        fs::create_directories(dir / "home/locked");
        ::chmod((dir / "home/locked").c_str(), 0);
        EXPECT_FALSE(b->Open(dir / "home/locked"));
        EXPECT_NE(b->message().find("Permission denied"), std::string::npos) << b->message();
        ::chmod((dir / "home/locked").c_str(), 0700);
    }
    EXPECT_TRUE(SongBrowser::IsSongFile("a.FLAC"));
    EXPECT_TRUE(SongBrowser::IsSongFile("b.opus"));
    EXPECT_FALSE(SongBrowser::IsSongFile("c.txt"));
    EXPECT_FALSE(SongBrowser::IsSongFile("wav"));
    // Escape closes it like any popup.
    BackKey();
    EXPECT_FALSE(SongBrowser::instance);
}

}  // namespace
