#pragma once
// Web requests: GET over http://, https:// (certificates verified) and file://, run on a small pool of
// worker threads. A request's result becomes visible on the main thread only when the frame loop
// publishes it (PumpCompletions), so game code and routines read it without locks and never see a
// half-finished request.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace engine {

class WebRequest {
public:
    enum class Kind { Bytes, Audio };

    // Both start the request at once.
    static std::shared_ptr<WebRequest> Get(const std::string& url);
    // The body is decoded as an MP3 song once it has arrived (on the worker, not the main thread).
    static std::shared_ptr<WebRequest> GetAudioClip(const std::string& url);

    // Main thread only. Until isDone() the rest reads as empty.
    const std::string& url() const { return url_; }
    Kind kind() const { return kind_; }
    bool isDone() const { return done_; }
    // No answer: DNS, refused, reset, timeout, stall, body cut short, missing file, aborted.
    bool isNetworkError() const { return networkError_; }
    // An answer with status 400 or above; the body is the server's.
    bool isHttpError() const { return responseCode_ >= 400; }
    long responseCode() const { return responseCode_; }
    const std::string& error() const { return error_; }
    const std::vector<uint8_t>& data() const;
    // The decoded song of an audio request; null when it failed (error() says why).
    std::shared_ptr<AudioClip> audioClip() const { return clip_; }

    // Cancels the request; it completes (at the next publish) as a network error "Request aborted".
    void Abort();

    // Publishes finished requests (isDone flips here). The frame loop calls it once per frame.
    static void PumpCompletions();
    // Cancels every running and queued request, waits for the workers and publishes everything. The
    // loop calls it at exit; a later request starts the pool again.
    static void ShutdownAll();

    // Timeouts in seconds (defaults: connect 10, stall 15 = no byte for that long ends the request,
    // total 120 = the longest a whole download may take). Tests shorten them.
    static void SetTimeouts(double connectSeconds, long stallSeconds, long totalSeconds = 120);
    // Headless lockstep: PumpCompletions waits for every running request before it publishes, so the
    // answer arrives in the frame after the request on any machine.
    static void SetLockstep(bool on);
    static void ResetTimeouts();

    WebRequest(std::string url, Kind kind);  // use Get / GetAudioClip
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

private:
    friend struct WebRequestPool;

    // What the worker found, handed over to the fields above when published.
    struct Result {
        bool networkError = false;
        long responseCode = 0;
        std::string error;
        std::vector<uint8_t> data;
        std::shared_ptr<const std::vector<uint8_t>> song;  // the body, once an audio clip holds it
        std::shared_ptr<AudioClip> clip;
    };
    void Publish();

    const std::string url_;
    const Kind kind_;

    bool done_ = false;
    bool networkError_ = false;
    long responseCode_ = 0;
    std::string error_;
    std::shared_ptr<const std::vector<uint8_t>> data_;  // a song's bytes are its clip's
    std::shared_ptr<AudioClip> clip_;

    Result result_;  // written by the worker only, read by PumpCompletions after the hand-over
    std::atomic<bool> abort_{false};
    std::mutex wakeMutex_;
    void* wakeHandle_ = nullptr;  // the worker's curl multi handle while the transfer runs
};

// Adds the hand-over of finished downloads to the engine (the input phase: finished downloads become
// visible to the game between frames, on the main thread) and stops every request at shutdown.
void AddWebRequestModule();
}  // namespace engine
