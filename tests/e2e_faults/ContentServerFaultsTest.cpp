// The content server misbehaves in every way a real one does. When it cannot be reached (refused, stalled,
// cut short) the real binary shows the network message, keeps trying and opens the game once the server
// answers; when it answers with something unusable (an error status, a page that is no chart or no song,
// an empty chart) the run ends at once naming what failed. Never a crash, never a course or a song laid
// from an error page or a broken download.
#include "support/Loopback.h"
#include "support/RunTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

using namespace runtools;

namespace {

const std::string kLevel = "OdeToJoy";

// How a request that is meant to fail fails.
enum class Fault {
    None,
    NotFound,      // 404 with an HTML page
    ServerError,   // 500 with an HTML page
    Slow,          // the whole body, in small pieces with pauses (slow, never stalled)
    Stall,         // half the body, then silence longer than the client's stall limit
    CutShort,      // half the body, then the connection closes
    Html200,       // status 200, but the body is an HTML page
    LyingHeader,   // the song whole, but its Info header claims 0xFFFFFFFF frames
    // Answers that break the download's rules: asking again brings the same answer.
    TooLarge,      // a chart of 16 MB and one byte, its length declared
    Endless,       // a body that never ends, as fast as it goes
    GzipBomb,      // 32 MB of zeros sent gzip-compressed (32 KB on the wire)
    RedirectLoop,  // a redirect to itself
    RedirectToFtp, // a redirect to an ftp:// address
};

struct Case {
    const char* name;
    Fault chartFault = Fault::None;
    int chartFailures = 0;  // requests of the chart that fail before it is served properly
    Fault songFault = Fault::None;
    int songFailures = 0;
    bool refuseFirst = false;  // nothing listens until the game has reported a failure
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FaultyCdn {
public:
    FaultyCdn(const Case& c, int port) : c_(c), port_(port) {
        const fs::path cdn = fs::path(CADENCE_SOURCE_DIR) / "cdn";
        chart_ = Slurp(cdn / (kLevel + ".bin"));
        song_ = Slurp(cdn / (kLevel + ".mp3"));
        chartLeft_ = c.chartFailures;
        songLeft_ = c.songFailures;
        server_.new_task_queue = [] { return new httplib::ThreadPool(4); };
        server_.Get("/" + kLevel + ".bin", [this](const httplib::Request&, httplib::Response& res) {
            Count();
            Serve(res, chart_, "application/octet-stream", chartLeft_, c_.chartFault, "/" + kLevel + ".bin");
        });
        server_.Get("/" + kLevel + ".mp3", [this](const httplib::Request&, httplib::Response& res) {
            Count();
            Serve(res, song_, "audio/mpeg", songLeft_, c_.songFault, "/" + kLevel + ".mp3");
        });
    }
    ~FaultyCdn() { Stop(); }

    bool Start() {
        return loopback_.Start(port_) == port_;
    }
    void Stop() {
        stopping_ = true;
        loopback_.Stop();
    }
    bool chartOk() const { return !chart_.empty() && !song_.empty(); }
    // When each request came (of either file), on the steady clock.
    std::vector<std::chrono::steady_clock::time_point> requests() {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }
    size_t chartBytes() const { return chart_.size(); }

private:
    void Count() {
        std::lock_guard<std::mutex> l(m_);
        requests_.push_back(std::chrono::steady_clock::now());
    }
    // 32 MB of zeros, gzip-compressed, made once.
    const std::string& Bomb() {
        std::lock_guard<std::mutex> l(m_);
        if (bomb_.empty()) {
            const fs::path file = fs::temp_directory_path() / ("cadence-bomb-" + std::to_string(::getpid()) + ".gz");
            const std::string make = "head -c 33554432 /dev/zero | gzip -c > '" + file.string() + "'";
            if (std::system(make.c_str()) == 0) bomb_ = Slurp(file);
            fs::remove(file);
        }
        return bomb_;
    }
    void Serve(httplib::Response& res, const std::string& body, const char* type, int& left, Fault fault,
               const std::string& path) {
        {
            std::lock_guard<std::mutex> l(m_);
            if (left <= 0) fault = Fault::None;
            else --left;
        }
        const std::string page = "<html><body>We are down for maintenance</body></html>";
        switch (fault) {
            case Fault::None:
                res.set_content(body, type);
                return;
            case Fault::NotFound:
                res.status = 404;
                res.set_content(page, "text/html");
                return;
            case Fault::ServerError:
                res.status = 500;
                res.set_content(page, "text/html");
                return;
            case Fault::Html200:
                res.set_content(page, "text/html");
                return;
            case Fault::LyingHeader: {
                std::string lying = body;
                const size_t at = lying.find("Info");
                if (at != std::string::npos && at < 4096) lying.replace(at + 8, 4, "\xFF\xFF\xFF\xFF");
                res.set_content(lying, type);
                return;
            }
            case Fault::TooLarge:
                res.set_content(std::string((16u << 20) + 1, 'x'), type);
                return;
            case Fault::Endless:
                res.set_chunked_content_provider(type, [this](size_t, httplib::DataSink& sink) {
                    static const std::string block(1 << 16, 'z');
                    return !stopping_ && sink.write(block.data(), block.size());
                });
                return;
            case Fault::GzipBomb:
                res.set_header("Content-Encoding", "gzip");
                res.set_content(Bomb(), "application/octet-stream");
                return;
            case Fault::RedirectLoop: res.set_redirect(path); return;
            case Fault::RedirectToFtp: res.set_redirect("ftp://127.0.0.1/" + kLevel); return;
            case Fault::Slow:
            case Fault::Stall:
            case Fault::CutShort: break;
        }
        res.set_content_provider(body.size(), type, [this, &body, fault](size_t offset, size_t, httplib::DataSink& sink) {
            const size_t half = body.size() / 2;
            if (fault == Fault::Slow) {
                // ~40 pieces, 25 ms apart: about a second for the song, never a pause the client gives up on.
                const size_t piece = std::max<size_t>(body.size() / 40, 1);
                const size_t n = std::min(piece, body.size() - offset);
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                return sink.write(body.data() + offset, n);
            }
            if (offset < half) return sink.write(body.data() + offset, half - offset);
            if (fault == Fault::Stall) {
                // Longer than the client's 15 s stall limit; ends early when the test is over.
                for (int i = 0; i < 200 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;  // closes the connection with the body cut short
        });
    }

    Case c_;
    int port_;
    std::string chart_, song_, bomb_;
    std::mutex m_;
    std::vector<std::chrono::steady_clock::time_point> requests_;
    int chartLeft_ = 0, songLeft_ = 0;
    std::atomic<bool> stopping_{false};
    testsupport::LoopbackServer loopback_;
    httplib::Server& server_ = loopback_.server;
};

// What every run must show, however the server behaved: each "notes" event comes from the real chart,
// the game opens only after the song arrived, and the game is played to its end.
void ExpectCleanGame(const fs::path& trace, const Json& result, size_t chartNotes, bool expectFailures) {
    const auto events = TraceEvents(trace);
    int failures = 0, popups = 0, started = 0;
    bool songArrived = false, openedBeforeSong = false;
    for (const Json& e : events) {
        const std::string ev = e.value("event", "");
        if (ev == "download_failed") ++failures;
        if (ev == "popup" && e.value("text", "") == "cannot connect to server") ++popups;
        if (ev == "notes") {
            EXPECT_EQ(e.value("count", size_t(0)), chartNotes) << "notes read from something that is not the chart";
        }
        if (ev == "download_done" && e.value("kind", "") == "song") {
            songArrived = true;
            EXPECT_GT(e.value("length", 0.0), 90.0) << "a song that is not the song was taken";
        }
        if ((ev == "prepare" || (ev == "game_state" && e.value("state", "") == "Started")) && !songArrived) openedBeforeSong = true;
        if (ev == "game_state" && e.value("state", "") == "Started") ++started;
    }
    EXPECT_FALSE(openedBeforeSong) << "the game opened before the song arrived";
    if (expectFailures) {
        EXPECT_GT(failures, 0) << "the fault was not reported";
        EXPECT_GE(popups, 1) << "no network message was shown";
    } else {
        EXPECT_EQ(failures, 0) << "a slow server is not a failure";
    }
    EXPECT_GE(started, 1) << "the game never opened after the server recovered";
    EXPECT_EQ(result.value("finished", false), true) << result.dump();
    ASSERT_TRUE(result.contains("games") && result["games"].size() == 1) << result.dump();
    EXPECT_GT(result["games"][0].value("score", 0), 0) << result.dump();
}

size_t ShippedChartNotes(const fs::path& dir) {
    Child c({"chart", (fs::path(CADENCE_SOURCE_DIR) / "cdn" / (kLevel + ".bin")).string(), "--tab", "Easy", "--json"},
            dir, "chart");
    if (!c.Wait(std::chrono::seconds(60)) || c.exitCode() != 0) return 0;
    Json j = Json::parse(c.out(), nullptr, false);
    if (j.is_discarded() || !j.contains("notes")) return 0;
    return j["notes"].size();
}

class FaultRun : public testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("cadence-faults");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> PlayArgs(const std::string& cdn, const std::string& tag) const {
        return {"play", "--headless", "--level", kLevel, "--autoplay", "--json",
                "--trace", (dir / (tag + ".trace.jsonl")).string(), "--data-dir", (dir / "data").string(),
                "--log-level", "error", "--cdn", cdn};
    }
    fs::path dir;
};

class ContentServerFaults : public FaultRun, public testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(ContentServerFaults, ShowsTheNetworkMessageAndOpensTheGameOnceTheServerRecovers) {
    const Case& c = GetParam();
    const size_t notes = ShippedChartNotes(dir);
    ASSERT_GT(notes, 0u) << "the shipped chart of " << kLevel << " cannot be read";
    const int port = testsupport::ClosedPort();
    FaultyCdn cdn(c, port);
    ASSERT_TRUE(cdn.chartOk());
    if (!c.refuseFirst) {
        ASSERT_TRUE(cdn.Start());
    }

    Child run(PlayArgs("http://127.0.0.1:" + std::to_string(port) + "/", "play"), dir);
    ASSERT_TRUE(run.started());
    if (c.refuseFirst) {
        // The server comes up only once the game has been refused (and said so).
        ASSERT_TRUE(WaitFor([&] { return !TraceEvents(dir / "play.trace.jsonl", "download_failed").empty(); },
                            std::chrono::seconds(60)))
            << run.err();
        ASSERT_TRUE(cdn.Start());
    }
    ASSERT_TRUE(run.Wait(std::chrono::seconds(150))) << "the run never ended";
    cdn.Stop();
    ASSERT_EQ(run.signal(), 0) << "killed by signal " << run.signal() << "\n" << run.err();
    ASSERT_EQ(run.exitCode(), 0) << run.err();
    const Json result = Json::parse(run.out(), nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << run.out();
    const bool faulty = c.refuseFirst || (c.chartFailures > 0 && c.chartFault != Fault::Slow) ||
                        (c.songFailures > 0 && c.songFault != Fault::Slow);
    ExpectCleanGame(dir / "play.trace.jsonl", result, notes, faulty);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ContentServerFaults,
    testing::Values(Case{"Refused", Fault::None, 0, Fault::None, 0, true},
                    Case{"SlowServer", Fault::Slow, 1, Fault::Slow, 1},
                    Case{"ChartStall", Fault::Stall, 1},
                    Case{"ChartCutShort", Fault::CutShort, 1},
                    Case{"SongCutShort", Fault::None, 0, Fault::CutShort, 1}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

namespace {

// What the server answered is the content's own fault: asking again brings the same answer. The run ends at
// once, non-zero, naming the level, the address and the reason; the player saw it in a popup; no game opened.
struct ContentCase {
    const char* name;
    Fault chartFault = Fault::None;
    Fault songFault = Fault::None;
    const char* file;    // the address the message names
    const char* reason;  // and the words that say why
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class ContentFaults : public FaultRun, public testing::WithParamInterface<ContentCase> {};

}  // namespace

TEST_P(ContentFaults, EndTheRunAtOnceNamingTheAddressAndTheReason) {
    const ContentCase& c = GetParam();
    const int port = testsupport::ClosedPort();
    FaultyCdn cdn(Case{c.name, c.chartFault, 1000, c.songFault, 1000}, port);
    ASSERT_TRUE(cdn.Start());
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    Child run(PlayArgs(base, "play"), dir);
    ASSERT_TRUE(run.Wait(std::chrono::seconds(120))) << "the run never ended";
    cdn.Stop();
    ASSERT_EQ(run.signal(), 0) << run.err();
    EXPECT_EQ(run.exitCode(), 6) << run.err();
    const std::string url = base + c.file;
    const std::string err = run.err();
    EXPECT_NE(err.find(kLevel + " is unavailable: "), std::string::npos) << err;
    EXPECT_NE(err.find(url), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;

    const fs::path trace = dir / "play.trace.jsonl";
    EXPECT_EQ(TraceEvents(trace, "content_failed").size(), 1u);
    EXPECT_TRUE(TraceEvents(trace, "download_failed").empty()) << "a content fault was retried";
    int popups = 0;
    for (const Json& e : TraceEvents(trace, "popup"))
        popups += e.value("text", "").find(kLevel + " is unavailable: ") == 0;
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(TraceEvents(trace, "prepare").empty()) << "a game opened on unusable content";
    const auto end = TraceEvents(trace, "session_end");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_LT(end[0].value("frames", 100000), 600) << "the run did not end at once";
    EXPECT_LE(cdn.requests().size(), 12u) << "the fault was asked again";  // a redirect loop's 11 at most
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ContentFaults,
    testing::Values(ContentCase{"ChartNotFound", Fault::NotFound, Fault::None, "OdeToJoy.bin", "HTTP 404 for "},
                    ContentCase{"SongServerError", Fault::None, Fault::ServerError, "OdeToJoy.mp3", "HTTP 500 for "},
                    ContentCase{"SongIsNotMp3", Fault::None, Fault::Html200, "OdeToJoy.mp3", "is not a song"},
                    ContentCase{"ChartIsAnErrorPage", Fault::Html200, Fault::None, "OdeToJoy.bin", "is not a chart"},
                    ContentCase{"ChartTooLarge", Fault::TooLarge, Fault::None, "OdeToJoy.bin", "response larger than 16 MB"},
                    ContentCase{"SongEndless", Fault::None, Fault::Endless, "OdeToJoy.mp3", "response larger than 64 MB"},
                    ContentCase{"ChartGzipBomb", Fault::GzipBomb, Fault::None, "OdeToJoy.bin", "response larger than 16 MB"},
                    ContentCase{"ChartRedirectLoop", Fault::RedirectLoop, Fault::None, "OdeToJoy.bin", "redirects"},
                    ContentCase{"SongRedirectToFtp", Fault::None, Fault::RedirectToFtp, "OdeToJoy.mp3", "ftp"}),
    [](const testing::TestParamInfo<ContentCase>& i) { return std::string(i.param.name); });

namespace {

// A copy of the shipped content folder with one level's files changed.
fs::path LocalCdn(const fs::path& dir, const std::string& chart, bool withSong) {
    const fs::path cdn = dir / "cdn";
    fs::create_directories(cdn);
    if (!chart.empty()) std::ofstream(cdn / (kLevel + ".bin"), std::ios::binary) << chart;
    if (withSong) fs::copy_file(fs::path(CADENCE_SOURCE_DIR) / "cdn" / (kLevel + ".mp3"), cdn / (kLevel + ".mp3"));
    return cdn;
}


}  // namespace

// From a local content folder: a chart that is missing, and a chart with no notes (which would lay an
// empty course, won at once with three stars and the level's full coins).
TEST(LocalContentFaults, AMissingChartAndAnEmptyChartEndTheRunWithoutAGame) {
    struct LocalCase {
        const char* name;
        std::string chart;
        const char* reason;
    } cases[] = {{"missing", "", "cannot read "}, {"empty", e2e::EmptyEasyChart(), "has no notes on Easy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = MakeTempDir("cadence-local-faults");
        ASSERT_FALSE(dir.empty());
        const fs::path cdn = LocalCdn(dir, c.chart, true);
        const fs::path trace = dir / "trace.jsonl";
        Child run({"play", "--headless", "--level", kLevel, "--autoplay", "--json", "--trace", trace.string(), "--data-dir",
                   (dir / "data").string(), "--log-level", "none", "--cdn", "file://" + cdn.string() + "/"},
                  dir, "local");
        ASSERT_TRUE(run.Wait(std::chrono::seconds(120)));
        EXPECT_EQ(run.exitCode(), 6) << run.err();
        EXPECT_NE(run.err().find((cdn / (kLevel + ".bin")).string()), std::string::npos) << run.err();
        EXPECT_NE(run.err().find(c.reason), std::string::npos) << run.err();
        EXPECT_TRUE(TraceEvents(trace, "game_state").empty()) << "a game was played on no course";
        EXPECT_TRUE(TraceEvents(trace, "record").empty());
        std::string progress;
        if (StoredProgressText(dir / "data", progress)) {
            EXPECT_EQ(progress.find(kLevel), std::string::npos) << progress;
        }
        fs::remove_all(dir);
    }
}

// A host that does not exist never answers: the message is shown again and again and nothing opens or
// crashes; the same player then plays as soon as the address is right.
TEST(ContentServerUnknownHost, ShowsTheNetworkMessageAndOpensNothingThenPlaysOnAGoodServer) {
    const fs::path dir = MakeTempDir("cadence-faults-dns");
    ASSERT_FALSE(dir.empty());
    const fs::path trace = dir / "dns.trace.jsonl";
    {
        Child run({"play", "--headless", "--level", kLevel, "--autoplay", "--json", "--frames", "600", "--trace",
                   trace.string(), "--data-dir", (dir / "data").string(), "--log-level", "error", "--cdn",
                   "http://cadence-content.invalid/"},
                  dir, "dns");
        ASSERT_TRUE(run.Wait(std::chrono::seconds(120)));
        ASSERT_EQ(run.signal(), 0) << run.err();
        EXPECT_EQ(run.exitCode(), 0) << run.err();
        EXPECT_FALSE(TraceEvents(trace, "download_failed").empty());
        int popups = 0;
        for (const Json& e : TraceEvents(trace, "popup")) popups += e.value("text", "") == "cannot connect to server";
        EXPECT_GE(popups, 1);
        EXPECT_TRUE(TraceEvents(trace, "notes").empty());
        EXPECT_TRUE(TraceEvents(trace, "prepare").empty());
    }
    const int port = testsupport::ClosedPort();
    FaultyCdn cdn(Case{"good"}, port);
    ASSERT_TRUE(cdn.Start());
    Child run({"play", "--headless", "--level", kLevel, "--autoplay", "--json", "--trace", (dir / "good.trace.jsonl").string(),
               "--data-dir", (dir / "data").string(), "--log-level", "error", "--cdn",
               "http://127.0.0.1:" + std::to_string(port) + "/"},
              dir, "good");
    ASSERT_TRUE(run.Wait(std::chrono::seconds(120)));
    ASSERT_EQ(run.exitCode(), 0) << run.err();
    const Json result = Json::parse(run.out(), nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << run.out();
    EXPECT_TRUE(result.value("finished", false)) << result.dump();
    fs::remove_all(dir);
}

// A song whose header claims 0xFFFFFFFF frames (4.9e12 samples) once made the clip ask for that much
// memory and the download thread's bad_alloc abort the process. The length comes from the frames.
TEST(ContentServerLyingSong, PlaysTheSongForTheLengthItsFramesHold) {
    const fs::path dir = MakeTempDir("cadence-lying-song");
    ASSERT_FALSE(dir.empty());
    const int port = testsupport::ClosedPort();
    FaultyCdn cdn(Case{"lying", Fault::None, 0, Fault::LyingHeader, 1000}, port);
    ASSERT_TRUE(cdn.Start());
    Child run({"play", "--headless", "--level", kLevel, "--autoplay", "--json", "--trace", (dir / "lying.trace.jsonl").string(),
               "--data-dir", (dir / "data").string(), "--log-level", "error", "--cdn",
               "http://127.0.0.1:" + std::to_string(port) + "/"},
              dir, "lying");
    ASSERT_TRUE(run.Wait(std::chrono::seconds(120)));
    ASSERT_EQ(run.signal(), 0) << "killed by signal " << run.signal() << "\n" << run.err();
    ASSERT_EQ(run.exitCode(), 0) << run.err();
    const Json result = Json::parse(run.out(), nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << run.out();
    EXPECT_TRUE(result.value("finished", false)) << result.dump();
    bool songDone = false;
    for (const Json& e : TraceEvents(dir / "lying.trace.jsonl", "download_done")) {
        if (e.value("kind", "") != "song") continue;
        songDone = true;
        EXPECT_GT(e.value("length", 0.0), 90.0);  // the song's own 102 s, give or take the encoder's delay
        EXPECT_LT(e.value("length", 0.0), 110.0);
    }
    EXPECT_TRUE(songDone);
    fs::remove_all(dir);
}


// An address no request can ever fetch is a usage error, said before anything starts.
TEST(ContentAddress, OneThatCanNeverWorkIsAUsageError) {
    const fs::path dir = MakeTempDir("cadence-faults-address");
    ASSERT_FALSE(dir.empty());
    for (const char* cdn : {"ftp://127.0.0.1/cadencerun/", "http://exa mple.com/", "http://127.0.0.1:99999/", "cadencerun"}) {
        SCOPED_TRACE(cdn);
        Child run({"play", "--headless", "--level", kLevel, "--autoplay", "--data-dir", (dir / "data").string(),
                   "--log-level", "none", "--cdn", cdn},
                  dir, "address");
        ASSERT_TRUE(run.Wait(std::chrono::seconds(60)));
        EXPECT_EQ(run.exitCode(), 2) << run.err();
        EXPECT_NE(run.err().find("cannot be used: "), std::string::npos) << run.err();
    }
    fs::remove_all(dir);
}

// Retries wait real time, headless too, twice as long each time, and a driven run gives up after its
// total with exit 1 and the cause on stderr, whatever the log level. Shortened here through the two
// environment variables (0.3 s first, 2 s in all: tries at 0, 0.3 and 0.9 s, then 2.1 s would be too late).
TEST_F(FaultRun, RetriesBackOffInRealTimeAndADrivenRunGivesUp) {
    const int port = testsupport::ClosedPort();
    FaultyCdn cdn(Case{"cut", Fault::CutShort, 1000}, port);
    ASSERT_TRUE(cdn.Start());
    ::setenv("CADENCERUN_RETRY_WAIT", "0.3", 1);
    ::setenv("CADENCERUN_RETRY_GIVE_UP", "2", 1);
    auto args = PlayArgs("http://127.0.0.1:" + std::to_string(port) + "/", "retry");
    args[args.size() - 3] = "none";  // --log-level none
    Child run(args, dir, "retry");
    ::unsetenv("CADENCERUN_RETRY_WAIT");
    ::unsetenv("CADENCERUN_RETRY_GIVE_UP");
    ASSERT_TRUE(run.Wait(std::chrono::seconds(60))) << "the run never gave up";
    EXPECT_EQ(run.exitCode(), 1) << run.err();
    EXPECT_NE(run.err().find("cannot reach the content server: "), std::string::npos) << run.err();
    EXPECT_NE(run.err().find("(3 attempts in "), std::string::npos) << run.err();
    const auto at = cdn.requests();
    ASSERT_EQ(at.size(), 3u);
    using ms = std::chrono::milliseconds;
    EXPECT_GE(std::chrono::duration_cast<ms>(at[1] - at[0]).count(), 280);
    EXPECT_GE(std::chrono::duration_cast<ms>(at[2] - at[1]).count(), 580);
    EXPECT_EQ(TraceEvents(dir / "retry.trace.jsonl", "download_given_up").size(), 1u);
}

// A stop request ends a download in flight: a stalled server does not hold a SIGTERM up.
TEST_F(FaultRun, SigtermDuringAStalledDownloadEndsTheRunAtOnce) {
    const int port = testsupport::ClosedPort();
    FaultyCdn cdn(Case{"stall", Fault::Stall, 1000}, port);
    ASSERT_TRUE(cdn.Start());
    Child run(PlayArgs("http://127.0.0.1:" + std::to_string(port) + "/", "stall"), dir, "stall");
    ASSERT_TRUE(WaitFor([&] { return !cdn.requests().empty(); }, std::chrono::seconds(60))) << run.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run.Kill(SIGTERM);
    // The stall itself would last 15 s (the client's stall limit) and then be retried.
    ASSERT_TRUE(run.Wait(std::chrono::seconds(10))) << "the stop waited for the download";
    EXPECT_EQ(run.exitCode(), 128 + SIGTERM) << run.err();
}
