#include "platform/audio/AudioOutput.h"

#include <algorithm>

namespace engine {

namespace {
// Relaxed access is enough, since no other data is published through this value.
std::atomic<float> g_musicGain{1.0f};
}  // namespace

void AudioOutput::ApplyMusicGain(float* out, size_t samples, size_t channels, float& last, float volume) {
    const float target = g_musicGain.load(std::memory_order_relaxed) * std::clamp(volume, 0.0f, 1.0f);
    if (last < 0) last = target;
    if (last == 1.0f && target == 1.0f) return;
    const size_t frames = channels ? samples / channels : 0;
    for (size_t f = 0; f < frames; ++f) {
        const float g = frames > 1 ? last + (target - last) * float(f) / float(frames - 1) : target;
        for (size_t c = 0; c < channels; ++c) out[f * channels + c] *= g;
    }
    last = target;
}

void AudioOutput::SetMusicGain(float gain) { g_musicGain.store(std::clamp(gain, 0.0f, 1.0f), std::memory_order_relaxed); }
float AudioOutput::MusicGain() { return g_musicGain.load(std::memory_order_relaxed); }

// ---- null output ----

void NullAudioOutput::Play(std::shared_ptr<AudioClip> clip, double startSeconds) {
    clip_ = std::move(clip);
    if (!clip_) {
        Stop();
        return;
    }
    position_ = std::clamp(startSeconds, 0.0, clip_->length());
    playing_ = position_ < clip_->length();
    // Starting a 3 s clip at 5 s clamps to 3, so it counts as ended and reads 0.
    if (!playing_) position_ = 0;
}

void NullAudioOutput::Stop() {
    playing_ = false;
    position_ = 0;
}

void NullAudioOutput::SetTime(double seconds) {
    // With no clip there is no upper bound; only negatives are raised to 0.
    const double end = clip_ ? clip_->length() : seconds;
    position_ = std::clamp(seconds, 0.0, std::max(0.0, end));
    if (playing_ && clip_ && position_ >= clip_->length()) Stop();
}

void NullAudioOutput::Advance(double unscaledDt) {
    if (!playing_ || !clip_) return;
    position_ += std::max(0.0, unscaledDt);
    if (position_ >= clip_->length()) Stop();
}

}  // namespace engine
