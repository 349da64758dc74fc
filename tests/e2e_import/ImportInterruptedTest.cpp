// Imports by the real binary cut short by real signals, raced by a second import of the same name, or
// writing into a pipe nobody reads: the library never loses a level and never keeps debris, and every
// way out is an honest exit status.
#include "support/ClickTrack.h"
#include "support/RunTools.h"

#include <gtest/gtest.h>

using namespace runtools;

namespace {

// The library's hidden folders: an import's work, a replaced level, a removal under way.
std::vector<std::string> Hidden(const fs::path& library) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(library, ec))
        if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename().string());
    return out;
}

class ImportInterrupted : public testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("cadence-import-cut");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path data() const { return dir / "data"; }
    fs::path library() const { return data() / "library"; }
    fs::path Song(const std::string& name, double seconds) {
        clicktrack::Spec spec;
        spec.seconds = seconds;
        const fs::path p = dir / name;
        clicktrack::WriteWav(p.string(), spec);
        return p;
    }
    std::vector<std::string> Import(const fs::path& song, const std::string& name, bool replace = false) const {
        std::vector<std::string> args{"import", song.string(), "--name", name, "--data-dir", data().string()};
        if (replace) args.push_back("--replace");
        return args;
    }
    e2e::RunResult List() const { return e2e::Cadence("import --list --data-dir " + data().string(), dir); }
    fs::path dir;
};

TEST_F(ImportInterrupted, ASignalStopsTheImportCleansUpAndExitsWith128PlusIt) {
    const fs::path song = Song("long.wav", 300);
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        Child run(Import(song, "Long"), dir, "sig" + std::to_string(sig));
        ASSERT_TRUE(WaitFor([&] { return !Hidden(library()).empty(); }, std::chrono::seconds(60)));
        run.Kill(sig);
        ASSERT_TRUE(run.Wait(std::chrono::seconds(60)));
        EXPECT_EQ(run.signal(), 0);
        EXPECT_EQ(run.exitCode(), 128 + sig) << run.err();
        EXPECT_NE(run.err().find("stopped by signal " + std::to_string(sig) + "; nothing was added"), std::string::npos) << run.err();
        EXPECT_TRUE(Hidden(library()).empty());
        EXPECT_FALSE(fs::exists(library() / "Long"));
    }
}

TEST_F(ImportInterrupted, WhatAKilledImportLeavesIsRemovedByTheNextCommand) {
    const fs::path song = Song("long.wav", 300);
    Child run(Import(song, "Long"), dir, "killed");
    ASSERT_TRUE(WaitFor([&] { return !Hidden(library()).empty(); }, std::chrono::seconds(60)));
    run.Kill(SIGKILL);
    ASSERT_TRUE(run.Wait(std::chrono::seconds(10)));
    ASSERT_FALSE(Hidden(library()).empty()) << "a SIGKILL leaves the work folder behind";
    const auto list = List();
    EXPECT_EQ(list.rc, 0) << list.err;
    EXPECT_TRUE(Hidden(library()).empty());
}

TEST_F(ImportInterrupted, AReplaceKilledAtAnyStepLeavesTheLevelListed) {
    if (std::system("strace -f -o /dev/null true 2>/dev/null") != 0) GTEST_SKIP() << "strace cannot trace here";
    ASSERT_EQ(e2e::Cadence("import " + Song("first.wav", 30).string() + " --name Mine --title First --data-dir " + data().string(), dir).rc, 0);
    const fs::path second = Song("second.wav", 30);
    // Killed at the first and at the second move of a folder (whichever calls make them), and at the first
    // removal of a file: the first or the old level, never neither.
    const struct {
        const char* calls;
        int when;
    } steps[] = {{"rename,renameat,renameat2", 1}, {"rename,renameat,renameat2", 2}, {"unlinkat,unlink,rmdir", 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.calls) + " #" + std::to_string(step.when));
        const std::string cmd = "strace -f -o /dev/null -e inject=" + std::string(step.calls) + ":signal=KILL:when=" +
                                std::to_string(step.when) + " " + CADENCE_BINARY + " import " + second.string() +
                                " --name Mine --title Second --replace --data-dir " + data().string() + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        if (step.when == 1) {
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the import was not killed";
        }
        EXPECT_TRUE(fs::exists(library() / "Mine" / "level.json"));
        const auto list = List();
        EXPECT_TRUE(list.out.find("Mine\tFirst\n") != std::string::npos || list.out.find("Mine\tSecond\n") != std::string::npos)
            << list.out << list.err;
        EXPECT_TRUE(Hidden(library()).empty());
    }
}

TEST_F(ImportInterrupted, OfTwoImportsOfOneNameExactlyOneSucceeds) {
    const fs::path a = Song("a.wav", 30), b = Song("b.wav", 30);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(library() / "Same");
        Child first(Import(a, "Same"), dir, "first"), second(Import(b, "Same"), dir, "second");
        ASSERT_TRUE(first.Wait(std::chrono::seconds(120)));
        ASSERT_TRUE(second.Wait(std::chrono::seconds(120)));
        const Child& lost = first.exitCode() == 0 ? second : first;
        EXPECT_EQ((first.exitCode() == 0) + (second.exitCode() == 0), 1) << first.err() << second.err();
        EXPECT_EQ(lost.exitCode(), 2) << lost.err();
        EXPECT_NE(lost.err().find("a level named Same already exists"), std::string::npos) << lost.err();
        EXPECT_EQ(lost.out().find("imported"), std::string::npos) << lost.out();
        EXPECT_TRUE(Hidden(library()).empty());
    }
}

TEST_F(ImportInterrupted, WithoutRenameFlagsAReplaceAndARaceStillHold) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's runtime";
#endif
    // Every renameat2 of the runs started meanwhile fails as on a file system that lacks its flags.
    struct Preload {
        Preload() { ::setenv("LD_PRELOAD", CADENCE_NO_RENAME_FLAGS, 1); }
        ~Preload() { ::unsetenv("LD_PRELOAD"); }
    } preload;
    const fs::path a = Song("a.wav", 30), b = Song("b.wav", 30);
    {
        Child first(Import(a, "Mine"), dir, "first");
        ASSERT_TRUE(first.Wait(std::chrono::seconds(120)));
        EXPECT_EQ(first.exitCode(), 0) << first.err();
        Child replace(Import(b, "Mine", true), dir, "replace");
        ASSERT_TRUE(replace.Wait(std::chrono::seconds(120)));
        EXPECT_EQ(replace.exitCode(), 0) << replace.err();
        EXPECT_NE(Slurp(library() / "Mine" / "import.json").find("b.wav"), std::string::npos);
    }
    Child one(Import(a, "Same"), dir, "one"), two(Import(b, "Same"), dir, "two");
    ASSERT_TRUE(one.Wait(std::chrono::seconds(120)));
    ASSERT_TRUE(two.Wait(std::chrono::seconds(120)));
    EXPECT_EQ((one.exitCode() == 0) + (two.exitCode() == 0), 1) << one.err() << two.err();
    EXPECT_EQ(one.exitCode() + two.exitCode(), 2) << one.err() << two.err();
    EXPECT_TRUE(Hidden(library()).empty());
}

// Runs the binary with standard output and/or error on a pipe whose reader is already gone; the other
// goes to `dir`/NAME.out or .err. Returns the exit status (-signal when a signal ended it).
int RunIntoClosedPipe(const std::vector<std::string>& args, bool stdoutClosed, bool stderrClosed, const fs::path& dir) {
    int fds[2];
    if (::pipe(fds) != 0) return -1000;
    ::close(fds[0]);
    std::vector<std::string> all{CADENCE_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string out = (dir / "pipe.out").string(), err = (dir / "pipe.err").string();
    if (stdoutClosed) posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    else posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (stderrClosed) posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    else posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The test runner's own SIGPIPE disposition must not decide: the child starts with the default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t deflt;
    sigemptyset(&deflt);
    sigaddset(&deflt, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &deflt);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (spawned != 0) return -1001;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST_F(ImportInterrupted, AClosedOutputIsAFailedWriteAfterTheWorkIsSaved) {
    const std::string dataDir = data().string();
    // A game's messages into a pager that quit: the coins are stored all the same, the log says why
    // the run failed.
    EXPECT_EQ(RunIntoClosedPipe({"play", "--headless", "--level", "OdeToJoy", "--autoplay", "--games", "3", "--then", "retry",
                                 "--json", "--log-level", "log", "--data-dir", dataDir},
                                false, true, dir),
              1);
    const Json summary = Json::parse(Slurp(dir / "pipe.out"), nullptr, false);
    ASSERT_TRUE(summary.is_object()) << Slurp(dir / "pipe.out");
    EXPECT_EQ(summary.value("games", Json::array()).size(), 3u);
    EXPECT_GE(summary.value("balance", 0), 3 * 25);
    std::string progress;
    ASSERT_TRUE(StoredProgressText(data(), progress));
    EXPECT_EQ(Json::parse(progress).value("myCurrency", -1), summary.value("balance", -2)) << progress;
    EXPECT_NE(Slurp(data() / "cadencerun.log").find("cannot write to standard error: Broken pipe"), std::string::npos);

    // What was asked for on standard output lost: said on standard error, and the import is kept.
    EXPECT_EQ(RunIntoClosedPipe(Import(Song("a.wav", 30), "Piped"), true, false, dir), 1);
    EXPECT_NE(Slurp(dir / "pipe.err").find("cannot write to standard output: Broken pipe"), std::string::npos) << Slurp(dir / "pipe.err");
    EXPECT_TRUE(fs::exists(library() / "Piped" / "level.json"));
    EXPECT_EQ(RunIntoClosedPipe({"chart", (fs::path(CADENCE_SOURCE_DIR) / "cdn" / "OdeToJoy.bin").string()}, true, false, dir), 1);
    EXPECT_NE(Slurp(dir / "pipe.err").find("cannot write to standard output: Broken pipe"), std::string::npos) << Slurp(dir / "pipe.err");
}

}  // namespace
