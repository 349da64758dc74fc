#pragma once
// How long a sample handed to one of our playback streams takes to reach the ear, as the PulseAudio
// server (or PipeWire's PulseAudio server) says it. SDL's PulseAudio driver keeps its stream to itself,
// but the server tells any client about every stream it plays: the probe connects beside SDL, finds
// our stream by the name we gave it and reads what the server still holds of it plus the sink's own
// latency. libpulse is opened only when SDL plays on PulseAudio, as SDL opens it.
#include <atomic>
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
    long long answers() const { return answers_.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<double> latency_{-1};
    std::atomic<long long> answers_{0};
};

}  // namespace engine::desktop
