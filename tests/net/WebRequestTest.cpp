#include "platform/InputFile.h"
#include "platform/net/WebRequest.h"
#include "support/Loopback.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using engine::WebRequest;

// Debian's cpp-httplib is a prebuilt library the thread sanitizer cannot see into; its server thread pool
// shows up as races inside the library. Our own code stays checked.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\ncalled_from_lib:libcpp-httplib.so\n"; }

namespace {

// Pumps like the frame loop until the request is published (or a generous limit, so a broken build
// fails instead of hanging).
void PumpUntilDone(const std::shared_ptr<WebRequest>& r) {
    // 3,000 rounds of 10 ms put the limit at about 30 seconds. The second isDone check skips the
    // sleep once a pump has published the request.
    for (int i = 0; i < 3000 && !r->isDone(); ++i) {
        WebRequest::PumpCompletions();
        if (!r->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class WebRequestTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        loopback_ = new testsupport::LoopbackServer();
        server_ = &loopback_->server;
        server_->Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server_->Get("/404", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such level", "text/plain");
        });
        server_->Get("/500", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("boom", "text/plain");
        });
        server_->Get("/stall", [](const httplib::Request&, httplib::Response&) { Hold(); });
        server_->Get("/stall-mid-body", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("0", 1);  // one byte, then nothing: curl's speed window forgets it at once
                    return true;
                }
                Hold();
                return false;
            });
        });
        server_->Get("/short", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
                const std::string half(500, 'x');
                sink.write(half.data(), half.size());
                return false;  // hang up with half the promised body
            });
        });
        server_->Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
        // Never stalls and never ends: a few bytes every 20 ms.
        server_->Get("/drip", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return !release_ && sink.write("x", 1);
            });
        });
        // An endless body as fast as it goes.
        server_->Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                static const std::string block(1 << 16, 'z');
                return !release_ && sink.write(block.data(), block.size());
            });
        });
        // A chart-sized body of exactly the limit, and one byte more.
        server_->Get("/limit", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(engine::limits::kChart, 'c'), "application/octet-stream");
        });
        server_->Get("/limit-and-one", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(engine::limits::kChart + 1, 'c'), "application/octet-stream");
        });
        port_ = loopback_->Start();
        WebRequest::SetTimeouts(2.0, 1);
    }
    static void TearDownTestSuite() {
        release_ = true;
        WebRequest::ShutdownAll();
        WebRequest::ResetTimeouts();
        delete loopback_;
    }
    // A handler that sends nothing until the test suite ends.
    static void Hold() {
        for (int i = 0; i < 3000 && !release_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    static std::string Url(const std::string& path) { return loopback_->Url(path); }

    static inline testsupport::LoopbackServer* loopback_ = nullptr;
    static inline httplib::Server* server_ = nullptr;
    static inline int port_ = 0;
    // Atomic because the test thread sets it while the server's handler threads read it.
    static inline std::atomic<bool> release_{false};
};

}  // namespace

TEST_F(WebRequestTest, OutcomesAreTold) {
    const testsupport::TempDir tmp("cadence-net");
    const fs::path& dir = tmp.path();
    std::ofstream(dir / "level.bin", std::ios::binary) << "MThd-bytes";

    struct Case {
        std::string url;
        bool networkError;
        long code;
        std::string body;       // expected body ("*" = do not check)
        std::string errorPart;  // a piece of the error text ("" = no error)
    };
    const std::vector<Case> cases = {
        {Url("/ok"), false, 200, "hello", ""},
        {Url("/redirect"), false, 200, "hello", ""},
        {Url("/404"), false, 404, "no such level", "HTTP error 404"},
        {Url("/500"), false, 500, "boom", "HTTP error 500"},
        {"http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()) + "/x", true, 0, "", "connect"},
        {Url("/stall"), true, 0, "", "Timeout"},
        {Url("/stall-mid-body"), true, 200, "0", "Timeout"},
        {Url("/short"), true, 200, std::string(500, 'x'), "Transferred a partial file"},
        {"https://127.0.0.1:" + std::to_string(port_) + "/ok", true, 0, "*", "SSL"},
        {"file://" + (dir / "level.bin").string(), false, 0, "MThd-bytes", ""},
        {"file://" + (dir / "missing.bin").string(), true, 0, "", "file"},
        {"gopher://127.0.0.1/", true, 0, "", "Unsupported protocol"},
    };
    // All at once: more requests than workers, finishing in any order.
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (const Case& c : cases) requests.push_back(WebRequest::Get(c.url));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto& r = requests[i];
        SCOPED_TRACE(c.url);
        PumpUntilDone(r);
        ASSERT_TRUE(r->isDone());
        EXPECT_EQ(r->isNetworkError(), c.networkError) << r->error();
        EXPECT_EQ(r->isHttpError(), c.code >= 400);
        EXPECT_EQ(r->responseCode(), c.code);
        if (c.body != "*") {
            EXPECT_EQ(std::string(r->data().begin(), r->data().end()), c.body);
        }
        if (c.errorPart.empty()) {
            EXPECT_EQ(r->error(), "");
        } else {
            EXPECT_NE(r->error().find(c.errorPart), std::string::npos) << r->error();
        }
    }
}

TEST_F(WebRequestTest, CompletionIsSeenOnlyAfterPublishing) {
    auto r = WebRequest::Get(Url("/ok"));
    // Give the worker ample time; without a publish the main thread still sees a running request.
    for (int i = 0; i < 50; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After about 500 ms the small local answer has had time to arrive, yet neither the done flag
    // nor the data may show before the pump. This lets frame code rely on a request not changing
    // halfway through a frame.
    EXPECT_FALSE(r->isDone());
    EXPECT_TRUE(r->data().empty());
    // A single pump is enough to publish a request that has already finished.
    WebRequest::PumpCompletions();
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(r->data().size(), 5u);
}

// What the body is (a song to decode, say) is the caller's business: its step runs on the whole body of a
// good answer, and what it says becomes the request's error.
TEST_F(WebRequestTest, TheBodyStepSeesTheWholeBodyOfAGoodAnswer) {
    auto seen = std::make_shared<std::atomic<int>>(0);
    auto step = [seen](const std::string& verdict) {
        return [seen, verdict](const std::shared_ptr<const std::vector<uint8_t>>& body) {
            if (std::string(body->begin(), body->end()) == "hello") ++*seen;
            return verdict;
        };
    };
    auto good = WebRequest::Get(Url("/ok"), 1024, step(""));
    auto refused = WebRequest::Get(Url("/ok"), 1024, step("not a song"));
    auto missing = WebRequest::Get(Url("/404"), 1024, step("must not run"));
    auto tooLong = WebRequest::Get(Url("/ok"), 4, step("must not run"));
    for (const auto& r : {good, refused, missing, tooLong}) PumpUntilDone(r);

    EXPECT_EQ(good->error(), "");
    EXPECT_EQ(std::string(good->data().begin(), good->data().end()), "hello");
    EXPECT_FALSE(refused->isNetworkError());
    EXPECT_EQ(refused->error(), "not a song");
    EXPECT_EQ(refused->data().size(), 5u);
    EXPECT_TRUE(missing->isHttpError());
    EXPECT_EQ(missing->error(), "HTTP error 404");
    EXPECT_TRUE(tooLong->isNetworkError());
    EXPECT_EQ(tooLong->error(), "response larger than 4 bytes");
    EXPECT_EQ(seen->load(), 2);
}

TEST_F(WebRequestTest, AbortAndShutdownEndRunningRequests) {
    // At 60, the stall limit lies beyond the roughly 30 seconds PumpUntilDone waits, so a timeout
    // cannot pass for a cancel.
    WebRequest::SetTimeouts(2.0, 60);  // only a cancel can end these
    auto aborted = WebRequest::Get(Url("/stall"));
    // Gives a worker time to pick the request up, so the abort hits a transfer under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    aborted->Abort();
    PumpUntilDone(aborted);
    EXPECT_TRUE(aborted->isNetworkError());
    EXPECT_EQ(aborted->error(), "Request aborted");

    std::vector<std::shared_ptr<WebRequest>> running;
    for (int i = 0; i < 5; ++i) running.push_back(WebRequest::Get(Url("/stall")));  // two wait in the queue
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // No pump follows: when ShutdownAll returns, running and queued requests alike must already be
    // done and marked as aborted.
    WebRequest::ShutdownAll();
    for (const auto& r : running) {
        EXPECT_TRUE(r->isDone());
        EXPECT_TRUE(r->isNetworkError());
        EXPECT_EQ(r->error(), "Request aborted");
    }
    WebRequest::SetTimeouts(2.0, 1);

    // The pool comes back for the next request.
    auto again = WebRequest::Get(Url("/ok"));
    PumpUntilDone(again);
    EXPECT_EQ(again->responseCode(), 200);
}

TEST_F(WebRequestTest, ADripOrAnEndlessBodyEndsAtItsLimit) {
    WebRequest::SetTimeouts(2.0, 1, 2);  // a drip never stalls: only the total limit ends it
    auto drip = WebRequest::Get(Url("/drip"));
    auto endless = WebRequest::Get(Url("/endless"));
    PumpUntilDone(drip);
    PumpUntilDone(endless);
    WebRequest::SetTimeouts(2.0, 1);
    EXPECT_TRUE(drip->isNetworkError());
    EXPECT_NE(drip->error().find("Timeout"), std::string::npos) << drip->error();
    EXPECT_TRUE(endless->isNetworkError());
    EXPECT_EQ(endless->error(), "response larger than 16 MB");
    EXPECT_TRUE(endless->data().empty());

    // The limit itself is allowed.
    auto exact = WebRequest::Get(Url("/limit"));
    auto over = WebRequest::Get(Url("/limit-and-one"));
    PumpUntilDone(exact);
    PumpUntilDone(over);
    EXPECT_FALSE(exact->isNetworkError()) << exact->error();
    EXPECT_EQ(exact->data().size(), engine::limits::kChart);
    EXPECT_TRUE(over->isNetworkError());
    EXPECT_EQ(over->error(), "response larger than 16 MB");
}

TEST(WebRequestHttps, CertificatesAreVerified) {
    // A TLS server with a self-signed certificate: the handshake works, the certificate must not.
    const testsupport::TempDir tmp("cadence-tls");
    const fs::path& dir = tmp.path();
    const std::string cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + key +
                             "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    testsupport::BasicLoopbackServer<httplib::SSLServer> tls(cert.c_str(), key.c_str());
    ASSERT_TRUE(tls.server.is_valid());
    tls.server.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    const int port = tls.Start();
    ASSERT_GT(port, 0);

    auto r = WebRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/ok");
    PumpUntilDone(r);
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
    EXPECT_TRUE(r->data().empty());
}
