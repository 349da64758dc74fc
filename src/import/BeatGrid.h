#pragma once
// The beat grid of a song from its onset strength curve (one value per analysis frame): how clearly the
// curve repeats, and the beats as the best path through tempo and phase together (the state space of
// the bar-pointer trackers of Krebs, Boeck and Widmer, 2015, with one beat to the bar).
#include <vector>

namespace songimport {

// The beat period in frames (fractional), or 0 when the curve shows no periodicity. Periods between
// 40 and 220 beats per minute are considered, weighted towards a moderate tempo so that the beat wins
// over the bar and the half beat. `clarity` (when given) says how much of the curve repeats at that
// period or at a bar of two to four of them: near 0 for noise or a drone, 0.25 and more for music with
// a pulse.
double EstimateBeatPeriod(const std::vector<float>& strength, double frameSeconds, double* clarity = nullptr);

// Beats at one tempo: positions in fractional frames for a period of `periodFrames`, the best path
// through the curve that keeps to that period while allowing it to drift (the dynamic programme of
// Ellis, 2007). `tightness` is how strongly it keeps to the period.
std::vector<double> TrackBeats(const std::vector<float>& strength, double periodFrames, double tightness = 400);

// Beats that follow a tempo which may change: the best path through beat period and position together
// (a hidden-Markov model whose state is the period in frames and the frames since the last beat). The
// position moves on one frame a frame; at a beat the period may change, at a cost that grows with the
// size of the change, so a steady song keeps one tempo and a song that jumps or drifts is followed.
struct TempoPathOptions {
    double minBpm = 50, maxBpm = 220;
    double changeCost = 100;    // per beat, times the size of the period's change in log (a step to the
                                // neighbouring whole period is free: a tempo between two takes both)
    double between = 0.15;      // activation (0..1) typical between beats: a beat on less loses score
    double beatCost = 0.0;      // per beat, beside that
    double floor = 0.03;        // the least activation a beat is taken to hear (log scale)
    double preferLow = 70, preferHigh = 160;  // the tempos people tap; others pay per beat
    double outsideCost = 3.0;   // per beat and octave outside that range
};
struct TempoPath {
    std::vector<double> beats;    // fractional frames, ascending
    std::vector<double> periods;  // frames from each beat to the next (the last repeats)
    double score = 0;
};
TempoPath TrackTempoPath(const std::vector<float>& activation, double frameSeconds, const TempoPathOptions& options = {});

// Tempo in beats per minute of a list of beat times: beats over the longest stretch in which every
// spacing is within 10 % of the median spacing, 0 with fewer than four beats.
double TempoOfBeats(const std::vector<double>& beats);

}  // namespace songimport
