// The command line used wrongly or against hostile files: endless inputs, full disks, nonsense values,
// signals and secrets in addresses. Each is a plain message and an honest exit status, never a
// process the kernel kills, an exit 0 with the asked-for output lost, or a secret in the trace.
#include "support/RunTools.h"
#include "platform/MaskCredentials.h"

#include <gtest/gtest.h>

using namespace runtools;

namespace {

const std::string kLevel = "OdeToJoy";

class CommandLineAbuse : public testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("cadence-abuse");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Play(const std::string& more) const {
        return "play --headless --level " + kLevel + " --data-dir " + (dir / "data").string() + " " + more;
    }
    fs::path dir;
};

TEST_F(CommandLineAbuse, EndlessInputsAreRefusedAtTheirLimit) {
    struct Case {
        std::string args, mention;
        bool refused = true;  // false: the run goes on without the file
    };
    const Case cases[] = {
        {Play("--input /dev/zero"), "the input file /dev/zero: larger than 64 MB, the most an input file may be"},
        {"chart /dev/zero", "/dev/zero: larger than 16 MB, the most a chart may be"},
        {"course --level " + kLevel + " --chart /dev/zero --data-dir " + (dir / "data").string(),
         "/dev/zero: larger than 16 MB, the most a chart may be"},
        {Play("--autoplay --sdk-scenario /dev/zero"),
         "SDK scenario: /dev/zero: larger than 1 MB, the most a scenario file may be; using the default scenario", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // A reader without a limit would grow until this cap stops it with an abort. AddressSanitizer
        // reserves terabytes of address space for its shadow memory, so there the cap is its own limit on
        // resident memory instead of an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
        const std::string cap = "export ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:hard_rss_limit_mb=3000\"; ";
#else
        const std::string cap = "ulimit -v 3000000; ";
#endif
        const std::string cmd = "bash -c '" + cap + std::string(CADENCE_BINARY) + " " + c.args + " >/dev/null 2>" +
                                (dir / "err.txt").string() + "'";
        const int status = std::system(cmd.c_str());
        const std::string err = Slurp(dir / "err.txt");
        ASSERT_TRUE(WIFEXITED(status)) << err;
        EXPECT_EQ(WEXITSTATUS(status) != 0, c.refused) << err;
        EXPECT_NE(err.find(c.mention), std::string::npos) << err;
        // Said once, with its cause: not again by the way out of the program.
        EXPECT_EQ(err.find("standard output"), err.rfind("standard output")) << err;
    }
}

TEST_F(CommandLineAbuse, AFailedWriteOfWhatWasAskedForFailsTheRun) {
    struct Case {
        std::string args, mention;
    };
    const Case cases[] = {
        {Play("--autoplay --record /dev/full"), "/dev/full: cannot write the input recording: No space left on device"},
        {Play("--autoplay --trace /dev/full"), "cannot write to the trace file /dev/full: No space left on device"},
        {Play("--autoplay --json >/dev/full"), "cannot write to standard output: No space left on device"},
        {"chart " + (fs::path(CADENCE_SOURCE_DIR) / "cdn" / (kLevel + ".bin")).string() + " --json >/dev/full",
         "cannot write to standard output: No space left on device"},
        {"course --level " + kLevel + " --data-dir " + (dir / "data").string() + " >/dev/full", "cannot write to standard output: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string cmd = std::string(CADENCE_BINARY) + " " + c.args + " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(Slurp(dir / "err.txt").find(c.mention), std::string::npos) << Slurp(dir / "err.txt");
    }
}

TEST_F(CommandLineAbuse, NonsenseOptionValuesAreUsageErrors) {
    struct Case {
        std::string args, mention;
    };
    const Case cases[] = {
        {"play --fps nan", "--fps: expected a number, got \"nan\""},
        {"play --fps 0", "--fps: must be between 1 and 1000, got 0"},
        {"play --autoplay-miss nan", "--autoplay-miss: expected a number, got \"nan\""},
        {"play --linger nan", "--linger: expected a number, got \"nan\""},
        {"play --frames -5", "--frames: must be at least 0, got -5"},
        {"play --games 0", "--games: must be at least 1, got 0"},
        {"play --level ''", "--level: must not be empty"},
        {"play --data-dir ''", "--data-dir: must not be empty"},
        {"play --settings " + (dir / "missing.json").string(), "--settings: no such file: " + (dir / "missing.json").string()},
        {"play --sdk-scenario " + dir.string(), "--sdk-scenario: is a directory, not a file"},
        {"play --audio-offset nan", "--audio-offset: expected a number, got \"nan\""},
        {"play --audio-offset ''", "--audio-offset: expected a number, got \"\""},
        {"play --volume nan", "--volume: expected a number, got \"nan\""},
        {"play --screenshot x.png --screenshot-at nan", "--screenshot-at: expected a number, got \"nan\""},
        {"play --seed -1", "--seed: expected a whole number from 0, got \"-1\""},
        {"play --seed 18446744073709551616", "--seed: must be at most 18446744073709551615"},
        {"play --assets " + (dir / "missing").string(), "--assets: no such folder: " + (dir / "missing").string()},
        {"play --input ''", "--input: must not be empty"},
        {"play --record ''", "--record: must not be empty"},
        {"play --trace ''", "--trace: must not be empty"},
        {"play --window-size ''", "--window-size: must not be empty"},
        {"course --level OdeToJoy --chart ''", "--chart: must not be empty"},
        {"course --level OdeToJoy --revive-at -1", "--revive-at: must be between 0 and 1e+06, got -1"},
        {"calibrate --headless --fps nan", "--fps: expected a number, got \"nan\""},
        {"import song.wav --name ''", "--name: must not be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const bool play = c.args.rfind("play ", 0) == 0;
        const auto r = e2e::Cadence(play ? c.args + " --headless --autoplay" : c.args, dir);
        EXPECT_EQ(r.rc, 2) << r.err;
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("1.79"), std::string::npos) << r.err;
    }
    // Nothing was written into the player's own data directory by the empty --data-dir.
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST_F(CommandLineAbuse, ASignalEndsTheRunWithItsSummaryAndItsProgressSaved) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const fs::path trace = dir / ("trace" + std::to_string(sig) + ".jsonl");
        Child run({"play", "--headless", "--level", kLevel, "--autoplay", "--games", "500", "--then", "retry", "--json",
                   "--trace", trace.string(), "--data-dir", (dir / ("data" + std::to_string(sig))).string()},
                  dir, "sig" + std::to_string(sig));
        ASSERT_TRUE(WaitFor([&] { return !TraceEvents(trace, "game_end").empty(); }, std::chrono::seconds(60)));
        run.Kill(sig);
        ASSERT_TRUE(run.Wait(std::chrono::seconds(60)));
        EXPECT_EQ(run.signal(), 0);
        EXPECT_EQ(run.exitCode(), 128 + sig) << run.err();
        const Json summary = Json::parse(run.out(), nullptr, false);
        ASSERT_TRUE(summary.is_object()) << run.out();
        EXPECT_EQ(summary.value("signal", 0), sig);
        EXPECT_FALSE(summary.value("finished", true));
        const auto ends = TraceEvents(trace, "session_end");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].value("signal", 0), sig);
        long long granted = 0;
        for (const Json& e : TraceEvents(trace, "game_end")) granted += e.value("currencyReward", 0);
        std::string text;
        ASSERT_TRUE(StoredProgressText(dir / ("data" + std::to_string(sig)), text));
        EXPECT_EQ(Json::parse(text).value("myCurrency", -1), summary.value("balance", -2));
        EXPECT_EQ(summary.value("balance", -2), std::min<long long>(granted, 100000));
    }
}

TEST(MaskCredentials, HidesPasswordsAndTokensInAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://ann:s3cret@cdn.example/levels/", "https://ann:***@cdn.example/levels/"},
        {"http://TOKEN123@cdn.example", "http://***@cdn.example"},
        {R"({"url":"http://a:b@h:8080/x.bin?k=1","n":1})", R"({"url":"http://a:***@h:8080/x.bin?k=1","n":1})"},
        {"two: ftp://u:p@x/ and http://v:q@y", "two: ftp://u:***@x/ and http://v:***@y"},
        {"mail me at ann@example.com, see http://host/a@b", "mail me at ann@example.com, see http://host/a@b"},
        {"no address here", "no address here"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(engine::MaskCredentials(in), out);
}

TEST_F(CommandLineAbuse, CredentialsInTheContentAddressStayOutOfTheTraceAndTheLog) {
    const fs::path trace = dir / "trace.jsonl";
    // Nothing listens there: the game tries, says so, and the run stops at its frame limit.
    const auto r = e2e::Cadence(Play("--autoplay --frames 200 --log-level log --cdn http://player:hunter2@127.0.0.1:9/cdn/ --trace " +
                                     trace.string()),
                                dir);
    EXPECT_EQ(r.rc, 0) << r.err;
    const std::string traceText = Slurp(trace), log = Slurp(dir / "data" / "cadencerun.log");
    EXPECT_NE(traceText.find("player:***@127.0.0.1"), std::string::npos);
    for (const std::string* text : {&traceText, &log, &r.err}) EXPECT_EQ(text->find("hunter2"), std::string::npos) << *text;
}

}  // namespace
