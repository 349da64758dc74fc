#pragma once
// Finds what a chart is made of in a song: its tempo, its beats and its onsets (where notes start), and
// how loud it is over time, so quiet passages can be left free. It runs on a mono stream, fed block by
// block as the song is decoded: one magnitude spectrum per hop (aubio's FFT) gives the onset strength,
// the onsets and the pitch classes; the beats follow the tempo wherever it goes.
#include <memory>
#include <utility>
#include <vector>

namespace songimport {

struct Onset {
    double time = 0;      // seconds
    double strength = 0;  // the onset strength at the onset; only compared within one song
};

struct SongAnalysis {
    double seconds = 0;             // length of the song
    double bpm = 0;                 // the beats' main tempo (0 when no beat was found)
    double beatClarity = 0;         // how clearly the onsets repeat at the beat (see EstimateBeatPeriod)
    std::vector<double> beats;      // seconds, ascending
    std::vector<Onset> onsets;      // ascending
    double frameSeconds = 0;        // spacing of `loudness`
    std::vector<float> loudness;    // root mean square level of each analysis frame
    std::vector<float> strength;    // onset strength (spectral flux) of each analysis frame
    std::vector<float> lowStrength; // the same below 300 Hz: bass and kick, which mostly fall on the beat
    double attackSeconds = 0;       // spacing of `attack`
    std::vector<float> attack;      // energy of short blocks (under a millisecond): where a note starts, exactly
    std::vector<std::pair<double, double>> tempo;  // (seconds, bpm) where the beat's tempo settles on a new value
};

// The start of the note heard nearest `t` (within `reach` seconds): the short block where the energy
// rises most, so a beat found on the coarse analysis frames lands on the attack itself.
double OnAttack(const SongAnalysis& analysis, double t, double reach);

class BeatTracker {
public:
    explicit BeatTracker(int sampleRate);
    ~BeatTracker();
    BeatTracker(const BeatTracker&) = delete;
    BeatTracker& operator=(const BeatTracker&) = delete;

    void Feed(const float* mono, size_t count);
    // Ends the stream and hands over what was found.
    SongAnalysis Finish();

private:
    void Step();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};


}  // namespace songimport
