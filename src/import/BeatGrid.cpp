#include "import/BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace songimport {

namespace {
// The curve less its local mean, negative parts cut: what stands out as a note start.
std::vector<double> Normalised(const std::vector<float>& s, size_t halfWindow) {
    const size_t n = s.size();
    std::vector<double> prefix(n + 1, 0);
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + s[i];
    std::vector<double> out(n, 0);
    double sumSq = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t a = i > halfWindow ? i - halfWindow : 0, b = std::min(n, i + halfWindow + 1);
        const double mean = (prefix[b] - prefix[a]) / double(b - a);
        out[i] = std::max(0.0, double(s[i]) - mean);
        sumSq += out[i] * out[i];
    }
    const double rms = std::sqrt(sumSq / std::max<size_t>(n, 1));
    if (rms > 0)
        for (double& v : out) v /= rms;
    return out;
}
}  // namespace

double EstimateBeatPeriod(const std::vector<float>& strength, double frameSeconds, double* clarity) {
    if (clarity) *clarity = 0;
    if (strength.size() < 64 || frameSeconds <= 0) return 0;
    const std::vector<double> sharp = Normalised(strength, static_cast<size_t>(0.25 / frameSeconds));
    // Onsets are a frame wide; a period that is no whole number of frames would match only half of them
    // at either neighbouring lag. Spread over a few frames, they match at both.
    std::vector<double> o(sharp.size(), 0);
    static constexpr double kKernel[] = {1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0};
    for (size_t i = 0; i < sharp.size(); ++i)
        for (int k = -2; k <= 2; ++k) {
            const long j = static_cast<long>(i) + k;
            if (j >= 0 && j < static_cast<long>(sharp.size())) o[i] += kKernel[k + 2] * sharp[size_t(j)];
        }
    const int minLag = std::max(2, static_cast<int>(std::floor(60.0 / 220 / frameSeconds)));
    const int maxLag = static_cast<int>(std::ceil(60.0 / 40 / frameSeconds));
    const int n = static_cast<int>(o.size());
    if (maxLag * 4 >= n) return 0;
    auto correlation = [&](int lag) {
        double sum = 0;
        for (int i = lag; i < n; ++i) sum += o[size_t(i)] * o[size_t(i - lag)];
        return sum / (n - lag);
    };
    std::vector<double> acf(static_cast<size_t>(maxLag * 3 + 2), 0);
    for (int lag = 1; lag <= maxLag * 3 + 1 && lag < n; ++lag) acf[size_t(lag)] = correlation(lag);
    // A beat period also repeats at the bar, two or three beats later; adding half of the stronger of
    // those favours the period whose bar is strong as well, which the beat has and an off-beat pattern
    // does not.
    auto score = [&](int lag) {
        const double seconds = lag * frameSeconds;
        const double octaves = std::log2(seconds / 0.5);
        const double weight = std::exp(-0.5 * octaves * octaves / (1.0 * 1.0));
        return weight * (acf[size_t(lag)] + 0.5 * std::max(acf[size_t(2 * lag)], acf[size_t(3 * lag)]));
    };
    int best = 0;
    double bestScore = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        const double s = score(lag);
        if (s > bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    if (best == 0) return 0;
    // The curve is scaled to a mean square of 1, so this is how much of it repeats at the period or at a
    // bar of two, three or four periods. The bar counts because a song's loudest accents (kick, bass note
    // and a new chord together over a soft arpeggio) dominate the mean square and may repeat only every
    // two or four beats; in a slow song that is slower than any beat period taken here, and the period
    // alone then shows almost nothing repeating, however plain the pulse. Noise or a drone repeats at
    // neither.
    if (clarity) {
        *clarity = acf[size_t(best)];
        for (int m = 2; m <= 4; ++m) *clarity = std::max(*clarity, m <= 3 ? acf[size_t(m * best)] : correlation(m * best));
    }
    // Between frames: the top of the parabola through the peak and its neighbours.
    const double a = acf[size_t(best - 1)], b = acf[size_t(best)], c = acf[size_t(best + 1)];
    const double denom = a - 2 * b + c;
    double shift = denom < 0 ? 0.5 * (a - c) / denom : 0;
    shift = std::clamp(shift, -0.5, 0.5);
    return best + shift;
}

std::vector<double> TrackBeats(const std::vector<float>& strength, double periodFrames, double tightness) {
    std::vector<double> beats;
    const int n = static_cast<int>(strength.size());
    if (periodFrames < 2 || n < 2 * periodFrames) return beats;
    const std::vector<double> o = Normalised(strength, static_cast<size_t>(periodFrames));
    std::vector<double> score(size_t(n), 0);
    std::vector<int> back(size_t(n), -1);
    const int lo = static_cast<int>(std::round(periodFrames / 2)), hi = static_cast<int>(std::round(periodFrames * 2));
    // The penalty for each step length, computed once.
    std::vector<double> penalty(size_t(hi + 1), 0);
    for (int d = lo; d <= hi; ++d) {
        const double l = std::log(d / periodFrames);
        penalty[size_t(d)] = tightness * l * l;
    }
    for (int t = 0; t < n; ++t) {
        double best = 0;
        int from = -1;
        for (int d = lo; d <= hi && t - d >= 0; ++d) {
            const double s = score[size_t(t - d)] - penalty[size_t(d)];
            if (from < 0 || s > best) {
                best = s;
                from = t - d;
            }
        }
        // A path may also start here: the start of the song owes nothing to what came before.
        if (from >= 0 && best > 0) {
            score[size_t(t)] = o[size_t(t)] + best;
            back[size_t(t)] = from;
        } else {
            score[size_t(t)] = o[size_t(t)];
        }
    }
    // The path ends at the best score within the last period.
    int end = n - 1;
    for (int t = std::max(0, n - static_cast<int>(periodFrames)); t < n; ++t)
        if (score[size_t(t)] > score[size_t(end)]) end = t;
    std::vector<int> path;
    for (int t = end; t >= 0; t = back[size_t(t)]) path.push_back(t);
    std::reverse(path.begin(), path.end());
    // Each beat placed between frames, at the top of the curve's peak it sits on.
    beats.reserve(path.size());
    for (int t : path) {
        double pos = t;
        if (t > 0 && t + 1 < n) {
            const double a = strength[size_t(t - 1)], b = strength[size_t(t)], c = strength[size_t(t + 1)];
            const double denom = a - 2 * b + c;
            if (denom < 0 && b >= a && b >= c) pos += std::clamp(0.5 * (a - c) / denom, -0.5, 0.5);
        }
        beats.push_back(pos);
    }
    return beats;
}

TempoPath TrackTempoPath(const std::vector<float>& activation, double frameSeconds, const TempoPathOptions& o) {
    TempoPath out;
    const int n = static_cast<int>(activation.size());
    if (frameSeconds <= 0 || n < 8) return out;
    // Every whole period between the slowest and fastest tempo: at about 86 frames a second that is a
    // step of 1-4 % in tempo, and a path that needs a tempo between two steps alternates between them.
    const int minP = std::max(2, static_cast<int>(std::floor(60.0 / o.maxBpm / frameSeconds)));
    const int maxP = std::max(minP, static_cast<int>(std::ceil(60.0 / o.minBpm / frameSeconds)));
    const int k = maxP - minP + 1;
    if (n < 2 * maxP) return out;
    std::vector<double> gain(static_cast<size_t>(n));
    // What placing a beat on a frame is worth against leaving the frame between beats.
    for (int t = 0; t < n; ++t) {
        const double a = std::clamp(double(activation[size_t(t)]), 0.0, 1.0);
        gain[size_t(t)] = std::log(o.floor + a) - std::log(o.floor + o.between);
    }
    std::vector<double> perBeat(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
        const double bpm = 60.0 / ((minP + i) * frameSeconds);
        double outside = 0;
        if (bpm > o.preferHigh) outside = std::log2(bpm / o.preferHigh);
        if (bpm < o.preferLow) outside = std::log2(o.preferLow / bpm);
        perBeat[size_t(i)] = o.beatCost + o.outsideCost * outside;
    }
    // A change of period costs changeCost times its size in log, a step to a neighbouring period
    // nothing. The best beat to come from is found for every period at once with two running maxima over
    // the periods (the cost is linear in log period), so a frame costs a few passes over the periods
    // rather than one pass per pair of them.
    std::vector<double> logP(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) logP[size_t(i)] = std::log(double(minP + i));
    // ring[i] holds, for period i, the score of the path whose last beat was t - p frames ago at slot
    // (t - p) mod P: the state one step before its next beat sits in the slot the new beat will take.
    std::vector<std::vector<double>> ring(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) ring[size_t(i)].assign(size_t(minP + i), 0.0);
    // from[t * k + i]: the period of the beat before a beat at t with period i (255: a path starts here).
    std::vector<uint8_t> from(size_t(n) * size_t(k), 255);
    std::vector<double> ending(static_cast<size_t>(k)), up(static_cast<size_t>(k)), down(static_cast<size_t>(k));
    std::vector<int> upArg(static_cast<size_t>(k)), downArg(static_cast<size_t>(k));
    for (int t = 0; t < n; ++t) {
        for (int i = 0; i < k; ++i) ending[size_t(i)] = ring[size_t(i)][size_t(t % (minP + i))];
        // up[i]: the best of ending[j] less its change cost over j <= i; down[i] the same over j >= i.
        for (int i = 0; i < k; ++i) {
            up[size_t(i)] = ending[size_t(i)];
            upArg[size_t(i)] = i;
            if (i > 0) {
                const double carried = up[size_t(i - 1)] - o.changeCost * (logP[size_t(i)] - logP[size_t(i - 1)]);
                if (carried > up[size_t(i)]) {
                    up[size_t(i)] = carried;
                    upArg[size_t(i)] = upArg[size_t(i - 1)];
                }
            }
        }
        for (int i = k - 1; i >= 0; --i) {
            down[size_t(i)] = ending[size_t(i)];
            downArg[size_t(i)] = i;
            if (i + 1 < k) {
                const double carried = down[size_t(i + 1)] - o.changeCost * (logP[size_t(i + 1)] - logP[size_t(i)]);
                if (carried > down[size_t(i)]) {
                    down[size_t(i)] = carried;
                    downArg[size_t(i)] = downArg[size_t(i + 1)];
                }
            }
        }
        for (int i = 0; i < k; ++i) {
            double best = 0;  // a path may start at any frame before which nothing was placed
            int arg = 255;
            auto consider = [&](double score, int j) {
                if (score > best) {
                    best = score;
                    arg = j;
                }
            };
            for (int j = std::max(0, i - 1); j <= std::min(k - 1, i + 1); ++j) consider(ending[size_t(j)], j);
            consider(up[size_t(i)], upArg[size_t(i)]);
            consider(down[size_t(i)], downArg[size_t(i)]);
            ring[size_t(i)][size_t(t % (minP + i))] = best + gain[size_t(t)] - perBeat[size_t(i)];
            from[size_t(t) * size_t(k) + size_t(i)] = static_cast<uint8_t>(arg);
        }
    }
    // The best state at the end: the period and the frame of its last beat.
    double best = -1e300;
    int bi = 0, bt = 0;
    for (int i = 0; i < k; ++i) {
        const int p = minP + i;
        for (int back = 0; back < p && back < n; ++back) {
            const int t = n - 1 - back;
            const double s = ring[size_t(i)][size_t(t % p)];
            if (s > best) {
                best = s;
                bi = i;
                bt = t;
            }
        }
    }
    out.score = best;
    std::vector<int> beats, periods;
    for (int t = bt, i = bi; t >= 0;) {
        beats.push_back(t);
        periods.push_back(minP + i);
        const int j = from[size_t(t) * size_t(k) + size_t(i)];
        if (j == 255) break;
        t -= minP + j;
        i = j;
    }
    std::reverse(beats.begin(), beats.end());
    std::reverse(periods.begin(), periods.end());
    // periods[b] is the period the path had arriving at beat b; the spacing to the next beat is the next
    // one's.
    for (size_t b = 0; b < beats.size(); ++b) {
        out.beats.push_back(beats[b]);
        out.periods.push_back(b + 1 < beats.size() ? double(beats[b + 1] - beats[b]) : double(periods[b]));
    }
    return out;
}

double TempoOfBeats(const std::vector<double>& beats) {
    if (beats.size() < 4) return 0;
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    if (median <= 0) return 0;
    size_t bestStart = 0, bestLen = 0, start = 0;
    for (size_t i = 0; i <= gaps.size(); ++i) {
        const bool ok = i < gaps.size() && std::fabs(gaps[i] - median) <= 0.1 * median;
        if (ok) continue;
        if (i - start > bestLen) {
            bestLen = i - start;
            bestStart = start;
        }
        start = i + 1;
    }
    if (bestLen < 3) return 60.0 / median;
    return 60.0 * double(bestLen) / (beats[bestStart + bestLen] - beats[bestStart]);
}

}  // namespace songimport
