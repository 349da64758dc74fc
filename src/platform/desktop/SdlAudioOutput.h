#pragma once
// The window's sound: an SDL2 audio device, with the null output to fall back on. Only the window
// module builds these, so a headless run never maps the sound system's libraries.
#include "platform/audio/AudioOutput.h"
#include "platform/audio/ClipStreamer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {
namespace desktop {
class PulseLatency;
}

// Desktop: an SDL2 audio device, opened by the first Play (never at construction, so a headless run that
// makes one by mistake still needs no sound card). time() counts the samples handed to the device;
// heardTime() takes off what is still queued from the last hand-over (measured on the clock since that
// hand-over) and what stands between the device and the ear after it. That last part is asked of the
// device where it can tell: on PulseAudio the server's figure for our stream (its queue and the
// sink's latency); SDL's disk driver has none (each buffer is written as it is handed over); any other
// driver is counted one device buffer, SDL's own double buffering. A stop on PulseAudio has the server
// drop our stream before SDL closes it, so nothing queued plays on after a pause.
class SdlAudioOutput final : public AudioOutput {
public:
    SdlAudioOutput();
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    void Play(std::shared_ptr<AudioClip> clip, double startSeconds) override;
    void Stop() override;
    double Hold() override;
    bool isPlaying() const override;
    double time() const override;
    void SetTime(double seconds) override;
    void Advance(double unscaledDt) override;
    double heardTime() const override;
    double outputLatency() const override;
    std::string latencySource() const override;
    bool followsDevice() const override { return isPlaying(); }

    // Why the device could not be opened (empty when it is open or was never asked for).
    const std::string& lastError() const { return lastError_; }
    // Seconds the main thread spent opening devices since the last call. Opening one (a sound server
    // connection, a new stream) can take a good part of a second, during which the song has not begun:
    // a window's clock leaves that time out of the frame, so the game clock does not run ahead of it.
    static double TakeOpeningSeconds();

    // The effects' bus (SfxBus) is mixed by the newest open device's callback. While none is open the
    // window keeps a device for the bus alone, opened when the bus has something to play: Install at the
    // window's start, Remove at its end (closes it).
    static void InstallBusDevice();
    static void RemoveBusDevice();

private:
    static void Callback(void* self, uint8_t* stream, int len);
    bool OpenFor(const AudioClip& clip);
    bool OpenDevice(int channels, int frequency);
    void Close();
    // A latency figure from the sound server: the stream's queue and the sink's, in seconds, as of now.
    void TakeServerLatency(double seconds);

    uint32_t device_ = 0;
    int deviceChannels_ = 0;
    int deviceFrequency_ = 0;
    int bufferFrames_ = 0;  // the device buffer SDL gave us
    std::string driver_;     // SDL's audio driver the device was opened on
    std::string streamName_;  // what the sound server calls our stream
    std::unique_ptr<desktop::PulseLatency> pulse_;
    uint64_t lastAsked_ = 0;  // performance counter of the last question to the server
    bool dropped_ = false;  // the server dropped the stream at the last Stop, its answer at droppedAt_
    std::chrono::steady_clock::time_point droppedAt_;
    double droppedTail_ = 0;     // seconds the sink still played of the stream after that drop
    bool subsystemStarted_ = false;
    std::string lastError_;

    // Shared with the audio thread; guarded by the device lock (SDL_LockAudioDevice).
    std::shared_ptr<AudioClip> clip_;
    int64_t frame_ = 0;
    bool playing_ = false;
    double pendingTime_ = 0;  // the position set while no clip plays
    // The last hand-over: its first frame, how many frames it held and when (performance counter).
    // Unset from a Play or a seek until the device next asks for samples.
    bool anchored_ = false;
    int64_t anchorFrame_ = 0;
    int64_t anchorFrames_ = 0;
    uint64_t anchorTicks_ = 0;
    float gain_ = -1;  // the gain the last buffer ended on (-1: none yet)
    // Frames between the end of a hand-over and the ear: what the device holds beyond it.
    double latencyFrames_ = 0;
    bool serverLatency_ = false;  // latencyFrames_ is the server's answer, not the driver's default
    // Decodes the playing clip ahead of frame_ on its own thread; the callback copies from it. Declared
    // last of the shared state and destroyed after the device is closed.
    ClipStreamer streamer_;
    // Where the listener is now, and what is still on its way, both in frames; device lock held.
    void HeardLocked(double& heardFrames, double& queuedFrames) const;
};

// The desktop's choice: the SDL device, and when none can be opened (no sound card, no sound server)
// the null output, so the song's position still moves and the game plays on silently. The reason is
// logged once as a warning.
class DesktopAudioOutput final : public AudioOutput {
public:
    void Play(std::shared_ptr<AudioClip> clip, double startSeconds) override;
    void Stop() override { active().Stop(); }
    double Hold() override { return active().Hold(); }
    bool isPlaying() const override { return active().isPlaying(); }
    double time() const override { return active().time(); }
    void SetTime(double seconds) override { active().SetTime(seconds); }
    void Advance(double unscaledDt) override { active().Advance(unscaledDt); }
    double heardTime() const override { return active().heardTime(); }
    double outputLatency() const override { return active().outputLatency(); }
    std::string latencySource() const override { return active().latencySource(); }
    bool followsDevice() const override { return active().followsDevice(); }
    bool silent() const { return silent_; }

private:
    AudioOutput& active() { return silent_ ? static_cast<AudioOutput&>(null_) : sdl_; }
    const AudioOutput& active() const { return silent_ ? static_cast<const AudioOutput&>(null_) : sdl_; }
    SdlAudioOutput sdl_;
    NullAudioOutput null_;
    bool silent_ = false;
};

}  // namespace engine
