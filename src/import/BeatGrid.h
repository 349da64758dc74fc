#pragma once
// The beat grid of a song from its onset strength curve (one value per analysis frame): the tempo from
// the curve's periodicity, then the beats as the best path through the curve that keeps to that tempo
// while allowing it to drift (the dynamic-programming beat tracker of Ellis, 2007).
#include <vector>

namespace songimport {

// The beat period in frames (fractional), or 0 when the curve shows no periodicity. Periods between
// 40 and 220 beats per minute are considered, weighted towards a moderate tempo so that the beat wins
// over the bar and the half beat. `clarity` (when given) says how much of the curve repeats at that
// period: near 0 for noise or a drone, 0.25 and more for music with a pulse.
double EstimateBeatPeriod(const std::vector<float>& strength, double frameSeconds, double* clarity = nullptr);

// Beat positions in fractional frames along the curve for a period of `periodFrames`. `tightness` is how
// strongly the path keeps to the period (larger: stricter).
std::vector<double> TrackBeats(const std::vector<float>& strength, double periodFrames, double tightness = 400);

// Tempo in beats per minute of a list of beat times: beats over the longest stretch in which every
// spacing is within 10 % of the median spacing, 0 with fewer than four beats.
double TempoOfBeats(const std::vector<double>& beats);

}  // namespace songimport
