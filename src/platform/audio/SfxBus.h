#pragma once
// The second bus beside the music: short sounds (effects) and one looping sound (the menu's music),
// mixed into whatever sound device plays the song, in its callback, so an effect never waits for a
// frame and never holds up the music or the clock that follows it.
//
// The game asks from the main thread (Play, PlayAtSong, StartLoop...); the device's thread mixes
// (Mix). An effect asked for at a song position starts on the sample of the song it names, however the
// frames fall: the callback knows which song frame it is writing. One with no position starts at the
// next hand-over.
//
// Headless there is no device: the frame loop drives the bus (Drive), so what was asked for and when is
// still kept (History) and voices still come and go, but nothing is written anywhere.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// A sound to mix: `channels` (1 or 2) interleaved samples at `frequency`. Never changes once made.
struct SfxSound {
    std::string name;
    int channels = 1;
    int frequency = 44100;
    std::vector<float> samples;
    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
    double length() const { return frequency > 0 ? double(frames()) / frequency : 0.0; }
};

class SfxBus {
public:
    static SfxBus& Get();

    // What was asked of the bus, for tests and figures (the newest kHistory kept).
    struct Record {
        std::string name;
        double askedAt = 0;        // the engine's unscaled time when asked
        double songSeconds = -1;   // the song position it was placed on (-1: as soon as possible)
        float gain = 1;
        float pitch = 1;
    };
    static constexpr size_t kHistory = 4096;
    static constexpr size_t kVoices = 32;  // effects at once; the oldest gives way to a new one

    // An effect now (at the next hand-over), or `delaySeconds` after it. `pitch` scales its speed (2: an
    // octave up).
    // Each returns the effect's id (0 when nothing was asked: no sound).
    uint64_t Play(std::shared_ptr<const SfxSound> sound, float gain = 1, float pitch = 1, double delaySeconds = 0);
    // An effect placed on `songSeconds` of the playing song: it starts on that sample of the song (at
    // once when the song has already been handed on past it, or when no song plays).
    uint64_t PlayAtSong(std::shared_ptr<const SfxSound> sound, double songSeconds, float gain = 1, float pitch = 1);
    // Drops an effect that has not begun to sound; false once it has (or it is gone).
    bool Cancel(uint64_t id);

    // The loop under everything (the menu's music): replaces any loop playing; null stops. It plays at
    // `gain` times the music's gain (AudioOutput::MusicGain, so the music setting mutes it), and is
    // ducked under effects while they sound. It fades in and out, so starting and stopping never click.
    void StartLoop(std::shared_ptr<const SfxSound> sound, float gain);
    void StopLoop();
    // Holds the loop at `level` (0..1) of its gain until set back to 1 (an owner's own ducking).
    void SetLoopLevel(float level);
    bool loopPlaying() const;
    std::string loopName() const;

    // The effects' loudness, 0 (muted) to 1, for every device. Ramped over a hand-over, like the music's.
    static void SetGain(float gain);
    static float Gain();

    // The device's thread: adds the bus to `out` (`frames` frames of `channels` interleaved at
    // `frequency`), the song's frame `songFrame` being the first of them (-1: no song is playing). The
    // sum is kept within [-1, 1] by a soft limit that touches only what goes past 0.9.
    void Mix(float* out, size_t frames, int channels, int frequency, int64_t songFrame);

    // The frame loop, once a frame: without a device mixing the bus, voices start and end on frame time
    // and write nothing. With work to do and no device it asks the opener (the window's) for one.
    void Drive(double unscaledDt);
    // Whether a device mixes the bus now (the window's output says so as it opens and closes).
    void SetHosted(bool hosted);
    bool hosted() const { return hosted_.load(std::memory_order_relaxed); }
    // How the window opens a device for the bus when no song's device is open (null: none, headless).
    void SetOpener(std::function<void()> opener);
    bool hasOpener() const;

    std::vector<Record> History() const;
    size_t activeVoices() const;
    // Everything dropped: voices, loop, history; the loop level back to 1 (tests, a fresh run).
    void Reset();

private:
    struct Voice {
        std::shared_ptr<const SfxSound> sound;
        double position = 0;     // in the sound's frames
        double songSeconds = -1; // start on this song position (-1: at once)
        double delay = 0;        // or this many seconds from now
        float gain = 1;
        float pitch = 1;
        bool started = false;
        uint64_t id = 0;
    };
    uint64_t Ask(std::shared_ptr<const SfxSound> sound, double songSeconds, float gain, float pitch, double delay);
    // Adds one voice from `offset` on; false when it has ended.
    bool MixVoice(Voice& v, float* out, size_t offset, size_t frames, int channels, int frequency, float gain);

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::vector<Record> history_;
    size_t historyNext_ = 0;
    uint64_t nextId_ = 1;
    Voice loop_;
    float loopGain_ = 0;        // asked for
    float loopLevel_ = 1;       // the owner's hold
    float loopEnvelope_ = 0;    // where the loop's fade is (0 silent .. 1 full)
    float loopDuck_ = 1;        // under effects
    bool loopStopping_ = false; // fading out, then dropped
    float lastGain_ = -1;       // the effects' gain the last hand-over ended on
    std::vector<float> scratch_;
    std::function<void()> opener_;
    std::atomic<bool> hosted_{false};
};

}  // namespace engine
