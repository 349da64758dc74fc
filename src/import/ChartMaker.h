#pragma once
// Turns what the analysis found in a song into a chart with the five difficulty tabs, from sparse strong
// beats to dense onsets. `Easy`, the tab the course is laid on, keeps to the beat with one note every one
// to two seconds, as the shipped levels do, and every tab leaves the song's quiet passages free.
#include "import/BeatTracker.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace songimport {

constexpr int kTabCount = 5;  // SupperEasy, Easy, Medium, Hard, Expert, in NoteTab order

struct ImportChart {
    double bpm = 0;
    uint32_t usPerQuarter = 500000;  // the chart's tempo as the file stores it
    int ticksPerQuarter = 960;
    std::array<std::vector<double>, kTabCount> tabs;  // note times in seconds, on the chart's tick grid
    std::vector<std::pair<double, double>> quiet;     // quiet passages (start, end) in seconds
    double easySpacing = 0;                           // seconds between neighbouring Easy beats
    int easyStride = 1;                               // Easy takes every easyStride-th beat
    // (seconds, bpm) where the beat's tempo settles on a new value, from the first beat on: one point
    // for a steady song, a few for one that jumps or drifts.
    std::vector<std::pair<double, double>> tempo;
};

// Notes begin this long after the song starts, so the runner is up to speed before the first obstacle.
constexpr double kLeadInSeconds = 2.0;

ImportChart MakeChart(const SongAnalysis& analysis);

// Where the tempo of these beats settles: each beat's local tempo is the median of the nine spacings
// around it (a drummer's hand timing does not move it, a jump moves it at the jump's own beat); a new
// point starts where the local tempo leaves the point's by more than 6 % and stays out for four beats,
// and each point's tempo is the median spacing until the next. A ritardando gives a point every 6 %.
std::vector<std::pair<double, double>> SettledTempo(const std::vector<double>& beats);

// A time moved onto the chart's tick grid (what the chart file will say when read back).
double OnTickGrid(const ImportChart& chart, double seconds);
int64_t TickOf(const ImportChart& chart, double seconds);

// Quiet passages: where the level, smoothed over a second, stays below a tenth of the song's loud level
// for at least two seconds.
std::vector<std::pair<double, double>> FindQuietPassages(const SongAnalysis& analysis);

}  // namespace songimport
