#include "platform/audio/AudioSource.h"

#include "platform/Engine.h"
#include "platform/Time.h"
#include "platform/audio/SfxBus.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {
// Allocated once and never freed, so a source destroyed late in program exit still finds the list
// and the factory intact.
AudioSource::BackendFactory& Factory() {
    static auto* f = new AudioSource::BackendFactory();
    return *f;
}
std::vector<AudioSource*>& Sources() {
    static auto* v = new std::vector<AudioSource*>();
    return *v;
}
}  // namespace

void AudioSource::SetBackendFactory(BackendFactory factory) { Factory() = std::move(factory); }

AudioOutput& AudioSource::output() {
    if (!output_) {
        if (Factory()) output_ = Factory()();
        // Reached with no factory set, or when the factory returned null, so callers can rely on a
        // non-null output.
        if (!output_) output_ = std::make_unique<NullAudioOutput>();
    }
    return *output_;
}

AudioSource::~AudioSource() {
    std::erase(Sources(), this);
    if (output_) output_->Stop();
}

void AudioSource::OnEnable() {
    if (!registered_) {
        Sources().push_back(this);
        registered_ = true;
    }
    if (playOnAwake && clip && !isPlaying()) Play();
}

void AudioSource::OnDisable() {
    // A source on a switched-off object falls silent and starts over when played again.
    Stop();
    std::erase(Sources(), this);
    registered_ = false;
}

void AudioSource::Play() {
    if (!clip) {
        Stop();
        return;
    }
    double start = 0;
    if (!isPlaying()) start = heldTime_;  // set before playing, or kept by Pause
    paused_ = false;
    heldTime_ = 0;
    output().SetVolume(volume);
    output().Play(clip, start);
    wantPlaying_ = output().isPlaying();
    frameHeard_ = output().heardTime();
}

void AudioSource::Stop() {
    if (output_) output_->Stop();
    paused_ = false;
    wantPlaying_ = false;
    heldTime_ = 0;
}

void AudioSource::Pause() {
    if (!isPlaying()) return;
    pausedOnDevice_ = output().followsDevice();
    heldTime_ = output().Hold();
    paused_ = true;
    wantPlaying_ = false;
}

void AudioSource::UnPause() {
    if (!paused_) return;
    Play();
}

bool AudioSource::isPlaying() const { return output_ && output_->isPlaying(); }

double AudioSource::timeAsDouble() const { return isPlaying() ? output_->time() : heldTime_; }

float AudioSource::time() const { return static_cast<float>(timeAsDouble()); }

double AudioSource::heardTime() const { return isPlaying() ? output_->heardTime() : heldTime_; }
double AudioSource::outputLatency() const { return output_ ? output_->outputLatency() : 0.0; }
std::string AudioSource::latencySource() const { return output_ ? output_->latencySource() : "none"; }
bool AudioSource::followsDevice() const { return isPlaying() && output_->followsDevice(); }

void AudioSource::SetTime(float seconds) {
    double t = std::max(0.0, double(seconds));
    if (clip) t = std::min(t, clip->length());
    if (isPlaying()) output_->SetTime(t);
    else heldTime_ = t;
}

void AudioSource::Advance(double dt) {
    if (!output_) return;
    output_->SetVolume(volume);
    output_->Advance(dt);
    frameHeard_ = output_->heardTime();
    if (wantPlaying_ && !output_->isPlaying()) {
        wantPlaying_ = false;
        if (loop && clip && clip->length() > 0) {
            output_->Play(clip, 0);
            wantPlaying_ = output_->isPlaying();
        }
    }
}

void AudioSource::AdvanceAll(double unscaledDt) {
    // A source may be switched off while another advances (a loop restart runs no game code, but be safe):
    // step a copy, kept between frames so a frame does no heap work.
    static auto* buffer = new std::vector<AudioSource*>();
    std::vector<AudioSource*> list;
    list.swap(*buffer);
    list.assign(Sources().begin(), Sources().end());
    for (AudioSource* s : list)
        if (std::find(Sources().begin(), Sources().end(), s) != Sources().end()) s->Advance(unscaledDt);
    list.clear();
    // Hands the larger storage back for the next frame.
    if (buffer->capacity() < list.capacity()) list.swap(*buffer);
}

void AddAudioModule() {
    AddEngineModule(
        "audio",
        [] {
            AddEngineSystem(FramePhase::Input, "audio sources", [] {
                AudioSource::AdvanceAll(Time::unscaledDeltaTime);
                SfxBus::Get().Drive(Time::unscaledDeltaTime);
            });
        },
        nullptr);
}

CADENCE_COMPONENT(AudioSource);

}  // namespace engine
