#pragma once
// A component that plays one clip through an AudioOutput. Headless runs use the null output, whose
// position follows the unscaled frame time; the desktop front-end picks SDL with SetBackendFactory.
// Every source's output is advanced once per frame at the start of the frame (FramePhase::Input), by
// Time::unscaledDeltaTime: the song never follows the time scale.
#include "platform/GameObject.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioOutput.h"

#include <functional>
#include <memory>

namespace engine {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;  // set by code (songs are downloaded), not by content
    bool loop = false;
    float volume = 1;  // 0..1, on top of the music setting; handed to the output every frame
    bool playOnAwake = false;

    static void DeclareFields(FieldList<AudioSource>& f) {
        f("loop", &AudioSource::loop)("volume", &AudioSource::volume)("playOnAwake", &AudioSource::playOnAwake);
        f.Method("Play", &AudioSource::Play).Method("Stop", &AudioSource::Stop).Method("Pause", &AudioSource::Pause);
    }

    ~AudioSource() override;

    // Starts the clip at the position set by SetTime (or kept by Pause), else at 0. Playing again while
    // it plays starts over from 0. No clip: nothing plays.
    void Play();
    // Stops and rewinds to 0.
    void Stop();
    // Stops and keeps the position; Play or UnPause resumes from it.
    void Pause();
    void UnPause();
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Paused while the song played on a sound device: the kept position is where the listener stopped
    // hearing it, and a resume goes on from there.
    bool resumesWhereHeard() const { return paused_ && pausedOnDevice_; }
    // Position in seconds (while playing, paused, or as set before playing).
    float time() const;
    double timeAsDouble() const;
    void SetTime(float seconds);
    // Where the listener is in the song (time() less what the output still holds); time() while not playing.
    double heardTime() const;
    // heardTime() as it was when this frame began (taken as the sources advance), so everything a frame
    // reports stands against one reading of the device.
    double heardTimeAtFrameStart() const { return isPlaying() ? frameHeard_ : heldTime_; }
    // The output's latency in seconds (0 on the null output).
    double outputLatency() const;
    // Where the output takes its latency from (AudioOutput::latencySource).
    std::string latencySource() const;
    // True while the song plays on a sound device whose clock the game follows (never headless).
    bool followsDevice() const;

    void OnEnable() override;
    void OnDisable() override;

    using BackendFactory = std::function<std::unique_ptr<AudioOutput>()>;
    // How sources make their output; null restores the null output. Sources made earlier keep theirs.
    static void SetBackendFactory(BackendFactory factory);
    // Advances every source by one frame (the frame loop calls it; tests may too).
    static void AdvanceAll(double unscaledDt);

    AudioOutput& output();

private:
    void Advance(double dt);
    std::unique_ptr<AudioOutput> output_;
    double heldTime_ = 0;  // position while not playing
    double frameHeard_ = 0;
    bool paused_ = false;
    bool pausedOnDevice_ = false;
    bool wantPlaying_ = false;  // we started it and did not stop it (to notice the clip ending, for loop)
    bool registered_ = false;
};

// Adds the sources' playback positions to the engine (the input phase).
void AddAudioModule();
}  // namespace engine
