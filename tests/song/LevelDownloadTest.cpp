// A level's chart and song come through one download, which says what the answer means for the level.
#include "song/LevelDownload.h"

#include "platform/audio/AudioClip.h"
#include "platform/net/WebRequest.h"
#include "song/PlaybackManager.h"

#include "support/Loopback.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(LevelDownloadTest, OutcomesOfChartsAndSongs) {
    testsupport::TempDir temp("cadence-level-download");
    const fs::path& dir = temp.path();
    std::ofstream(dir / "page.mp3") << "<html><body>Welcome to our CDN</body></html>";
    const fs::path cdn = fs::path(CADENCE_SOURCE_DIR) / "cdn";
    using File = LevelDownload::File;
    using Outcome = LevelDownload::Outcome;
    const std::string page = PlaybackManager::FileUrl((dir / "page.mp3").string());
    const std::string missing = PlaybackManager::FileUrl((dir / "missing.bin").string());
    const std::string refused = "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()) + "/OdeToJoy.mp3";
    struct Case {
        File file;
        std::string url;
        Outcome outcome;
        std::string failure;  // its start ("" = none)
    };
    const Case cases[] = {
        {File::Song, PlaybackManager::FileUrl((cdn / "OdeToJoy.mp3").string()), Outcome::Arrived, ""},
        {File::Chart, PlaybackManager::FileUrl((cdn / "OdeToJoy.bin").string()), Outcome::Arrived, ""},
        // An answer that is no song, and a local file that is not there: the content's fault.
        {File::Song, page, Outcome::Unusable, page + " is not a song: audio could not be decoded: not an MP3 song"},
        {File::Chart, missing, Outcome::Unusable, "cannot read " + missing + " ("},
        // No server: worth asking again.
        {File::Song, refused, Outcome::Unreachable, "Couldn't connect to server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto download = LevelDownload::Start(c.file, c.url);
        EXPECT_EQ(download->outcome(), Outcome::Waiting);
        ASSERT_TRUE(download->Await(30));
        EXPECT_EQ(download->outcome(), c.outcome);
        EXPECT_EQ(download->failure().substr(0, c.failure.size()), c.failure) << download->failure();
        if (c.failure.empty()) {
            EXPECT_EQ(download->failure(), "");
        }
        const bool song = c.file == File::Song && c.outcome == Outcome::Arrived;
        ASSERT_EQ(download->clip() != nullptr, song);
        if (song) {
            EXPECT_EQ(download->clip()->name(), "OdeToJoy");
            EXPECT_GT(download->clip()->length(), 40.0);
            EXPECT_EQ(download->bytes().size(), fs::file_size(cdn / "OdeToJoy.mp3"));
        }
    }
    engine::WebRequest::ShutdownAll();
}
