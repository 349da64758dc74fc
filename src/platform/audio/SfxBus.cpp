#include "platform/audio/SfxBus.h"

#include "platform/Time.h"
#include "platform/audio/AudioOutput.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
std::atomic<float> g_sfxGain{1.0f};

constexpr float kLimitKnee = 0.9f;
constexpr float kLimitCeiling = 0.999f;  // never quite full scale, however much is summed
constexpr float kDuckUnder = 0.35f;      // the loop's level while an effect sounds
constexpr double kDuckRelease = 0.35;    // seconds back to full after the last effect
constexpr double kLoopFadeIn = 0.6;
constexpr double kLoopFadeOut = 0.25;

// Past the knee the sum bends towards the ceiling and never passes it; below it nothing changes.
inline float Limit(float x) {
    const float a = std::fabs(x);
    if (a <= kLimitKnee) return x;
    const float room = kLimitCeiling - kLimitKnee;
    const float y = kLimitKnee + room * std::tanh((a - kLimitKnee) / room);
    return x < 0 ? -y : y;
}

// Moves `from` towards `to` by at most `step`.
inline float Towards(float from, float to, float step) {
    return from < to ? std::min(to, from + step) : std::max(to, from - step);
}
}  // namespace

SfxBus& SfxBus::Get() {
    static auto* bus = new SfxBus();  // outlives every device thread at exit
    return *bus;
}

void SfxBus::SetGain(float gain) { g_sfxGain.store(std::clamp(gain, 0.0f, 1.0f), std::memory_order_relaxed); }
float SfxBus::Gain() { return g_sfxGain.load(std::memory_order_relaxed); }

uint64_t SfxBus::Ask(std::shared_ptr<const SfxSound> sound, double songSeconds, float gain, float pitch, double delay) {
    if (!sound || sound->frames() <= 0 || sound->frequency <= 0) return 0;
    std::lock_guard lock(mutex_);
    Record r{sound->name, Time::unscaledTime, songSeconds, gain, pitch};
    if (history_.size() < kHistory) history_.push_back(std::move(r));
    else history_[historyNext_] = std::move(r);
    historyNext_ = (historyNext_ + 1) % kHistory;
    if (voices_.size() >= kVoices) voices_.erase(voices_.begin());  // the oldest gives way
    Voice v;
    v.sound = std::move(sound);
    v.songSeconds = songSeconds;
    v.delay = std::max(0.0, delay);
    v.id = nextId_++;
    const uint64_t id = v.id;
    v.gain = std::max(0.0f, gain);
    v.pitch = std::clamp(pitch, 0.125f, 8.0f);
    voices_.push_back(std::move(v));
    return id;
}

bool SfxBus::Cancel(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
    if (it == voices_.end() || it->started) return false;
    voices_.erase(it);
    return true;
}

uint64_t SfxBus::Play(std::shared_ptr<const SfxSound> sound, float gain, float pitch, double delaySeconds) {
    return Ask(std::move(sound), -1, gain, pitch, delaySeconds);
}

uint64_t SfxBus::PlayAtSong(std::shared_ptr<const SfxSound> sound, double songSeconds, float gain, float pitch) {
    return Ask(std::move(sound), std::max(0.0, songSeconds), gain, pitch, 0);
}

void SfxBus::StartLoop(std::shared_ptr<const SfxSound> sound, float gain) {
    if (!sound || sound->frames() <= 0) {
        StopLoop();
        return;
    }
    std::lock_guard lock(mutex_);
    const bool same = loop_.sound == sound && !loopStopping_;
    loopGain_ = std::clamp(gain, 0.0f, 1.0f);
    if (same) return;
    loop_ = Voice{};
    loop_.sound = std::move(sound);
    loop_.started = true;
    loopEnvelope_ = 0;
    loopStopping_ = false;
}

void SfxBus::StopLoop() {
    std::lock_guard lock(mutex_);
    if (loop_.sound) loopStopping_ = true;
}

void SfxBus::SetLoopLevel(float level) {
    std::lock_guard lock(mutex_);
    loopLevel_ = std::clamp(level, 0.0f, 1.0f);
}

bool SfxBus::loopPlaying() const {
    std::lock_guard lock(mutex_);
    return loop_.sound && !loopStopping_;
}

std::string SfxBus::loopName() const {
    std::lock_guard lock(mutex_);
    return loop_.sound && !loopStopping_ ? loop_.sound->name : std::string();
}

bool SfxBus::MixVoice(Voice& v, float* out, size_t offset, size_t frames, int channels, int frequency, float gain) {
    const SfxSound& s = *v.sound;
    const int64_t length = s.frames();
    const double step = double(v.pitch) * double(s.frequency) / double(frequency);
    const bool looping = &v == &loop_;
    for (size_t i = offset; i < frames; ++i) {
        if (v.position >= double(length)) {
            if (!looping) return false;
            v.position = std::fmod(v.position, double(length));
        }
        const int64_t at = int64_t(v.position);
        const float frac = float(v.position - double(at));
        const int64_t next = at + 1 < length ? at + 1 : (looping ? 0 : at);
        float* o = out + i * size_t(channels);
        if (s.channels == 1) {
            const float x = (s.samples[size_t(at)] + (s.samples[size_t(next)] - s.samples[size_t(at)]) * frac) * gain;
            for (int c = 0; c < channels; ++c) o[c] += x;
        } else {
            const size_t a = size_t(at) * size_t(s.channels), b = size_t(next) * size_t(s.channels);
            const float l = (s.samples[a] + (s.samples[b] - s.samples[a]) * frac) * gain;
            const float r = (s.samples[a + 1] + (s.samples[b + 1] - s.samples[a + 1]) * frac) * gain;
            if (channels == 1) o[0] += 0.5f * (l + r);
            else {
                o[0] += l;
                o[1] += r;
                for (int c = 2; c < channels; ++c) o[c] += 0.5f * (l + r);
            }
        }
        v.position += step;
    }
    return looping || v.position < double(length);
}

void SfxBus::Mix(float* out, size_t frames, int channels, int frequency, int64_t songFrame) {
    if (!out || frames == 0 || channels <= 0 || frequency <= 0) return;
    std::lock_guard lock(mutex_);
    const float target = Gain();
    if (lastGain_ < 0) lastGain_ = target;
    const float from = lastGain_;
    lastGain_ = target;
    const bool loopSounds = loop_.sound != nullptr;
    if (voices_.empty() && !loopSounds) return;
    const size_t samples = frames * size_t(channels);
    if (scratch_.size() < samples) scratch_.resize(samples);  // grows to the device's buffer once
    std::fill(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(samples), 0.0f);

    // Effects: each from its own first frame on; those placed on the song wait for their frame.
    bool effectSounded = false;
    const bool silent = from == 0 && target == 0;
    for (size_t k = 0; k < voices_.size();) {
        Voice& v = voices_[k];
        size_t offset = 0;
        if (!v.started) {
            if (v.songSeconds >= 0 && songFrame >= 0) {
                const int64_t at = std::llround(v.songSeconds * frequency) - songFrame;
                if (at >= int64_t(frames)) {
                    ++k;
                    continue;
                }
                offset = at > 0 ? size_t(at) : 0;
            } else if (v.delay > 0) {
                const int64_t at = std::llround(v.delay * frequency);
                if (at >= int64_t(frames)) {
                    v.delay -= double(frames) / frequency;
                    ++k;
                    continue;
                }
                offset = size_t(at);
            }
            v.started = true;
        }
        bool alive;
        if (silent) {  // muted: the voice still runs its course, writing nothing
            const double step = double(v.pitch) * double(v.sound->frequency) / double(frequency);
            v.position += step * double(frames - offset);
            alive = v.position < double(v.sound->frames());
        } else {
            alive = MixVoice(v, scratch_.data(), offset, frames, channels, frequency, v.gain);
            effectSounded = true;
        }
        if (alive) ++k;
        else voices_.erase(voices_.begin() + std::ptrdiff_t(k));
    }
    if (effectSounded && from != 1.0f) {
        for (size_t f = 0; f < frames; ++f) {
            const float g = frames > 1 ? from + (target - from) * float(f) / float(frames - 1) : target;
            for (int c = 0; c < channels; ++c) scratch_[f * size_t(channels) + size_t(c)] *= g;
        }
    } else if (effectSounded && target != 1.0f) {
        for (size_t i = 0; i < samples; ++i) scratch_[i] *= target;
    }

    // The loop: its fade, the owner's level, the music's gain, and ducked while effects sound.
    bool loopAdded = false;
    if (loopSounds) {
        const double seconds = double(frames) / frequency;
        const float envTarget = loopStopping_ ? 0.0f : 1.0f;
        const float envStep = float(seconds / (loopStopping_ ? kLoopFadeOut : kLoopFadeIn));
        const float duckTarget = effectSounded ? kDuckUnder : 1.0f;
        const float duckStep = effectSounded ? 1.0f : float(seconds / kDuckRelease);
        const float envFrom = loopEnvelope_, duckFrom = loopDuck_;
        loopEnvelope_ = Towards(loopEnvelope_, envTarget, envStep);
        loopDuck_ = Towards(loopDuck_, duckTarget, duckStep);
        const float base = loopGain_ * loopLevel_ * AudioOutput::MusicGain();
        if (base > 0 && (envFrom > 0 || loopEnvelope_ > 0)) {
            // Mixed at the buffer's mean level, then bent by the ramp so the seam between buffers holds.
            std::vector<float>& s = scratch_;
            const size_t start = samples;
            if (s.size() < 2 * samples) s.resize(2 * samples);
            std::fill(s.begin() + std::ptrdiff_t(start), s.begin() + std::ptrdiff_t(2 * samples), 0.0f);
            MixVoice(loop_, s.data() + start, 0, frames, channels, frequency, base);
            for (size_t f = 0; f < frames; ++f) {
                const float t = frames > 1 ? float(f) / float(frames - 1) : 1.0f;
                const float g = (envFrom + (loopEnvelope_ - envFrom) * t) * (duckFrom + (loopDuck_ - duckFrom) * t);
                for (int c = 0; c < channels; ++c) s[f * size_t(channels) + size_t(c)] += s[start + f * size_t(channels) + size_t(c)] * g;
            }
            loopAdded = true;
        } else {
            loop_.position = std::fmod(loop_.position + double(frames) * loop_.sound->frequency / frequency,
                                       double(loop_.sound->frames()));
        }
        if (loopStopping_ && loopEnvelope_ <= 0) {
            loop_ = Voice{};
            loopStopping_ = false;
        }
    }
    if (!effectSounded && !loopAdded) return;
    for (size_t i = 0; i < samples; ++i) out[i] = Limit(out[i] + scratch_[i]);
}

void SfxBus::Drive(double unscaledDt) {
    std::function<void()> opener;
    {
        std::lock_guard lock(mutex_);
        if (hosted_.load(std::memory_order_relaxed)) return;
        if (voices_.empty() && !loop_.sound) return;
        opener = opener_;
    }
    if (opener) opener();  // may make a device that hosts the bus from its next hand-over
    std::lock_guard lock(mutex_);
    if (hosted_.load(std::memory_order_relaxed)) return;
    const double dt = std::max(0.0, unscaledDt);
    for (size_t k = 0; k < voices_.size();) {
        Voice& v = voices_[k];
        if (!v.started && v.delay > 0) {
            v.delay -= dt;
            ++k;
            continue;
        }
        v.started = true;
        v.position += dt * double(v.sound->frequency) * double(v.pitch);
        if (v.position < double(v.sound->frames())) ++k;
        else voices_.erase(voices_.begin() + std::ptrdiff_t(k));
    }
    if (loop_.sound && loopStopping_) {
        loop_ = Voice{};
        loopStopping_ = false;
    }
}

void SfxBus::SetHosted(bool hosted) { hosted_.store(hosted, std::memory_order_relaxed); }

void SfxBus::SetOpener(std::function<void()> opener) {
    std::lock_guard lock(mutex_);
    opener_ = std::move(opener);
}

bool SfxBus::hasOpener() const {
    std::lock_guard lock(mutex_);
    return bool(opener_);
}

std::vector<SfxBus::Record> SfxBus::History() const {
    std::lock_guard lock(mutex_);
    if (history_.size() < kHistory) return history_;
    std::vector<Record> ordered(history_.begin() + std::ptrdiff_t(historyNext_), history_.end());
    ordered.insert(ordered.end(), history_.begin(), history_.begin() + std::ptrdiff_t(historyNext_));
    return ordered;
}

size_t SfxBus::activeVoices() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void SfxBus::Reset() {
    std::lock_guard lock(mutex_);
    voices_.clear();
    history_.clear();
    historyNext_ = 0;
    loop_ = Voice{};
    loopGain_ = 0;
    loopLevel_ = 1;
    loopEnvelope_ = 0;
    loopDuck_ = 1;
    loopStopping_ = false;
    lastGain_ = -1;
}

}  // namespace engine
