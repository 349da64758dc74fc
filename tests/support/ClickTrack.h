#pragma once
// Songs made in the test: a click track of a known tempo (a short tone burst on every beat, louder on
// the bar's first), written as a 16-bit WAV file. Other formats are made from it with sox.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace clicktrack {

struct Spec {
    double bpm = 120;
    double seconds = 40;
    double firstBeat = 0.5;
    int sampleRate = 22050;
    int channels = 1;
    std::vector<std::pair<double, double>> silentSpans;  // no clicks there
    bool drone = false;                                   // a steady tone instead of clicks: no beat at all
    bool silent = false;                                  // nothing at all
    std::vector<double> beatTimes;                        // when given, the clicks fall here instead of on the tempo's grid
};

// The beat times the track is made with: the given ones, or every beat of the tempo from the first.
inline std::vector<double> Beats(const Spec& s) {
    if (!s.beatTimes.empty()) return s.beatTimes;
    std::vector<double> b;
    for (double t = s.firstBeat; t < s.seconds - 0.1; t += 60.0 / s.bpm) b.push_back(t);
    return b;
}

inline std::vector<float> Render(const Spec& s) {
    const size_t n = static_cast<size_t>(s.seconds * s.sampleRate);
    std::vector<float> out(n, 0.0f);
    if (s.silent) return out;
    const double kPi = 3.14159265358979323846;
    if (s.drone) {
        for (size_t i = 0; i < n; ++i) out[i] = 0.3f * static_cast<float>(std::sin(2 * kPi * 220 * double(i) / s.sampleRate));
        return out;
    }
    int beat = 0;
    for (const double t : Beats(s)) {
        const int index = beat++;
        bool silent = false;
        for (const auto& [a, b] : s.silentSpans) silent = silent || (t >= a && t < b);
        if (silent) continue;
        const double amp = index % 4 == 0 ? 0.8 : 0.5;
        const double freq = index % 4 == 0 ? 1500 : 1000;
        const size_t start = static_cast<size_t>(t * s.sampleRate);
        for (size_t k = 0; k < static_cast<size_t>(0.04 * s.sampleRate) && start + k < n; ++k) {
            const double tt = double(k) / s.sampleRate;
            out[start + k] += static_cast<float>(amp * std::exp(-tt * 80) * std::sin(2 * kPi * freq * tt));
        }
    }
    return out;
}

inline void Put16(std::ofstream& o, uint16_t v) { o.put(char(v & 0xFF)).put(char(v >> 8)); }
inline void Put32(std::ofstream& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.put(char((v >> (8 * i)) & 0xFF));
}

inline void WriteWav(const std::string& path, const Spec& s) {
    const std::vector<float> mono = Render(s);
    const uint32_t bytes = static_cast<uint32_t>(mono.size() * 2 * size_t(s.channels));
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4);
    Put32(o, 36 + bytes);
    o.write("WAVEfmt ", 8);
    Put32(o, 16);
    Put16(o, 1);
    Put16(o, uint16_t(s.channels));
    Put32(o, uint32_t(s.sampleRate));
    Put32(o, uint32_t(s.sampleRate * 2 * s.channels));
    Put16(o, uint16_t(2 * s.channels));
    Put16(o, 16);
    o.write("data", 4);
    Put32(o, bytes);
    for (float v : mono) {
        const int16_t q = static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767));
        for (int c = 0; c < s.channels; ++c) Put16(o, uint16_t(q));
    }
}


// A drum-and-bass figure on beats that need not be evenly spaced: a kick and a low note on each beat, a
// hi-hat tick halfway to the next, as mono samples.
inline std::vector<float> RenderBeats(const std::vector<double>& beats, double seconds, int sampleRate) {
    const double kPi = 3.14159265358979323846;
    std::vector<float> out(static_cast<size_t>(seconds * sampleRate), 0.0f);
    auto add = [&](double at, double length, auto&& sample) {
        const size_t start = static_cast<size_t>(std::max(0.0, at) * sampleRate);
        for (size_t k = 0; k < static_cast<size_t>(length * sampleRate) && start + k < out.size(); ++k)
            out[start + k] += static_cast<float>(sample(double(k) / sampleRate));
    };
    for (size_t i = 0; i < beats.size(); ++i) {
        add(beats[i], 0.2, [&](double t) { return 0.6 * std::exp(-t * 25) * std::sin(2 * kPi * (50 * t + 60 * (1 - std::exp(-t * 30)) / 30)); });
        add(beats[i], 0.3, [&](double t) { return 0.2 * std::exp(-t * 8) * std::sin(2 * kPi * (i % 8 < 4 ? 110 : 147) * t); });
        if (i + 1 < beats.size())
            add((beats[i] + beats[i + 1]) / 2, 0.03, [&](double t) { return 0.1 * std::exp(-t * 150) * std::sin(2 * kPi * 5000 * t); });
    }
    return out;
}

}  // namespace clicktrack
