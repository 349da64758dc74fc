#pragma once
// Web requests: GET over http://, https:// (certificates verified) and file://, run on a small pool of
// worker threads. libcurl serves http and https, opened by the first such request; a file:// address is
// read by our own reader (regular files only), so a game on local content never loads it. A request's result becomes visible on the main thread only when the frame loop
// publishes it (PumpCompletions), so game code and routines read it without locks and never see a
// half-finished request.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/InputFile.h"

namespace engine {

class WebRequest {
public:
    // What is done with a whole body once it has arrived, on the worker thread, so that the main thread
    // never waits for it (the audio library decoding a song, say). It answers "" when the body is usable,
    // otherwise why not, which becomes error(). It runs only for an answer below status 400.
    using BodyStep = std::function<std::string(const std::shared_ptr<const std::vector<uint8_t>>& body)>;

    // Starts the request, at once or once `startAfter` seconds of real time have passed (a retry backing
    // off; the wait is the request's, so a headless run in lockstep waits for it too). A body longer than
    // `maxBytes` ends it as a network error.
    static std::shared_ptr<WebRequest> Get(const std::string& url, size_t maxBytes = limits::kChart,
                                           BodyStep onBody = {}, double startAfter = 0);

    // Whether a request could ever fetch `url`: http://, https:// or file://, a host for the first two, a
    // port of digits up to 65535, no blanks or control characters. False with why not (a usage error
    // for the address given, not something to retry).
    static bool CheckAddress(const std::string& url, std::string& why);

    // Main thread only. Until isDone() the rest reads as empty.
    const std::string& url() const { return url_; }
    bool isDone() const { return done_; }
    // No answer: DNS, refused, reset, timeout, stall, body cut short, missing file, aborted.
    bool isNetworkError() const { return networkError_; }
    // A network error that asking again cannot mend: the request broke one of its rules (an address of
    // another scheme or a malformed one, more redirects than it follows, a body past its limit, a
    // compressed body that unpacks past it).
    bool isRefused() const { return refused_; }
    // An answer with status 400 or above; the body is the server's.
    bool isHttpError() const { return responseCode_ >= 400; }
    long responseCode() const { return responseCode_; }
    const std::string& error() const { return error_; }
    const std::vector<uint8_t>& data() const;

    // Cancels the request; it completes (at the next publish) as a network error "Request aborted".
    void Abort();
    // Publishes completions until this request is done or `seconds` of real time have passed (false):
    // for the commands that fetch a file with no frame loop around them.
    bool Await(double seconds);

    // Publishes finished requests (isDone flips here). The frame loop calls it once per frame.
    static void PumpCompletions();
    // Cancels every running and queued request, waits for the workers and publishes everything. The
    // loop calls it at exit; a later request starts the pool again.
    static void ShutdownAll();

    // A stop was asked (SIGINT, SIGTERM): every request ends as aborted and a lockstep wait returns at
    // once. Safe to call from a signal handler (it only sets a flag); ShutdownAll clears it.
    static void CancelFromSignal();

    // Timeouts in seconds (defaults: connect 10, stall 15 = no byte for that long ends the request,
    // total 120 = the longest a whole download may take). Tests shorten them.
    static void SetTimeouts(double connectSeconds, long stallSeconds, long totalSeconds = 120);
    // Headless lockstep: PumpCompletions waits for every running request before it publishes, so the
    // answer arrives in the frame after the request on any machine.
    static void SetLockstep(bool on);
    static void ResetTimeouts();

    WebRequest(std::string url, size_t maxBytes, BodyStep onBody, double startAfter);  // use Get
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

private:
    friend struct WebRequestPool;

    // What the worker found, handed over to the fields above when published.
    struct Result {
        bool networkError = false;
        bool refused = false;
        long responseCode = 0;
        std::string error;
        std::vector<uint8_t> data;
        std::shared_ptr<const std::vector<uint8_t>> body;  // the data, once handed to the body step
    };
    void Publish();

    const std::string url_;
    const size_t maxBytes_;
    const BodyStep onBody_;
    const double startAfter_;

    bool done_ = false;
    bool networkError_ = false;
    bool refused_ = false;
    long responseCode_ = 0;
    std::string error_;
    std::shared_ptr<const std::vector<uint8_t>> data_;  // shared with what the body step made of it

    Result result_;  // written by the worker only, read by PumpCompletions after the hand-over
    std::atomic<bool> abort_{false};
    std::mutex wakeMutex_;
    void* wakeHandle_ = nullptr;  // the worker's curl multi handle while the transfer runs
};

// Adds the hand-over of finished downloads to the engine (the input phase: finished downloads become
// visible to the game between frames, on the main thread) and stops every request at shutdown.
void AddWebRequestModule();
}  // namespace engine
