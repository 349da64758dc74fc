// The window and the song import live in modules the binary loads only when it needs them, and the
// download library is opened by the first download. Copied alone into a folder, the binary still plays
// a level headless, and maps none of the window's or the import's libraries doing it (`chart` not even
// the download library's); asked for a window or an import there, it fails with the module's file and
// the loader's reason. A module of another version is refused the same way.
#include "support/E2E.h"

#include "app/Frontend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// The libraries the dynamic loader started during the run (LD_DEBUG=libs writes one "calling init"
// line for each).
std::vector<std::string> StartedLibraries(const fs::path& dir) {
    std::vector<std::string> libs;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("ld.", 0) != 0) continue;
        std::istringstream in(Slurp(entry.path()));
        for (std::string line; std::getline(in, line);)
            if (auto at = line.find("calling init: "); at != std::string::npos) libs.push_back(line.substr(at + 14));
    }
    return libs;
}

// Runs `bin` with `args` and the environment settings `env`, the module variables of the caller's
// environment left out.
RunResult RunBinary(const fs::path& bin, const std::string& env, const std::string& args, const fs::path& dir) {
    const std::string cmd = "env -u CADENCERUN_DESKTOP_MODULE -u CADENCERUN_IMPORT_MODULE " + env + " " + bin.string() +
                            " " + args + " >" + (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(dir / "out.txt");
    r.err = Slurp(dir / "err.txt");
    return r;
}

TEST(WindowModule, ABinaryWithoutItsModulesPlaysHeadlessAndOpensNoWindowLibrary) {
    TempDir dir;
    const fs::path bin = dir / "cadencerun";
    fs::copy_file(CADENCE_BINARY, bin);
    fs::create_directory(dir / "ld");
    const std::string data = " --log-level error --data-dir " + (dir / "data").string();
    auto run = [&](const std::string& env, const std::string& args) { return RunBinary(bin, env, args + data, dir.path()); };

    RunResult headless = run("LD_DEBUG=libs LD_DEBUG_OUTPUT=" + (dir / "ld" / "ld").string(),
                             "play --headless --level OdeToJoy --autoplay");
    EXPECT_EQ(headless.rc, 0) << headless.err;
    EXPECT_NE(headless.err.find("OdeToJoy game 1: won"), std::string::npos) << headless.err;
    const std::vector<std::string> libs = StartedLibraries(dir / "ld");
    ASSERT_FALSE(libs.empty()) << "the loader wrote no library list";
    for (const std::string& lib : libs)
        for (const char* windowOrImport : {"libSDL2", "libX11", "libxcb", "libwayland", "libGL", "libEGL", "libepoxy",
                                           "libpng", "libfreetype", "libpulse", "libasound", "libsndfile",
                                           "libaubio", "libavcodec", "libmp3lame", "cadencerun-"})
            EXPECT_EQ(lib.find(windowOrImport), std::string::npos) << "a headless game started " << lib;

    // A command that downloads nothing does not even open the download library (and what it brings).
    fs::remove_all(dir / "ld");
    fs::create_directory(dir / "ld");
    WriteFile(dir / "chart.mid", EmptyEasyChart());
    RunResult chart = run("LD_DEBUG=libs LD_DEBUG_OUTPUT=" + (dir / "ld" / "ld").string(),
                          "chart " + (dir / "chart.mid").string());
    EXPECT_EQ(chart.rc, 0) << chart.err;
    const std::vector<std::string> chartLibs = StartedLibraries(dir / "ld");
    ASSERT_FALSE(chartLibs.empty()) << "the loader wrote no library list";
    for (const std::string& lib : chartLibs)
        for (const char* unneeded : {"libSDL2", "libcurl", "libssl", "libsndfile", "cadencerun-"})
            EXPECT_EQ(lib.find(unneeded), std::string::npos) << "`chart` started " << lib;

    // `cadencerun` alone cannot have its window: it says why and plays headless.
    RunResult bare = run("", "");
    EXPECT_EQ(bare.rc, 0) << bare.err;
    EXPECT_NE(bare.err.find("no display (cannot load the window module " + (dir / "cadencerun-desktop.so").string()),
              std::string::npos) << bare.err;
    EXPECT_NE(bare.err.find("playing the first level headless with the autoplayer"), std::string::npos) << bare.err;

    // What cannot be done without a module fails, naming the module and the loader's reason.
    WriteFile(dir / "song.wav", "not read: the import never starts");
    struct Case {
        const char* args;
        const char* expected;
    } cases[] = {
        {"play --level OdeToJoy --autoplay --frames 5", "cannot open a window: cannot load the window module "},
        {"calibrate", "cannot open a window: cannot load the window module "},
        {"import song.wav", "import: cannot load the song import module "},
    };
    for (const Case& c : cases) {
        std::string args = c.args;
        if (args.rfind("import", 0) == 0) args = "import " + (dir / "song.wav").string();
        RunResult r = run("", args);
        EXPECT_EQ(r.rc, 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << c.args << ": " << r.err;
    }
}

TEST(WindowModule, AModuleThatIsNoModuleOrOfAnotherVersionIsRefusedByName) {
    TempDir dir;
    WriteFile(dir / "garbage.so", "no shared object");
    struct Case {
        std::string module;
        std::string expected;
    } cases[] = {
        {(dir / "garbage.so").string(), "cannot load the window module " + (dir / "garbage.so").string() + ": "},
        {CADENCE_WRONG_VERSION_MODULE, std::string("the window module ") + CADENCE_WRONG_VERSION_MODULE + " is version " +
                                           std::to_string(cadence::kFrontendModuleVersion + 1) +
                                           "; this cadencerun needs version " +
                                           std::to_string(cadence::kFrontendModuleVersion)},
    };
    for (const Case& c : cases) {
        RunResult r = RunBinary(CADENCE_BINARY, "CADENCERUN_DESKTOP_MODULE=" + c.module,
                                "play --level OdeToJoy --autoplay --frames 5 --log-level error --data-dir " +
                                    (dir / "data").string(),
                                dir.path());
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    }
}

}  // namespace

namespace {

// The window reaches the game only through its clock interface: a module built against Frontend.h and
// the engine alone loads, is handed the clock, and follows a whole game through it (the clock running
// with the song, the beats of the course), without a display.
TEST(WindowModule, AModuleOfTheInterfaceAndTheEngineAlonePlaysAGame) {
    TempDir dir;
    RunResult r = RunBinary(CADENCE_BINARY, std::string("CADENCERUN_DESKTOP_MODULE=") + CADENCE_CLOCK_ONLY_MODULE,
                            "play --level OdeToJoy --autoplay --fixed-step --log-level error --data-dir " +
                                (dir / "data").string(),
                            dir.path());
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("OdeToJoy game 1: won"), std::string::npos) << r.err;
    const auto at = r.err.find("clock-only window: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    long long frames = 0;
    double clock = 0, heard = 0;
    size_t beats = 0;
    char paused[16] = {};
    ASSERT_EQ(std::sscanf(r.err.c_str() + at,
                          "clock-only window: %lld frames in a game, clock to %lf s, song heard to %lf s, %zu beats, %15[a-z ]",
                          &frames, &clock, &heard, &beats, paused),
              5)
        << r.err.substr(at);
    EXPECT_GT(frames, 60 * 20);
    EXPECT_GT(clock, 20.0);
    // Headless sound follows the frames: the heard song is the clock, give or take a frame.
    EXPECT_NEAR(heard, clock, 0.05);
    EXPECT_GT(beats, 20u);
    EXPECT_STREQ(paused, "never paused");
}

}  // namespace
