#include "import/ChartMaker.h"

#include <algorithm>
#include <cmath>

namespace songimport {

namespace {
bool InQuiet(const std::vector<std::pair<double, double>>& quiet, double t) {
    for (const auto& [a, b] : quiet)
        if (t >= a && t <= b) return true;
    return false;
}

// The onset strength around a time: the strongest frame within two frames of it.
double StrengthAt(const SongAnalysis& a, double t) {
    if (a.frameSeconds <= 0 || a.strength.empty()) return 0;
    const long centre = std::lround(t / a.frameSeconds);
    double best = 0;
    for (long i = centre - 2; i <= centre + 2; ++i)
        if (i >= 0 && i < static_cast<long>(a.strength.size())) best = std::max(best, double(a.strength[size_t(i)]));
    return best;
}

// An obstacle lands where the note is heard: the strongest onset within 80 ms of the beat, when it is
// clearly stronger than what the beat itself sits on (a beat held through soft attacks can trail them).
double SnapToOnset(const SongAnalysis& a, double t) {
    if (a.frameSeconds <= 0 || a.strength.empty()) return t;
    const long centre = std::lround(t / a.frameSeconds), reach = std::lround(0.08 / a.frameSeconds);
    long best = centre;
    for (long i = centre - reach; i <= centre + reach; ++i)
        if (i >= 0 && i < static_cast<long>(a.strength.size()) && (best < 0 || best >= static_cast<long>(a.strength.size()) ||
                                                                    a.strength[size_t(i)] > a.strength[size_t(best)]))
            best = i;
    if (best < 0 || best >= static_cast<long>(a.strength.size())) return t;
    if (StrengthAt(a, t) * 1.5 >= a.strength[size_t(best)]) return t;
    return OnAttack(a, (double(best) + 0.5) * a.frameSeconds, 1.5 * a.frameSeconds);
}

void Quantise(const ImportChart& chart, std::vector<double>& times) {
    for (double& t : times) t = OnTickGrid(chart, t);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
}
}  // namespace

int64_t TickOf(const ImportChart& chart, double seconds) {
    const double secondsPerTick = chart.usPerQuarter / 1e6 / chart.ticksPerQuarter;
    return std::llround(seconds / secondsPerTick);
}

double OnTickGrid(const ImportChart& chart, double seconds) {
    return double(TickOf(chart, seconds)) * chart.usPerQuarter / 1e6 / chart.ticksPerQuarter;
}

std::vector<std::pair<double, double>> FindQuietPassages(const SongAnalysis& a) {
    std::vector<std::pair<double, double>> spans;
    const size_t n = a.loudness.size();
    if (n == 0 || a.frameSeconds <= 0) return spans;
    const size_t half = std::max<size_t>(1, static_cast<size_t>(0.5 / a.frameSeconds));
    std::vector<double> prefix(n + 1, 0);
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + a.loudness[i];
    std::vector<float> smooth(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t lo = i > half ? i - half : 0, hi = std::min(n, i + half + 1);
        smooth[i] = static_cast<float>((prefix[hi] - prefix[lo]) / double(hi - lo));
    }
    std::vector<float> sorted = smooth;
    const size_t k = std::min(n - 1, n * 9 / 10);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
    const double threshold = 0.1 * sorted[k];
    size_t start = 0;
    bool inQuiet = false;
    for (size_t i = 0; i <= n; ++i) {
        const bool quiet = i < n && smooth[i] < threshold;
        if (quiet && !inQuiet) start = i;
        if (!quiet && inQuiet) {
            const double a0 = double(start) * a.frameSeconds, a1 = double(i) * a.frameSeconds;
            if (a1 - a0 >= 2.0) spans.emplace_back(a0, a1);
        }
        inQuiet = quiet;
    }
    return spans;
}

std::vector<std::pair<double, double>> SettledTempo(const std::vector<double>& beats) {
    std::vector<std::pair<double, double>> points;
    if (beats.size() < 3) return points;
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    const size_t m = gaps.size();
    auto median = [&](size_t from, size_t to) {
        std::vector<double> v(gaps.begin() + std::ptrdiff_t(from), gaps.begin() + std::ptrdiff_t(to));
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> local(m);
    for (size_t i = 0; i < m; ++i) local[i] = median(i >= 4 ? i - 4 : 0, std::min(m, i + 5));
    constexpr double kLeave = 0.06;
    constexpr size_t kStay = 4;
    auto apart = [&](double gap, double ref) { return std::fabs(ref / gap - 1) > kLeave; };
    // Stretches of spacings [from, to), cut where the local tempo leaves the stretch's and stays out.
    std::vector<std::pair<size_t, size_t>> stretches;
    size_t start = 0;
    for (size_t i = 1; i + kStay <= m; ++i) {
        const double ref = local[start];
        bool settled = true;
        for (size_t j = i; j < i + kStay && settled; ++j)
            settled = apart(local[j], ref) && (local[j] > ref) == (local[i] > ref);
        if (!settled) continue;
        stretches.emplace_back(start, i);
        start = i;
    }
    stretches.emplace_back(start, m);
    // A stretch started on a spacing caught between two tempos can come out short, or at the tempo of
    // the one before: a short one joins the neighbour nearer its tempo, neighbours within 3 % are one.
    auto tempoOf = [&](const std::pair<size_t, size_t>& s) { return 60.0 / median(s.first, s.second); };
    for (bool merged = true; merged && stretches.size() > 1;) {
        merged = false;
        for (size_t k = 0; k < stretches.size() && !merged; ++k) {
            const bool shortOne = stretches[k].second - stretches[k].first < kStay;
            const bool samePrev = k > 0 && std::fabs(tempoOf(stretches[k]) / tempoOf(stretches[k - 1]) - 1) < 0.03;
            if (!shortOne && !samePrev) continue;
            size_t into = k > 0 ? k - 1 : k + 1;
            if (shortOne && k > 0 && k + 1 < stretches.size() &&
                std::fabs(std::log(tempoOf(stretches[k + 1]) / tempoOf(stretches[k]))) <
                    std::fabs(std::log(tempoOf(stretches[k - 1]) / tempoOf(stretches[k]))))
                into = k + 1;
            const size_t a = std::min(k, into), b = std::max(k, into);
            stretches[a] = {stretches[a].first, stretches[b].second};
            stretches.erase(stretches.begin() + std::ptrdiff_t(b));
            merged = true;
        }
    }
    for (const auto& s : stretches) points.emplace_back(beats[s.first], tempoOf(s));
    return points;
}

ImportChart MakeChart(const SongAnalysis& a) {
    ImportChart chart;
    chart.bpm = a.bpm;
    if (a.bpm > 0) chart.usPerQuarter = static_cast<uint32_t>(std::lround(60e6 / a.bpm));
    chart.quiet = FindQuietPassages(a);
    if (a.beats.size() < 2 || a.bpm <= 0) return chart;
    chart.tempo = SettledTempo(a.beats);

    const double period = 60.0 / a.bpm;
    auto playable = [&](double t) { return t >= kLeadInSeconds && t <= a.seconds - 0.5 && !InQuiet(chart.quiet, t); };

    // Easy: every k-th beat, the smallest k that keeps the notes about a second or more apart (a beat of
    // 120 a minute measured a hair fast still gives one a second), on the phase
    // whose beats are the strongest (usually the bar's first beat). A song whose tempo changes has a k
    // and a phase for each tempo it settles on: one k for 70 and 180 a minute would put the notes either
    // a third of a second or two and a half seconds apart.
    auto strideOf = [](double beatSeconds) { return std::max(1, static_cast<int>(std::ceil(1.0 / beatSeconds - 0.03))); };
    const int k = strideOf(period);
    chart.easyStride = k;
    chart.easySpacing = k * period;
    struct Stretch {
        size_t first = 0;  // its first beat
        int k = 1, phase = 0;
        double spacing = 0;  // seconds between its Easy notes
    };
    std::vector<Stretch> stretches;
    if (chart.tempo.size() < 2) {
        stretches.push_back({0, k, 0, k * period});
    } else {
        size_t b = 0;
        for (size_t s = 0; s < chart.tempo.size(); ++s) {
            while (b < a.beats.size() && a.beats[b] < chart.tempo[s].first) ++b;
            const int ks = strideOf(60.0 / chart.tempo[s].second);
            stretches.push_back({s == 0 ? 0 : b, ks, 0, ks * 60.0 / chart.tempo[s].second});
        }
    }
    for (size_t s = 0; s < stretches.size(); ++s) {
        Stretch& st = stretches[s];
        const size_t end = s + 1 < stretches.size() ? stretches[s + 1].first : a.beats.size();
        double bestPhase = -1;
        for (int p = 0; p < st.k; ++p) {
            double sum = 0;
            for (size_t i = st.first + size_t(p); i < end; i += size_t(st.k))
                if (playable(a.beats[i])) sum += StrengthAt(a, a.beats[i]);
            if (sum > bestPhase) {
                bestPhase = sum;
                st.phase = p;
            }
        }
    }
    auto& superEasy = chart.tabs[0];
    auto& easy = chart.tabs[1];
    auto& medium = chart.tabs[2];
    auto& hard = chart.tabs[3];
    auto& expert = chart.tabs[4];

    std::vector<double> beatStrength;
    for (double b : a.beats)
        if (playable(b)) beatStrength.push_back(StrengthAt(a, b));
    double medianBeat = 0;
    if (!beatStrength.empty()) {
        std::nth_element(beatStrength.begin(), beatStrength.begin() + static_cast<std::ptrdiff_t>(beatStrength.size() / 2),
                         beatStrength.end());
        medianBeat = beatStrength[beatStrength.size() / 2];
    }
    size_t stretch = 0;
    for (size_t i = 0; i < a.beats.size(); ++i) {
        while (stretch + 1 < stretches.size() && i >= stretches[stretch + 1].first) ++stretch;
        const Stretch& st = stretches[stretch];
        const double t = a.beats[i];
        if (!playable(t)) continue;
        hard.push_back(t);
        // An obstacle on a beat the song barely marks is one the player cannot hear: such beats stay free.
        bool onEasy = static_cast<int>((i - st.first) % size_t(st.k)) == st.phase && StrengthAt(a, t) >= 0.5 * medianBeat;
        // Where one tempo's phase gives way to the next one's, a note too close to the last is left out.
        if (onEasy && stretches.size() > 1 && !easy.empty() && t - easy.back() < 0.75 * st.spacing) onEasy = false;
        if (onEasy) easy.push_back(SnapToOnset(a, t));
        if (onEasy || StrengthAt(a, t) >= medianBeat) medium.push_back(t);
    }
    for (size_t j = 0; j < easy.size(); j += 2) superEasy.push_back(easy[j]);
    // A song whose tempo changes has its Easy notes closer where it is faster: an action must fit the
    // closest pair, not the song's usual spacing.
    for (size_t j = 1; j < easy.size(); ++j) chart.easySpacing = std::min(chart.easySpacing, easy[j] - easy[j - 1]);
    expert = hard;
    for (const Onset& o : a.onsets) {
        if (!playable(o.time)) continue;
        auto it = std::lower_bound(hard.begin(), hard.end(), o.time);
        const bool near = (it != hard.end() && *it - o.time < 0.1) || (it != hard.begin() && o.time - *(it - 1) < 0.1);
        if (!near) expert.push_back(o.time);
    }
    for (auto& tab : chart.tabs) Quantise(chart, tab);
    return chart;
}

}  // namespace songimport
