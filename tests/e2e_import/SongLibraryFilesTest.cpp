// The song library read by the real binary when its files are hostile: a device, a FIFO, a file too
// large, broken JSON, negative numbers, links that leave the data directory, a song cut short. Each
// broken level is one error line naming it; every command ends, and every other level still plays.
#include "support/ClickTrack.h"
#include "support/RunTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

using namespace runtools;

namespace {

class SongLibraryFiles : public testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("cadence-library");
        ASSERT_FALSE(dir.empty());
        clicktrack::Spec spec;
        spec.seconds = 30;
        clicktrack::WriteWav((dir / "click.wav").string(), spec);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path data() const { return dir / "data"; }
    fs::path library() const { return data() / "library"; }
    // Runs the binary, never longer than a minute: a command that hangs on a library file fails the
    // test instead of stopping the suite.
    struct Ran {
        bool ended;
        int rc;
        std::string out, err;
    };
    Ran Run(std::vector<std::string> args, const std::string& tag) {
        args.push_back("--data-dir");
        args.push_back(data().string());
        Child c(args, dir, tag);
        const bool ended = c.Wait(std::chrono::seconds(60));
        return {ended, c.exitCode(), c.out(), c.err()};
    }
    fs::path dir;
};

// How many lines of `text` mention `what`.
size_t LinesWith(const std::string& text, const std::string& what) {
    size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(what) != std::string::npos;
    return n;
}

TEST_F(SongLibraryFiles, ABrokenLevelIsOneErrorLineAndEveryOtherLevelPlays) {
    const Ran imported = Run({"import", (dir / "click.wav").string(), "--name", "Good", "--title", "Tab\there\nnew line\x1b[31m"}, "import");
    ASSERT_TRUE(imported.ended);
    ASSERT_EQ(imported.rc, 0) << imported.err;
    const fs::path good = library() / "Good";
    const fs::path outside = dir / "outside";
    fs::copy(good, outside, fs::copy_options::recursive);

    auto replaceWith = [](const fs::path& file, const std::function<void(const fs::path&)>& make) {
        fs::remove(file);
        make(file);
    };
    auto text = [](const std::string& t) { return [t](const fs::path& p) { e2e::WriteFile(p, t); }; };
    auto link = [](const fs::path& to) { return [to](const fs::path& p) { fs::create_symlink(to, p); }; };
    auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
    std::string negative = Slurp(good / "level.json");
    const auto reward = negative.find("\"currencyReward\"");
    ASSERT_NE(reward, std::string::npos);
    negative.replace(reward, negative.find(',', reward) - reward, "\"currencyReward\": -5");

    struct Case {
        std::string name, file;
        std::function<void(const fs::path&)> make;
        std::string mention;
    };
    const Case cases[] = {
        {"ZeroEntry", "level.json", link("/dev/zero"), "level.json is a link that leads out of the data directory"},
        {"FifoEntry", "level.json", fifo, "level.json: is a FIFO, not a regular file"},
        {"FifoChart", "chart.bin", fifo, "chart.bin: is a FIFO, not a regular file"},
        {"HugeEntry", "level.json", text(std::string(2 << 20, ' ')), "level.json: larger than 1 MB"},
        {"BrokenScene", "scene.json", text("{\"objects\": [ cut short"), "scene.json: not a JSON object"},
        {"Negative", "level.json", text(negative), "currencyReward: -5 is out of range (0 to 100000)"},
        {"SongElsewhere", "song.mp3", link(outside / "song.mp3"), "song.mp3 is a link that leads out of the data directory"},
        {"CutShort", "song.mp3", text("ID3 and then nothing"), "song.mp3: 20 bytes, the import wrote"},
    };
    for (const Case& c : cases) {
        fs::copy(good, library() / c.name, fs::copy_options::recursive);
        replaceWith(library() / c.name / c.file, c.make);
    }
    fs::create_directory_symlink(outside, library() / "FolderElsewhere");
    // A level with a shipped level's name, which the song list leaves out.
    fs::copy(good, library() / "OdeToJoy", fs::copy_options::recursive);

    const Ran list = Run({"import", "--list"}, "list");
    ASSERT_TRUE(list.ended) << "import --list hangs on the library";
    EXPECT_EQ(list.rc, 0) << list.err;
    EXPECT_EQ(list.out, "Good\tTab\\there\\nnew line\\x1b[31m\n1 song(s) in " + library().string() + "\n");
    for (const Case& c : cases) {
        EXPECT_EQ(LinesWith(list.err, (library() / c.name).string() + ":"), 1u) << c.name << "\n" << list.err;
        EXPECT_EQ(LinesWith(list.err, c.mention), 1u) << c.name << "\n" << list.err;
    }
    EXPECT_EQ(LinesWith(list.err, "FolderElsewhere: is a link that leads out of the data directory"), 1u) << list.err;
    EXPECT_EQ(LinesWith(list.err, "OdeToJoy has the name of a shipped level; the song list leaves it out"), 1u) << list.err;

    // The game starts and plays the good level and the shipped ones; a broken one is a content fault.
    const Ran play = Run({"play", "--headless", "--level", "Good", "--autoplay", "--json"}, "play");
    ASSERT_TRUE(play.ended) << "the game hangs on the library";
    EXPECT_EQ(play.rc, 0) << play.err;
    EXPECT_TRUE(Json::parse(play.out, nullptr, false).value("win", false)) << play.out;
    EXPECT_EQ(LinesWith(play.err, (library() / "ZeroEntry").string() + ":"), 1u) << play.err;
    // The end screen's line shows the title's control characters escaped, as the listing does.
    EXPECT_EQ(LinesWith(play.err, "\"Tab\\there\\nnew line\\x1b[31m\" score"), 1u) << play.err;
    EXPECT_EQ(play.err.find('\x1b'), std::string::npos) << play.err;
    for (const std::vector<std::string>& command : {std::vector<std::string>{"play", "--headless"}, {"course"}}) {
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--level", "BrokenScene"});
        const Ran broken = Run(args, "broken-" + command[0]);
        ASSERT_TRUE(broken.ended);
        EXPECT_EQ(broken.rc, 6) << command[0] << ": " << broken.err;
        EXPECT_NE(broken.err.find("level \"BrokenScene\" of your song library cannot be played"), std::string::npos) << broken.err;
    }
    // Nothing outside the data directory was touched.
    EXPECT_EQ(Slurp(outside / "level.json"), Slurp(good / "level.json"));
}

// Level names come from the content, which a mod may lay over the shipped one: every line the game
// writes about a level shows a control character in its name escaped, so no name can colour the
// terminal or fake a line of its own. Two such levels over the shipped ones: one played, and one locked
// and first in the catalogue, so the end screen suggests it.
TEST_F(SongLibraryFiles, LevelNamesWithControlCharactersAreWrittenEscaped) {
    const fs::path shipped = CADENCE_SOURCE_DIR;
    const fs::path assets = dir / "assets", cdn = dir / "cdn";
    fs::create_directories(assets / "Resources/Config");
    fs::create_directories(assets / "Scenes");
    fs::copy(shipped / "cdn", cdn);
    const std::string played = "Tab\there\x1b[31m", locked = "Locked\nname";
    std::ifstream in(shipped / "assets/Resources/Config/SceneCfg.json");
    const auto catalogue = nlohmann::ordered_json::parse(in);
    nlohmann::ordered_json scenes = Json::parse(Slurp(shipped / "assets/BuildScenes.json"));
    nlohmann::ordered_json over;
    int id = 100;
    for (const std::string& name : {locked, played}) {
        nlohmann::ordered_json entry = catalogue["TwinkleStar"];
        entry["id"] = ++id;
        entry["unlockAtStart"] = name == played;
        entry["myUnlockType"] = 1;  // bought with coins: the end screen suggests a locked one first
        over[name] = entry;
        scenes["scenes"].push_back(name);
        fs::copy(shipped / "assets/Scenes/TwinkleStar.json", assets / "Scenes" / (name + ".json"));
        fs::copy(cdn / "TwinkleStar.bin", cdn / (name + ".bin"));
        fs::copy(cdn / "TwinkleStar.mp3", cdn / (name + ".mp3"));
    }
    for (const auto& [name, entry] : catalogue.items()) over[name] = entry;
    e2e::WriteFile(assets / "Resources/Config/SceneCfg.json", over.dump(1));
    e2e::WriteFile(assets / "BuildScenes.json", scenes.dump());

    const Ran play = Run({"play", "--headless", "--level", played, "--autoplay", "--assets", assets.string(), "--cdn",
                          "file://" + cdn.string() + "/"},
                         "play");
    ASSERT_TRUE(play.ended);
    EXPECT_EQ(play.rc, 0) << play.err;
    EXPECT_EQ(LinesWith(play.err, "cadencerun: Tab\\there\\x1b[31m game 1: won"), 1u) << play.err;
    EXPECT_GE(LinesWith(play.err, "cadencerun: Tab\\there\\x1b[31m game 1: 50% score"), 1u) << play.err;
    EXPECT_EQ(LinesWith(play.err, " Locked\\nname"), 1u) << play.err;
    EXPECT_EQ(play.err.find('\x1b'), std::string::npos) << play.err;
    EXPECT_EQ(play.err.find("\nname"), std::string::npos) << play.err;
}

TEST_F(SongLibraryFiles, TheLeftoversOfDeadImportsAreRemovedAndLiveOnesKept) {
    // A process that has ended: its number names no process now.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
    const fs::path leftovers[] = {library() / (".import-Song-" + dead), library() / (".replaced-Song-" + dead),
                                  library() / (".removed-Song-" + dead)};
    const fs::path live = library() / (".import-Song-" + alive);
    for (const fs::path& p : leftovers) {
        fs::create_directories(p);
        e2e::WriteFile(p / "song.mp3", std::string(1000, 'x'));
    }
    fs::create_directories(live);
    const Ran list = Run({"import", "--list"}, "list");
    ASSERT_TRUE(list.ended);
    EXPECT_EQ(list.rc, 0) << list.err;
    for (const fs::path& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(live)) << "the work of an import under way was removed";

    // The game's start removes them too.
    fs::create_directories(leftovers[0]);
    const Ran play = Run({"play", "--headless", "--level", "OdeToJoy", "--frames", "1"}, "play");
    ASSERT_TRUE(play.ended);
    EXPECT_FALSE(fs::exists(leftovers[0]));
}

}  // namespace
