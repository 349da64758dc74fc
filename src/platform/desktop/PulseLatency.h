#pragma once
// How long a sample handed to one of our playback streams takes to reach the ear, as the PulseAudio
// server (or PipeWire's PulseAudio server) says it. SDL's PulseAudio driver keeps its stream to itself,
// but the server tells any client about every stream it plays: the probe connects beside SDL, finds
// our stream by the name we gave it and reads what the server still holds of it plus the sink's own
// latency. libpulse is opened only when SDL plays on PulseAudio, as SDL opens it.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace engine::desktop {

class PulseLatency {
public:
    PulseLatency();
    ~PulseLatency();
    PulseLatency(const PulseLatency&) = delete;
    PulseLatency& operator=(const PulseLatency&) = delete;

    // Connects to the server for the stream named `streamName`. False, with the reason, when libpulse
    // or the server cannot be had.
    bool Start(const std::string& streamName, std::string& error);
    // Asks the server again; the answer comes on the probe's own thread. At most one question is out.
    void Request();
    // Called with each answer, on the probe's thread (set before the first Request).
    void SetListener(std::function<void(double seconds)> listener);
    // The stream's latency in seconds as last answered (the server's queue of it plus the sink's), and
    // how many answers there were; -1 before the first.
    double latency() const { return latency_.load(); }
    // Has the server drop our stream at once, with all it still holds of it, and waits (up to
    // `timeoutSeconds`) for it to say so: true when it did. False, and nothing done, before the probe
    // has found the stream or when the server cannot be asked. A stream so dropped plays nothing more;
    // its owner closes it next. (Killed, not muted: the server remembers a mute for the application and
    // would start the next stream muted.)
    // `answeredAt` is when the answer arrived (steady clock), taken on the probe's thread as it came.
    bool Drop(double timeoutSeconds, std::chrono::steady_clock::time_point& answeredAt);
    long long answers() const { return answers_.load(); }
    // The sink's part of that latency alone: what the sink has already mixed of every stream, which
    // plays on even after our stream is dropped.
    double sinkLatency() const { return sinkLatency_.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<double> latency_{-1};
    std::atomic<double> sinkLatency_{0};
    std::atomic<long long> answers_{0};
};

}  // namespace engine::desktop
