#pragma once
// Where a playing clip goes. The audio source component drives one of these; the game never talks to a
// device directly, so a headless run plays the same code with the null output.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioClip.h"

namespace engine {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Starts `clip` at `startSeconds` (clamped to the clip). A null clip stops.
    virtual void Play(std::shared_ptr<AudioClip> clip, double startSeconds) = 0;
    // Stops and rewinds to 0.
    virtual void Stop() = 0;
    virtual bool isPlaying() const = 0;
    // Playback position in seconds; after the clip ends (or Stop) it reads 0 and isPlaying is false.
    virtual double time() const = 0;
    // Moves the position; allowed before Play (the source remembers it) and while playing.
    virtual void SetTime(double seconds) = 0;
    // Called once per frame with the unscaled frame time (the song's pitch never follows the time scale).
    virtual void Advance(double unscaledDt) = 0;
};

// Headless: no device; the position follows frame time while playing.
class NullAudioOutput final : public AudioOutput {
public:
    void Play(std::shared_ptr<AudioClip> clip, double startSeconds) override;
    void Stop() override;
    bool isPlaying() const override { return playing_; }
    double time() const override { return position_; }
    void SetTime(double seconds) override;
    void Advance(double unscaledDt) override;

private:
    std::shared_ptr<AudioClip> clip_;
    double position_ = 0;
    bool playing_ = false;
};

// Desktop: an SDL2 audio device, opened by the first Play (never at construction, so a headless run that
// makes one by mistake still needs no sound card). The position counts the samples the device consumed.
class SdlAudioOutput final : public AudioOutput {
public:
    SdlAudioOutput() = default;
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    void Play(std::shared_ptr<AudioClip> clip, double startSeconds) override;
    void Stop() override;
    bool isPlaying() const override;
    double time() const override;
    void SetTime(double seconds) override;
    void Advance(double unscaledDt) override;

    // Why the device could not be opened (empty when it is open or was never asked for).
    const std::string& lastError() const { return lastError_; }
    // Seconds the main thread spent opening devices since the last call. Opening one (a sound server
    // connection, a new stream) can take a good part of a second, during which the song has not begun:
    // a window's clock leaves that time out of the frame, so the game clock does not run ahead of it.
    static double TakeOpeningSeconds();

private:
    static void Callback(void* self, uint8_t* stream, int len);
    bool OpenFor(const AudioClip& clip);
    void Close();

    uint32_t device_ = 0;
    int deviceChannels_ = 0;
    int deviceFrequency_ = 0;
    bool subsystemStarted_ = false;
    std::string lastError_;

    // Shared with the audio thread; guarded by the device lock (SDL_LockAudioDevice).
    std::shared_ptr<AudioClip> clip_;
    int64_t frame_ = 0;
    bool playing_ = false;
    double pendingTime_ = 0;  // the position set while no clip plays
};

// The desktop's choice: the SDL device, and when none can be opened (no sound card, no sound server)
// the null output, so the song's position still moves and the game plays on silently. The reason is
// logged once as a warning.
class DesktopAudioOutput final : public AudioOutput {
public:
    void Play(std::shared_ptr<AudioClip> clip, double startSeconds) override;
    void Stop() override { active().Stop(); }
    bool isPlaying() const override { return active().isPlaying(); }
    double time() const override { return active().time(); }
    void SetTime(double seconds) override { active().SetTime(seconds); }
    void Advance(double unscaledDt) override { active().Advance(unscaledDt); }
    bool silent() const { return silent_; }

private:
    AudioOutput& active() { return silent_ ? static_cast<AudioOutput&>(null_) : sdl_; }
    const AudioOutput& active() const { return silent_ ? static_cast<const AudioOutput&>(null_) : sdl_; }
    SdlAudioOutput sdl_;
    NullAudioOutput null_;
    bool silent_ = false;
};

}  // namespace engine
