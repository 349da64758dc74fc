#include "import/BeatTracker.h"

#include "import/BeatGrid.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace songimport {

namespace {
// Each analysis frame's samples are also measured in this many short blocks, to place beats on attacks.
constexpr uint_t kAttackBlocks = 16;
// An onset stands out by this much of the activation's scale.
constexpr float kOnsetLevel = 0.3f;
// The activation's scale: this quantile (in thousandths) of the curve over four seconds around.
constexpr size_t kScaleQuantile = 995;
// ln(1 + scale * x) of each x (x >= 0), to within a float's rounding: the exponent and a series in
// (m - 1) / (m + 1) for the mantissa m taken to [0.71, 1.41). The C library's log1pf takes a call and
// branches per value and was a fifth of a whole import's time; this loop the compiler vectorises.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("vect-cost-model=cheap")))  // -O2's own model leaves the loop scalar
#endif
void LogOnePlus(const float* x, float scale, float* out, size_t n) {
#if defined(__clang__)
#pragma clang loop vectorize(enable)
#endif
    for (size_t i = 0; i < n; ++i) {
        const float y = 1.0f + scale * x[i];
        uint32_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        // The mantissa from 0.707 to 1.414 (the exponent one up for the upper half of [1, 2)).
        const uint32_t shifted = bits + (0x3f800000u - 0x3f3504f3u);
        const int exponent = static_cast<int>(shifted >> 23) - 127;
        const uint32_t mantissaBits = (shifted & 0x007fffffu) + 0x3f3504f3u;
        float m;
        std::memcpy(&m, &mantissaBits, sizeof m);
        const float f = m - 1.0f, s = f / (2.0f + f), s2 = s * s;
        // 2 atanh(s) = ln((1 + s) / (1 - s)) = ln(m); |s| < 0.172, so the s^11 term is under 1e-9.
        const float series = 2.0f * s * (1.0f + s2 * (1.0f / 3 + s2 * (1.0f / 5 + s2 * (1.0f / 7 + s2 * (1.0f / 9)))));
        out[i] = static_cast<float>(exponent) * 0.693147180559945f + series;
    }
}

// Each curve scaled to the same total, then added.
std::vector<float> WithBassCounted(const std::vector<float>& all, const std::vector<float>& bass) {
    double sa = 0, sb = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        sa += all[i];
        sb += bass[i];
    }
    std::vector<float> out(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        out[i] = static_cast<float>((sa > 0 ? all[i] / sa : 0) + (sb > 0 ? bass[i] / sb : 0));
    return out;
}

// The onset curve as a beat activation in 0..1: less its local mean (what stands out), scaled by what
// stands out most within a few seconds, so a quiet verse counts as much as a loud chorus.
std::vector<float> Activation(const std::vector<float>& curve, double frameSeconds) {
    const size_t n = curve.size();
    std::vector<float> out(n, 0.0f);
    if (n == 0 || frameSeconds <= 0) return out;
    const size_t half = std::max<size_t>(1, static_cast<size_t>(0.1 / frameSeconds));
    std::vector<double> prefix(n + 1, 0);
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + curve[i];
    for (size_t i = 0; i < n; ++i) {
        const size_t a = i > half ? i - half : 0, b = std::min(n, i + half + 1);
        out[i] = static_cast<float>(std::max(0.0, curve[i] - (prefix[b] - prefix[a]) / double(b - a)));
    }
    // The scale: a high quantile of the curve over the surrounding seconds.
    const size_t reach = static_cast<size_t>(2.0 / frameSeconds);
    std::vector<float> scale(n);
    std::vector<float> window;
    for (size_t i = 0; i < n; i += reach / 4 + 1) {
        const size_t a = i > reach ? i - reach : 0, b = std::min(n, i + reach);
        window.assign(out.begin() + std::ptrdiff_t(a), out.begin() + std::ptrdiff_t(b));
        const size_t q = std::min(window.size() - 1, window.size() * kScaleQuantile / 1000);
        std::nth_element(window.begin(), window.begin() + std::ptrdiff_t(q), window.end());
        for (size_t j = i; j < std::min(n, i + reach / 4 + 1); ++j) scale[j] = window[q];
    }
    float loudest = 0;
    for (float v : scale) loudest = std::max(loudest, v);
    for (size_t i = 0; i < n; ++i) {
        const float s = std::max(scale[i], 0.05f * loudest);
        out[i] = s > 0 ? std::min(1.0f, out[i] / s) : 0.0f;
    }
    return out;
}

// Where notes start: the peaks of the onset curve that stand out from what rings around them, at
// least 60 ms apart, each placed on its attack.
std::vector<Onset> PickOnsets(const SongAnalysis& r) {
    std::vector<Onset> onsets;
    const std::vector<float> a = Activation(r.strength, r.frameSeconds);
    const long n = static_cast<long>(a.size());
    for (long i = 0; i < n; ++i) {
        if (a[size_t(i)] < kOnsetLevel) continue;
        bool peak = true;
        for (long j = std::max(0L, i - 2); peak && j <= std::min(n - 1, i + 2); ++j)
            peak = j == i || a[size_t(j)] < a[size_t(i)] || (j > i && a[size_t(j)] == a[size_t(i)]);
        if (!peak) continue;
        const double t = OnAttack(r, (double(i) + 0.5) * r.frameSeconds, 1.5 * r.frameSeconds);
        if (!onsets.empty() && t - onsets.back().time < 0.06) continue;
        onsets.push_back({t, r.strength[size_t(i)]});
    }
    return onsets;
}

// Where the beat's tempo settles on a new value: the tempo of each beat (the median of the spacings
// around it), written down when it differs from the last written by more than 3 %.
std::vector<std::pair<double, double>> TempoCurve(const std::vector<double>& beats) {
    std::vector<std::pair<double, double>> curve;
    if (beats.size() < 4) return curve;
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    for (size_t i = 0; i < gaps.size(); ++i) {
        const size_t a = i >= 2 ? i - 2 : 0, b = std::min(gaps.size(), i + 3);
        std::vector<double> around(gaps.begin() + std::ptrdiff_t(a), gaps.begin() + std::ptrdiff_t(b));
        std::nth_element(around.begin(), around.begin() + std::ptrdiff_t(around.size() / 2), around.end());
        const double bpm = 60.0 / around[around.size() / 2];
        if (curve.empty() || std::fabs(bpm / curve.back().second - 1) > 0.03) curve.emplace_back(beats[i], bpm);
    }
    return curve;
}

// How clearly the onsets repeat at a beat, the tempo free to change: the median over stretches of
// twelve seconds of how much each repeats at its own beat period.
double LocalClarity(const std::vector<float>& strength, double frameSeconds) {
    const size_t window = static_cast<size_t>(12.0 / frameSeconds), step = window / 2;
    if (strength.size() <= window) {
        double c = 0;
        EstimateBeatPeriod(strength, frameSeconds, &c);
        return c;
    }
    std::vector<double> clarity;
    for (size_t a = 0; a + window <= strength.size(); a += step) {
        const std::vector<float> part(strength.begin() + std::ptrdiff_t(a), strength.begin() + std::ptrdiff_t(a + window));
        double c = 0;
        EstimateBeatPeriod(part, frameSeconds, &c);
        clarity.push_back(c);
    }
    std::nth_element(clarity.begin(), clarity.begin() + std::ptrdiff_t(clarity.size() / 2), clarity.end());
    return clarity[clarity.size() / 2];
}

// How clearly the song has a beat: the whole song's periodicity, or (for a song whose onsets stand out
// from what rings between them) the stretches' own, which a tempo that changes does not blur. A drone
// or a pad, whose onset curve hardly varies, is judged on the whole song alone: a steady tone beats
// against the analysis hop and repeats over a few seconds as clearly as any drum.
double Clarity(const std::vector<float>& strength, double frameSeconds) {
    double whole = 0;
    EstimateBeatPeriod(strength, frameSeconds, &whole);
    if (strength.empty()) return whole;
    std::vector<float> sorted = strength;
    const size_t mid = sorted.size() / 2, top = sorted.size() * 99 / 100;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(mid), sorted.end());
    const float median = sorted[mid];
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(top), sorted.end());
    if (sorted[top] <= 2 * median) return whole;
    return std::max(whole, LocalClarity(strength, frameSeconds));
}

// The mean of a curve at beat positions (its largest value within two frames of each).
double MeanAt(const std::vector<float>& curve, const std::vector<double>& positions) {
    if (positions.empty()) return 0;
    double sum = 0;
    for (double p : positions) {
        const long c = std::lround(p);
        float best = 0;
        for (long i = c - 2; i <= c + 2; ++i)
            if (i >= 0 && i < static_cast<long>(curve.size())) best = std::max(best, curve[size_t(i)]);
        sum += best;
    }
    return sum / double(positions.size());
}
// The tempos people tap, in beats per minute: a reading inside is as good as any other, one outside
// loses weight with its distance in octaves, so the other metrical level wins on equal evidence.
constexpr double kTapLow = 70, kTapHigh = 160, kTapOctaves = 0.2;
// The evidence another metrical level needs over the path's own to replace it (its beats are a subset
// or a superset of the path's, so their mean strength differs even in a song that is plainly at the
// path's tempo), and the off-beat's bass drum over the path's.
constexpr double kLevelMargin = 1.3, kOffBeatMargin = 1.15;
// How strictly beats held to one tempo keep to it: strict enough to hold it through a few bars of soft
// attacks, loose enough to follow a song that slows down a little.
constexpr double kSteadyTightness = 1000;
// Beats held to one tempo win over the free path unless it hears more than this share more of the
// song; they also win when the onsets and chord changes on them are this much stronger
// than on the free path's (in dense music the free path can slide to a faster level that accounts for
// more notes, each weaker).
constexpr double kSteadyShare = 0.97, kSteadyStronger = 1.1;
double TapWeight(double bpm) {
    double outside = 0;
    if (bpm > kTapHigh) outside = std::log2(bpm / kTapHigh);
    if (bpm < kTapLow) outside = std::log2(kTapLow / bpm);
    outside /= kTapOctaves;
    return std::exp(-0.5 * outside * outside);
}
double MedianBpm(const std::vector<double>& positions, double frameSeconds) {
    std::vector<double> gaps;
    for (size_t i = 1; i < positions.size(); ++i) gaps.push_back(positions[i] - positions[i - 1]);
    if (gaps.empty()) return 0;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    return 60.0 / (gaps[gaps.size() / 2] * frameSeconds);
}

// How much the harmony changes at frame positions: one minus the cosine between the pitch-class sums of
// the `reach` frames before and the `reach` frames from each position.
class HarmonyChange {
public:
    explicit HarmonyChange(const std::vector<float>& chroma) : frames_(chroma.size() / 12), prefix_((frames_ + 1) * 12, 0.0) {
        for (size_t t = 0; t < frames_; ++t)
            for (size_t c = 0; c < 12; ++c) prefix_[(t + 1) * 12 + c] = prefix_[t * 12 + c] + chroma[t * 12 + c];
    }
    double At(double position, double reach) const {
        const long p = std::lround(position), r = std::max(1L, std::lround(reach));
        if (p - r < 0 || p + r > static_cast<long>(frames_)) return 0;
        double dot = 0, na = 0, nb = 0;
        for (size_t c = 0; c < 12; ++c) {
            const double a = prefix_[size_t(p) * 12 + c] - prefix_[size_t(p - r) * 12 + c];
            const double b = prefix_[size_t(p + r) * 12 + c] - prefix_[size_t(p) * 12 + c];
            dot += a * b;
            na += a * a;
            nb += b * b;
        }
        return na > 0 && nb > 0 ? 1 - dot / std::sqrt(na * nb) : 0;
    }
    double MeanAt(const std::vector<double>& beats, double reach) const {
        if (beats.empty()) return 0;
        double sum = 0;
        for (double b : beats) sum += At(b, reach);
        return sum / double(beats.size());
    }

private:
    size_t frames_;
    std::vector<double> prefix_;
};

// What the analysis hears at beat positions: onsets (bass and kick counted again), the harmony changing
// on them, and where the strong onsets of the song lie.
struct Hearing {
    const std::vector<float>& activation;
    const std::vector<float>& low;
    const std::vector<float>& kick;
    const HarmonyChange& harmony;
    double frameSeconds;
    std::vector<std::pair<long, float>> peaks;  // frames where the activation peaks above a third, and how high

    Hearing(const std::vector<float>& a, const std::vector<float>& l, const std::vector<float>& k, const HarmonyChange& h, double fs)
        : activation(a), low(l), kick(k), harmony(h), frameSeconds(fs) {
        for (size_t i = 1; i + 1 < a.size(); ++i)
            if (a[i] >= 0.33f && a[i] >= a[i - 1] && a[i] > a[i + 1]) peaks.emplace_back(long(i), a[i]);
    }
    // The onsets on the beats, their mean.
    double Onsets(const std::vector<double>& beats) const { return MeanAt(activation, beats) + MeanAt(low, beats); }
    // The harmony changing on the beats, their mean; a chord that changes marks a beat (and most often
    // the bar) as clearly as the loudest onsets.
    double Harmony(const std::vector<double>& beats) const {
        const double bpm = MedianBpm(beats, frameSeconds);
        return bpm > 0 ? 2.0 * harmony.MeanAt(beats, 60.0 / bpm / frameSeconds / 2) : 0;
    }
    // How plainly the harmony changes at a bar of two, three or four of these beats: the mean change
    // (over one beat before and after) at every m-th beat on the best phase, over the mean at all beats.
    double Bar(const std::vector<double>& beats) const {
        const double bpm = MedianBpm(beats, frameSeconds);
        if (bpm <= 0 || beats.size() < 8) return 1;
        const double reach = 60.0 / bpm / frameSeconds;
        std::vector<double> c;
        double mean = 0;
        for (double b : beats) {
            c.push_back(harmony.At(b, reach));
            mean += c.back();
        }
        mean /= double(c.size());
        if (mean <= 0) return 1;
        double best = 0;
        for (size_t m = 2; m <= 4; ++m)
            for (size_t p = 0; p < m; ++p) {
                double sum = 0;
                size_t n = 0;
                for (size_t i = p; i < c.size(); i += m, ++n) sum += c[i];
                best = std::max(best, sum / double(n) / mean);
            }
        return best;
    }
    // The share of the song's strong onsets (by height) that lie on a beat or halfway between two.
    double Covered(const std::vector<double>& beats) const {
        if (peaks.empty() || beats.size() < 2) return 0;
        double all = 0, near = 0;
        for (const auto& [frame, height] : peaks) {
            all += height;
            auto it = std::lower_bound(beats.begin(), beats.end(), double(frame));
            bool on = false;
            for (auto k = it == beats.begin() ? it : it - 1; !on && k != beats.end() && k <= it; ++k) {
                on = std::fabs(*k - double(frame)) <= 3;
                if (!on && k + 1 != beats.end()) on = std::fabs((*k + *(k + 1)) / 2 - double(frame)) <= 3;
            }
            near += on ? height : 0;
        }
        return near / all;
    }
    // All of it, for beats of any tempo: what is on them, how much of the song they account for, and
    // how near their tempo is to one people tap.
    double Overall(const std::vector<double>& beats) const {
        return (Onsets(beats) + Harmony(beats)) * Covered(beats) * TapWeight(MedianBpm(beats, frameSeconds));
    }
};

// The path follows the strongest pulse, which may be the half beat, the bar or the off-beat. The level
// first: the path, its beats doubled or every other one, by the onsets on them, how plainly the chords
// change at a bar of those beats (a song's chords change with its bars, every two to four beats: at
// the half beat a bar would be eight) and the tempo people tap (another level needs clearly more);
// then the phase: the beats or those halfway between (for every other beat: either half), by the bass
// drum on them (the bass notes and the hats of a dance song or a funk groove fall as often between the
// beats, the kick on them).
std::vector<double> ChooseLevel(const std::vector<double>& path, const Hearing& h) {
    if (path.size() < 8) return path;
    std::vector<double> off, doubled, even, odd;
    for (size_t i = 0; i + 1 < path.size(); ++i) off.push_back((path[i] + path[i + 1]) / 2);
    for (size_t i = 0; i < path.size(); ++i) {
        doubled.push_back(path[i]);
        if (i + 1 < path.size()) doubled.push_back(off[i]);
        (i % 2 ? odd : even).push_back(path[i]);
    }
    const double bpm = MedianBpm(path, h.frameSeconds);
    auto level = [&](const std::vector<double>& b) { return h.Onsets(b) * std::sqrt(h.Bar(b)); };
    const double asIs = level(path) * TapWeight(bpm);
    const double twice = level(doubled) * TapWeight(2 * bpm) / kLevelMargin;
    const double half = std::max(level(even), level(odd)) * TapWeight(bpm / 2) / kLevelMargin;
    if (half > asIs && half > twice) return MeanAt(h.kick, even) >= MeanAt(h.kick, odd) ? even : odd;
    if (twice > asIs) return doubled;
    return MeanAt(h.kick, off) > kOffBeatMargin * MeanAt(h.kick, path) ? off : path;
}

// `beats` brought to the metrical level of `other` when they are twice or half as fast, so the two are
// weighed beat for beat (every other beat of a song hears more than all of them, at any level): every
// other beat (the half with the stronger bass drum), or a beat added halfway between each two.
std::vector<double> AtLevelOf(const std::vector<double>& beats, const std::vector<double>& other, const Hearing& h) {
    const double a = MedianBpm(beats, h.frameSeconds), b = MedianBpm(other, h.frameSeconds);
    if (a <= 0 || b <= 0 || beats.size() < 8) return beats;
    const double ratio = a / b;
    std::vector<double> even, odd;
    if (ratio > 1.8 && ratio < 2.2) {
        for (size_t i = 0; i < beats.size(); ++i) (i % 2 ? odd : even).push_back(beats[i]);
        return MeanAt(h.kick, even) >= MeanAt(h.kick, odd) ? even : odd;
    }
    if (ratio > 1 / 2.2 && ratio < 1 / 1.8) {
        for (size_t i = 0; i < beats.size(); ++i) {
            even.push_back(beats[i]);
            if (i + 1 < beats.size()) even.push_back((beats[i] + beats[i + 1]) / 2);
        }
        return even;
    }
    return beats;
}

// The tracker keeps beating through the silence before a song starts and after its last note rings
// out; beats there that hear almost nothing are dropped.
void TrimQuietEnds(const std::vector<float>& curve, std::vector<double>& positions) {
    if (positions.size() < 8) return;
    std::vector<double> at;
    for (double p : positions) at.push_back(MeanAt(curve, {p}));
    std::vector<double> sorted = at;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double floor = 0.2 * sorted[sorted.size() / 2];
    size_t first = 0, last = positions.size();
    while (first < last && at[first] < floor) ++first;
    while (last > first && at[last - 1] < floor) --last;
    positions = std::vector<double>(positions.begin() + static_cast<std::ptrdiff_t>(first),
                                    positions.begin() + static_cast<std::ptrdiff_t>(last));
}

// Beats in the silence after the last note (or before the first) go too. The onset curve cannot tell
// them: on its log scale the faint noise of a silent stretch rises and falls as much as a quiet note,
// so the song's level decides: a beat where the sound stays 40 dB below the song's loud passages.
void TrimSilentEnds(const std::vector<float>& loudness, std::vector<double>& positions) {
    if (positions.size() < 8 || loudness.empty()) return;
    std::vector<float> sorted = loudness;
    const size_t k = sorted.size() * 9 / 10;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(k), sorted.end());
    const double floor = 0.01 * sorted[k];
    auto silent = [&](double p) { return MeanAt(loudness, {p}) < floor; };
    size_t first = 0, last = positions.size();
    while (first < last && silent(positions[first])) ++first;
    while (last > first && silent(positions[last - 1])) --last;
    positions = std::vector<double>(positions.begin() + std::ptrdiff_t(first), positions.begin() + std::ptrdiff_t(last));
}
}  // namespace

struct BeatTracker::Impl {
    int sampleRate = 0;
    uint_t hop = 512, win = 1024;
    // The magnitude spectrum of each hop's window: its own FFT rather than a phase vocoder, whose phases
    // (an arctangent for every bin) nothing here reads.
    aubio_fft_t* fft = nullptr;
    fvec_t* window = nullptr;    // the last `win` samples
    fvec_t* weights = nullptr;   // the Hann window
    fvec_t* weighted = nullptr;
    fvec_t* complexSpectrum = nullptr;
    cvec_t* spectrum = nullptr;
    std::vector<float> logMagnitude;  // of this frame
    std::vector<float> previous;  // log magnitudes of the last frame
    std::vector<float> previousNorm;  // and the magnitudes themselves
    std::vector<int> pitchClass;  // of each spectrum bin that chroma counts, -1 for the others
    std::vector<float> chroma;    // 12 a frame: how much of each pitch class sounds
    // The rise of magnitude (not of its log) below 100 Hz: a bass drum's thump. On a log scale any note
    // that starts, a bass note or a hat, rises there as far as the drum does.
    std::vector<float> kick;
    fvec_t* in = nullptr;
    size_t filled = 0;
    size_t samples = 0;
    SongAnalysis result;
    ~Impl() {
        if (fft) del_aubio_fft(fft);
        for (fvec_t* v : {window, weights, weighted, complexSpectrum})
            if (v) del_fvec(v);
        if (spectrum) del_cvec(spectrum);
        if (in) del_fvec(in);
    }
};

BeatTracker::BeatTracker(int sampleRate) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.sampleRate = sampleRate;
    // About 12 ms steps over 23 ms windows, whatever the rate: fine enough to place a beat well inside the
    // timing a player notices.
    m.hop = 64;
    while (m.hop * 2 <= static_cast<uint_t>(sampleRate) / 80) m.hop *= 2;
    m.win = m.hop * 2;
    m.fft = new_aubio_fft(m.win);
    m.window = new_fvec(m.win);
    m.weights = new_aubio_window(const_cast<char_t*>("hanningz"), m.win);
    m.weighted = new_fvec(m.win);
    m.complexSpectrum = new_fvec(m.win);
    m.spectrum = new_cvec(m.win);
    m.logMagnitude.assign(m.win / 2 + 1, 0.0f);
    m.previous.assign(m.win / 2 + 1, 0.0f);
    m.previousNorm.assign(m.win / 2 + 1, 0.0f);
    // Pitch classes from 200 Hz to 4 kHz: below, the bins are wider than a semitone apart.
    m.pitchClass.assign(m.win / 2 + 1, -1);
    for (uint_t k = 1; k <= m.win / 2; ++k) {
        const double f = double(k) * sampleRate / m.win;
        if (f >= 200 && f <= 4000) m.pitchClass[k] = static_cast<int>(std::lround(12 * std::log2(f / 440.0)) % 12 + 12) % 12;
    }
    m.in = new_fvec(m.hop);
    m.result.frameSeconds = double(m.hop) / sampleRate;
    m.result.attackSeconds = m.result.frameSeconds / kAttackBlocks;
}

BeatTracker::~BeatTracker() = default;

void BeatTracker::Feed(const float* mono, size_t count) {
    Impl& m = *impl_;
    m.samples += count;
    while (count > 0) {
        size_t take = std::min<size_t>(count, m.hop - m.filled);
        for (size_t i = 0; i < take; ++i) m.in->data[m.filled + i] = mono[i];
        m.filled += take;
        mono += take;
        count -= take;
        if (m.filled == m.hop) Step();
    }
}

void BeatTracker::Step() {
    Impl& m = *impl_;
    double sum = 0;
    for (uint_t i = 0; i < m.hop; ++i) sum += double(m.in->data[i]) * m.in->data[i];
    m.result.loudness.push_back(static_cast<float>(std::sqrt(sum / m.hop)));
    for (uint_t b = 0; b < kAttackBlocks; ++b) {
        const uint_t size = m.hop / kAttackBlocks;
        double e = 0;
        for (uint_t i = b * size; i < (b + 1) * size; ++i) e += double(m.in->data[i]) * m.in->data[i];
        m.result.attack.push_back(static_cast<float>(e));
    }
    if (m.fft && m.weights) {
        // Spectral flux of log magnitudes: soft instruments (strings, pads) start their notes as clearly
        // as drums do once loudness is taken on a log scale.
        std::copy(m.window->data + m.hop, m.window->data + m.win, m.window->data);
        std::copy(m.in->data, m.in->data + m.hop, m.window->data + (m.win - m.hop));
        fvec_weighted_copy(m.window, m.weights, m.weighted);
        aubio_fft_do_complex(m.fft, m.weighted, m.complexSpectrum);
        aubio_fft_get_norm(m.complexSpectrum, m.spectrum);
        double flux = 0, low = 0, kick = 0;
        const uint_t lowBins = std::max<uint_t>(2, static_cast<uint_t>(300.0 * m.win / m.sampleRate));
        const uint_t kickBins = std::max<uint_t>(1, static_cast<uint_t>(100.0 * m.win / m.sampleRate));
        const uint_t bins = m.spectrum->length;
        LogOnePlus(m.spectrum->norm, 1000.0f, m.logMagnitude.data(), bins);
        for (uint_t k = 0; k < bins; ++k) {
            const float v = m.logMagnitude[k];
            const float rise = std::max(0.0f, v - m.previous[k]);
            flux += rise;
            if (k <= lowBins) low += rise;
            if (k <= kickBins) kick += std::max(0.0f, m.spectrum->norm[k] - m.previousNorm[k]);
            m.previous[k] = v;
            m.previousNorm[k] = m.spectrum->norm[k];
        }
        float pcs[12] = {};
        for (uint_t k = 0; k < m.spectrum->length; ++k)
            if (m.pitchClass[k] >= 0) pcs[m.pitchClass[k]] += m.spectrum->norm[k];
        m.chroma.insert(m.chroma.end(), pcs, pcs + 12);
        m.result.strength.push_back(static_cast<float>(flux));
        m.result.lowStrength.push_back(static_cast<float>(low));
        m.kick.push_back(static_cast<float>(kick));
    }
    m.filled = 0;
}

SongAnalysis BeatTracker::Finish() {
    Impl& m = *impl_;
    if (m.filled > 0) {
        for (size_t i = m.filled; i < m.hop; ++i) m.in->data[i] = 0;
        Step();
    }
    SongAnalysis& r = m.result;
    r.seconds = double(m.samples) / m.sampleRate;
    r.beatClarity = Clarity(r.strength, r.frameSeconds);
    r.onsets = PickOnsets(r);
    // The whole song's period, from the periodicity of its onsets (bar included).
    const double period = EstimateBeatPeriod(r.strength, r.frameSeconds);
    // The bass and kick counted as much again as everything else: the bass marks the beat in most music.
    const std::vector<float> mixed = WithBassCounted(r.strength, r.lowStrength);
    const std::vector<float> activation = Activation(mixed, r.frameSeconds);
    const TempoPath path = TrackTempoPath(activation, r.frameSeconds);
    const std::vector<float> lowActivation = Activation(r.lowStrength, r.frameSeconds);
    const HarmonyChange harmony(m.chroma);
    const std::vector<float> kickActivation = Activation(m.kick, r.frameSeconds);
    const Hearing hearing(activation, lowActivation, kickActivation, harmony, r.frameSeconds);
    std::vector<double> positions = ChooseLevel(path.beats, hearing);
    // The same song held to one tempo (the onsets' strongest periodicity, bar included): a song that
    // keeps its tempo throughout is often read better so, where a path free to change tempo can slide to
    // a level that fits a few bars at a time. Whichever hears more of the song wins.
    if (period > 0) {
        // Two readings of that tempo: from all onsets, and with the bass and kick counted again. Where they
        // differ (a melody in dotted rhythm can repeat more clearly than the beat), the one whose beats
        // fall on bass notes wins.
        std::vector<double> held = TrackBeats(mixed, period, kSteadyTightness);
        const double bassPeriod = EstimateBeatPeriod(mixed, r.frameSeconds);
        if (bassPeriod > 0 && std::fabs(bassPeriod / period - 1) > 0.03) {
            std::vector<double> other = TrackBeats(mixed, bassPeriod, kSteadyTightness);
            if (MeanAt(r.lowStrength, other) > MeanAt(r.lowStrength, held)) held = std::move(other);
        }
        std::vector<double> steady = ChooseLevel(held, hearing);
        // At the free path's level: its level was chosen above, by the same evidence.
        steady = AtLevelOf(steady, positions, hearing);
        auto on = [&](const std::vector<double>& b) { return hearing.Onsets(b) + hearing.Harmony(b); };
        if (hearing.Overall(steady) >= kSteadyShare * hearing.Overall(positions) ||
            on(steady) >= kSteadyStronger * on(positions))
            positions = std::move(steady);
    }
    TrimQuietEnds(mixed, positions);
    TrimSilentEnds(r.loudness, positions);
    // A frame's flux stands for the hop that ends it; the attack blocks say where in it the note began.
    for (double pos : positions) r.beats.push_back(OnAttack(r, (pos + 0.5) * r.frameSeconds, 2.5 * r.frameSeconds));
    r.bpm = TempoOfBeats(r.beats);
    r.tempo = TempoCurve(r.beats);
    return std::move(r);
}

double OnAttack(const SongAnalysis& a, double t, double reach) {
    if (a.attackSeconds <= 0 || a.attack.empty()) return t;
    const long n = static_cast<long>(a.attack.size());
    const long lo = std::max(1L, std::lround((t - reach) / a.attackSeconds)),
               hi = std::min(n - 1, std::lround((t + reach) / a.attackSeconds));
    if (lo >= hi) return t;
    float top = 0;
    for (long i = lo - 1; i <= hi; ++i) top = std::max(top, a.attack[size_t(i)]);
    if (top <= 0) return t;
    // Rises are measured against a floor far below the loudest block, so silence before a click does
    // not make any speck of noise look like an infinite rise.
    const double floor = 1e-3 * top;
    long best = -1;
    double bestRise = 0;
    for (long i = lo; i <= hi; ++i) {
        const double rise = std::log((a.attack[size_t(i)] + floor) / (a.attack[size_t(i - 1)] + floor));
        if (rise > bestRise) {
            bestRise = rise;
            best = i;
        }
    }
    // A rise of less than 6 dB is no attack; the beat stays where the frames put it.
    if (best < 0 || bestRise < std::log(4.0)) return t;
    // A soft attack rises over several blocks: the note starts where the rise first gets under way.
    for (long i = lo; i < best; ++i)
        if (std::log((a.attack[size_t(i)] + floor) / (a.attack[size_t(i - 1)] + floor)) >= 0.5 * bestRise) {
            best = i;
            break;
        }
    // The note began within the block before the one that rose most, nearer its end.
    return (double(best) - 0.25) * a.attackSeconds;
}

}  // namespace songimport
