#pragma once
// Where a playing clip goes. The audio source component drives one of these; the game never talks to a
// device directly, so a headless run plays the same code with the null output.
#include <algorithm>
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
    // Stops for a pause and returns where to go on from: the song position the listener will have
    // heard when the output falls silent. An output that drops what it still holds has not played that
    // part, so a resume from here plays it then, and nothing is heard twice.
    virtual double Hold() {
        const double t = time();
        Stop();
        return t;
    }
    virtual bool isPlaying() const = 0;
    // Playback position in seconds; after the clip ends (or Stop) it reads 0 and isPlaying is false.
    virtual double time() const = 0;
    // Moves the position; allowed before Play (the source remembers it) and while playing.
    virtual void SetTime(double seconds) = 0;
    // Called once per frame with the unscaled frame time (the song's pitch never follows the time scale).
    virtual void Advance(double unscaledDt) = 0;

    // The song position the listener hears now, in seconds of the song: what has been played less what
    // is still on its way to the speaker (it may read below 0 just after the song starts). An output with
    // nothing between it and the listener reports time().
    virtual double heardTime() const { return time(); }
    // Seconds a sample handed on now takes to be heard (0 when nothing stands in between).
    virtual double outputLatency() const { return 0; }
    // Where outputLatency() comes from, in a few words ("none": nothing stands in between).
    virtual std::string latencySource() const { return "none"; }
    // True while heardTime() runs on a sound device's own clock rather than on frame time: the window's
    // game clock then follows it.
    virtual bool followsDevice() const { return false; }

    // The music's loudness for every output that makes sound: 0 (silent) to 1 (as recorded). Changes are
    // ramped over one device buffer, so they never click.
    static void SetMusicGain(float gain);
    static float MusicGain();
    // Scales an interleaved buffer by the music gain times `volume` (the playing source's own, 0..1),
    // ramping from `last`, the gain the previous buffer ended on (-1 for none), which it then sets to the
    // gain this one ends on.
    static void ApplyMusicGain(float* out, size_t samples, size_t channels, float& last, float volume = 1.0f);

    // The playing source's own loudness, 0..1 (a preview fading in); the source sets it every frame and
    // an output that makes sound applies it with the music gain. Read on the device's thread.
    void SetVolume(float volume) { volume_.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed); }
    float volume() const { return volume_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> volume_{1.0f};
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

}  // namespace engine
