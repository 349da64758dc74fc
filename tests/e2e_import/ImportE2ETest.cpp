// `cadencerun import` run for real on songs made in the test: every bad input is refused with a message
// that says what is wrong and leaves the library as it was; a good song becomes a level that the road
// finds on the song list and that plays to a three-star win (and a loss when nothing is collected).
#include "support/ClickTrack.h"
#include "support/RunTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

using e2e::Cadence;
using e2e::Json;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {
// Every file and folder under the library, hidden ones included, with its size: what "unchanged" means.
std::set<std::string> Snapshot(const fs::path& library) {
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::exists(library, ec)) return out;
    if (!fs::is_directory(library, ec)) return {"<file>"};
    for (const auto& e : fs::recursive_directory_iterator(library, ec))
        out.insert(fs::relative(e.path(), library).string() + (e.is_regular_file() ? ":" + std::to_string(e.file_size()) : "/"));
    return out;
}

// What an import works in and moves aside, left in the library: a folder named .import-* or .replaced-*.
std::vector<std::string> WorkFolders(const fs::path& library) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(library, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".import-", 0) == 0 || name.rfind(".replaced-", 0) == 0) out.push_back(name);
    }
    return out;
}

bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }
}  // namespace

class ImportE2E : public ::testing::Test {
protected:
    TempDir dir;
    fs::path data() const { return dir / "data"; }
    fs::path library() const { return data() / "library"; }
    e2e::RunResult Import(const std::string& args) { return Cadence("import " + args + " --data-dir " + Quote(data()), dir.path()); }
    fs::path Click(const std::string& name, clicktrack::Spec spec = {}) {
        const fs::path p = dir / name;
        clicktrack::WriteWav(p.string(), spec);
        return p;
    }
};

TEST_F(ImportE2E, BadInputIsRefusedWithItsReasonAndLeavesTheLibraryAsItWas) {
    // A level already there, so "unchanged" has something to keep.
    ASSERT_EQ(Import(Quote(Click("first.wav")) + " --name Kept").rc, 0);
    const auto before = Snapshot(library());
    ASSERT_FALSE(before.empty());

    e2e::WriteFile(dir / "notes.txt", "these are my notes, not a song\n");
    // The start of an MPEG-4 audio file: a container we know and cannot decode.
    e2e::WriteFile(dir / "song.m4a", std::string("\0\0\0\x20" "ftypM4A \0\0\0\0isomiso2", 24) + std::string(4000, '\0'));
    e2e::WriteFile(dir / "empty.mp3", "");
    // Songs the game could not fetch, refused before any work: a WAV of 100 minutes (its samples left
    // out as a hole in the file) and an MP3 of 70 MB.
    {
        clicktrack::Spec tiny;
        tiny.seconds = 1;
        clicktrack::WriteWav((dir / "endless.wav").string(), tiny);
        const uint32_t bytes = 100 * 60 * 22050 * 2;
        std::string head = e2e::Slurp(dir / "endless.wav").substr(0, 44);
        for (int i = 0; i < 4; ++i) {
            head[size_t(4 + i)] = char(((bytes + 36) >> (8 * i)) & 0xff);
            head[size_t(40 + i)] = char((bytes >> (8 * i)) & 0xff);
        }
        e2e::WriteFile(dir / "endless.wav", head);
        fs::resize_file(dir / "endless.wav", 44 + uint64_t(bytes));
        fs::copy_file(fs::path(CADENCE_SOURCE_DIR) / "cdn" / "OdeToJoy.mp3", dir / "huge.mp3");
        fs::resize_file(dir / "huge.mp3", 70ull << 20);
    }
    clicktrack::Spec shortSpec;
    shortSpec.seconds = 12;
    clicktrack::Spec silentSpec;
    silentSpec.silent = true;
    clicktrack::Spec droneSpec;
    droneSpec.drone = true;
    // Exit status: 6 for a song that makes no level, 2 for a name that cannot be used, 1 for a file
    // that cannot be read.
    const struct {
        std::string args, message;
        int rc;
    } cases[] = {
        {Quote(dir / "notes.txt"), "not an audio file", 6},
        {Quote(dir / "song.m4a"), "MPEG-4 audio (AAC or ALAC) cannot be read", 6},
        {Quote(dir / "missing.wav"), "cannot be opened", 1},
        {Quote(Click("short.wav", shortSpec)), "the song lasts 12.0 s; a level needs at least 20.0 s", 6},
        {Quote(Click("silent.wav", silentSpec)), "the song is silent", 6},
        {Quote(Click("drone.wav", droneSpec)), "no steady beat found", 6},
        {Quote(Click("again.wav")) + " --name Kept", "a level named Kept already exists", 2},
        {Quote(dir / "empty.mp3"), "the file is empty (0 bytes)", 6},
        {Quote(dir / "endless.wav"), "the game plays songs of at most 64 MB", 6},
        {Quote(dir / "huge.mp3"), "the MP3 is 70.0 MB; the game plays songs of at most 64 MB", 6},
        {Quote(dir.path()), "is a directory, not a song file", 1},
        {Quote(Click("shipped.wav")) + " --name OdeToJoy", "is the name of a shipped level", 2},
        {Quote(Click("bad.wav")) + " --name ../Escape", "cannot name a level", 2},
    };
    for (const auto& c : cases) {
        const auto r = Import(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find("nothing was added to your song library"), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(library()), before) << c.args;
    }
    EXPECT_FALSE(fs::exists(dir / "Escape"));
}

TEST_F(ImportE2E, AFifoIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "song.wav").c_str(), 0644), 0);
    runtools::Child run({"import", (dir / "song.wav").string(), "--data-dir", data().string()}, dir.path());
    ASSERT_TRUE(run.Wait(std::chrono::seconds(30))) << "the import waits on the FIFO";
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_NE(run.err().find("song.wav: is a FIFO, not a song file"), std::string::npos) << run.err();
}

TEST_F(ImportE2E, AFullDiskIsSaidSoAndLeavesNothing) {
    // A data directory on a small file system of its own: needs the right to mount one.
    const fs::path small = dir / "small";
    fs::create_directories(small);
    if (std::system(("mount -t tmpfs -o size=256k tmpfs " + Quote(small) + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    clicktrack::Spec spec;
    spec.seconds = 60;
    const fs::path wav = Click("long.wav", spec), mp3 = dir / "song.mp3";
    fs::copy_file(fs::path(CADENCE_SOURCE_DIR) / "cdn" / "CanonInD.mp3", mp3);
    for (const fs::path& song : {wav, mp3}) {
        const auto r = Cadence("import " + Quote(song) + " --data-dir " + Quote(small / "data"), dir.path());
        EXPECT_EQ(r.rc, 1) << song;
        EXPECT_NE(r.err.find("song.mp3: cannot be written (No space left on device)"), std::string::npos) << r.err;
        EXPECT_TRUE(Snapshot(small / "data" / "library").empty()) << song;
    }
    EXPECT_EQ(std::system(("umount " + Quote(small)).c_str()), 0);
}

TEST_F(ImportE2E, ALibraryThatCannotBeWrittenIsSaidSo) {
    fs::create_directories(data());
    e2e::WriteFile(library(), "a file where the library folder should be");
    const auto r = Import(Quote(Click("song.wav")));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
    EXPECT_EQ(e2e::Slurp(library()), "a file where the library folder should be");
}

TEST_F(ImportE2E, ReplaceListAndRemove) {
    ASSERT_EQ(Import(Quote(Click("a.wav")) + " --name Mine --title First").rc, 0);
    EXPECT_EQ(WorkFolders(library()), std::vector<std::string>{}) << "the new level was moved into place, not copied";
    const auto replaced = Import(Quote(Click("b.wav")) + " --name Mine --title Second --replace");
    ASSERT_EQ(replaced.rc, 0) << replaced.err;
    EXPECT_EQ(WorkFolders(library()), std::vector<std::string>{}) << "the replaced level is gone";
    const auto list = Import("--list");
    EXPECT_NE(list.out.find("Mine\tSecond"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("First"), std::string::npos);
    ASSERT_EQ(Import("--remove Mine").rc, 0);
    EXPECT_FALSE(fs::exists(library() / "Mine"));
    const auto again = Import("--remove Mine");
    EXPECT_EQ(again.rc, 1);
    EXPECT_NE(again.err.find("is not in your song library"), std::string::npos) << again.err;
    const auto notAName = Import("--remove ..");
    EXPECT_EQ(notAName.rc, 2);
    EXPECT_NE(notAName.err.find("\"..\" is not a level name"), std::string::npos) << notAName.err;
    EXPECT_EQ(Import("").rc, 2) << "import with nothing to do is a usage error";
}

TEST_F(ImportE2E, EveryCommonFormatImportsAndIsStoredAsMp3) {
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";
    clicktrack::Spec stereo;
    stereo.channels = 2;
    const fs::path wav = Click("song.wav", stereo);
    for (const char* ext : {"flac", "ogg", "mp3"}) {
        const fs::path out = dir / (std::string("song.") + ext);
        ASSERT_EQ(std::system(("sox " + Quote(wav) + " " + Quote(out) + " 2>/dev/null").c_str()), 0) << ext;
    }
    const struct {
        const char *file, *name, *format;
    } cases[] = {{"song.wav", "FromWav", "WAV"}, {"song.flac", "FromFlac", "FLAC"},
                 {"song.ogg", "FromOgg", "Ogg Vorbis"}, {"song.mp3", "FromMp3", "MP3"}};
    for (const auto& c : cases) {
        const auto r = Import(Quote(dir / c.file) + " --name " + c.name);
        ASSERT_EQ(r.rc, 0) << c.file << ": " << r.err;
        EXPECT_NE(r.out.find(std::string("(") + c.format + ","), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("120.0 bpm"), std::string::npos) << r.out;
        const fs::path song = library() / c.name / "song.mp3";
        ASSERT_TRUE(fs::exists(song));
        const std::string head = e2e::Slurp(song).substr(0, 3);
        EXPECT_TRUE(head == "ID3" || (static_cast<unsigned char>(head[0]) == 0xFF)) << c.file << " is not stored as MP3";
    }
    // An MP3 is kept exactly as it came.
    EXPECT_EQ(e2e::Slurp(library() / "FromMp3" / "song.mp3"), e2e::Slurp(dir / "song.mp3"));
}

TEST_F(ImportE2E, AnImportedSongIsOnTheSongListAndPlaysToThreeStarsOrALoss) {
    clicktrack::Spec spec;
    spec.bpm = 100;
    spec.seconds = 45;
    const auto imported = Import(Quote(Click("click.wav", spec)) + " --name Click --title 'My click'");
    ASSERT_EQ(imported.rc, 0) << imported.err;
    EXPECT_NE(imported.out.find("100.0 bpm"), std::string::npos) << imported.out;

    const std::string common = " --data-dir " + Quote(data()) + " --json --trace " + Quote(dir / "trace.jsonl");
    const auto won = Cadence("play --headless --level Click --autoplay" + common, dir.path());
    ASSERT_EQ(won.rc, 0) << won.err;
    const Json w = Json::parse(won.out);
    EXPECT_TRUE(w["win"].get<bool>()) << won.out;
    EXPECT_EQ(w["stars"], 3) << won.out;
    EXPECT_EQ(w["title"], "My click");

    // The road found it on the song list, after the shipped levels, unlocked and marked as the player's.
    const auto lists = e2e::TraceEvents(dir / "trace.jsonl", "song_list");
    ASSERT_FALSE(lists.empty());
    const Json& levels = lists.front()["levels"];
    ASSERT_GE(levels.size(), 2u);
    const Json& last = levels.back();
    EXPECT_EQ(last["sceneName"], "Click");
    EXPECT_EQ(last["unlockType"], 2);
    EXPECT_EQ(last.value("own", false), true);
    for (size_t i = 0; i + 1 < levels.size(); ++i) EXPECT_FALSE(levels[i].value("own", false));
    // Its content came from the library, not the content server.
    for (const Json& d : e2e::TraceEvents(dir / "trace.jsonl", "download_start"))
        EXPECT_NE(d["url"].get<std::string>().find("/library/Click/"), std::string::npos) << d.dump();

    const auto lost = Cadence("play --headless --level Click --autoplay-miss 1" + common, dir.path());
    ASSERT_EQ(lost.rc, 0) << lost.err;
    EXPECT_FALSE(Json::parse(lost.out)["win"].get<bool>()) << lost.out;

    // Progress is kept like any level's.
    const Json progress = e2e::StoredProgress(data());
    EXPECT_EQ(progress["dicSceneData"]["Click"]["stars"], 3) << progress.dump();
}
