#include "import/BeatTracker.h"

#include "import/BeatGrid.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace songimport {

namespace {
// Each analysis frame's samples are also measured in this many short blocks, to place beats on attacks.
constexpr uint_t kAttackBlocks = 16;
// How strictly the beats keep to the tempo: strict enough to hold it through a few bars of soft
// attacks, loose enough to follow a song that slows down.
constexpr double kTightness = 1000;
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
}  // namespace

struct BeatTracker::Impl {
    int sampleRate = 0;
    uint_t hop = 512, win = 1024;
    aubio_pvoc_t* pvoc = nullptr;
    cvec_t* spectrum = nullptr;
    std::vector<float> previous;  // log magnitudes of the last frame
    aubio_onset_t* onset = nullptr;
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    size_t filled = 0;
    size_t samples = 0;
    SongAnalysis result;
    ~Impl() {
        if (pvoc) del_aubio_pvoc(pvoc);
        if (spectrum) del_cvec(spectrum);
        if (onset) del_aubio_onset(onset);
        if (in) del_fvec(in);
        if (out) del_fvec(out);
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
    m.pvoc = new_aubio_pvoc(m.win, m.hop);
    m.spectrum = new_cvec(m.win);
    m.previous.assign(m.win / 2 + 1, 0.0f);
    m.onset = new_aubio_onset("default", m.win, m.hop, static_cast<uint_t>(sampleRate));
    if (m.onset) aubio_onset_set_minioi_ms(m.onset, 60);
    m.in = new_fvec(m.hop);
    m.out = new_fvec(1);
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
    if (m.pvoc) {
        // Spectral flux of log magnitudes: soft instruments (strings, pads) start their notes as clearly
        // as drums do once loudness is taken on a log scale.
        aubio_pvoc_do(m.pvoc, m.in, m.spectrum);
        double flux = 0, low = 0;
        const uint_t lowBins = std::max<uint_t>(2, static_cast<uint_t>(300.0 * m.win / m.sampleRate));
        for (uint_t k = 0; k < m.spectrum->length; ++k) {
            const float v = std::log1p(1000.0f * m.spectrum->norm[k]);
            const float rise = std::max(0.0f, v - m.previous[k]);
            flux += rise;
            if (k <= lowBins) low += rise;
            m.previous[k] = v;
        }
        m.result.strength.push_back(static_cast<float>(flux));
        m.result.lowStrength.push_back(static_cast<float>(low));
    }
    if (m.onset) {
        aubio_onset_do(m.onset, m.in, m.out);
        if (m.out->data[0] != 0) {
            double t = aubio_onset_get_last_s(m.onset);
            if (t >= 0 && (m.result.onsets.empty() || t > m.result.onsets.back().time))
                m.result.onsets.push_back({t, aubio_onset_get_descriptor(m.onset)});
        }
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
    // Two readings of the tempo: from all onsets, and from all onsets with the bass and kick counted as
    // much again. Where they differ (a melody in dotted rhythm can repeat more clearly than the beat), the
    // one whose beats fall on bass notes wins: the bass marks the beat in most music.
    const double period = EstimateBeatPeriod(r.strength, r.frameSeconds, &r.beatClarity);
    const std::vector<float> mixed = WithBassCounted(r.strength, r.lowStrength);
    std::vector<double> positions = TrackBeats(mixed, period, kTightness);
    const double bassPeriod = EstimateBeatPeriod(mixed, r.frameSeconds);
    if (period > 0 && bassPeriod > 0 && std::fabs(bassPeriod / period - 1) > 0.03) {
        std::vector<double> other = TrackBeats(mixed, bassPeriod, kTightness);
        if (MeanAt(r.lowStrength, other) > MeanAt(r.lowStrength, positions)) positions = std::move(other);
    }
    TrimQuietEnds(mixed, positions);
    // A frame's flux stands for the hop that ends it; the attack blocks say where in it the note began.
    for (double pos : positions) r.beats.push_back(OnAttack(r, (pos + 0.5) * r.frameSeconds, 1.5 * r.frameSeconds));
    r.bpm = TempoOfBeats(r.beats);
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
