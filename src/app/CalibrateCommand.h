#pragma once
// `cadencerun calibrate`: the tap-along calibration of the audio offset (or with --visual the picture's) on its own, in the window (or
// headless with a recorded input, for tests), over the start-up scene.
#include <limits>
#include <string>

namespace cadence {

struct CalibrateOptions {
    bool headless = false;
    bool visual = false;  // the picture test (a flash to tap to: the visual offset) instead of the audio one
    std::string inputFile;
    std::string recordFile;
    std::string traceFile;
    double fps = 60;  // headless frames per second (taps are seen on frames)
    double volume = std::numeric_limits<double>::quiet_NaN();
};

// 0 when an offset was measured and stored; 3 (unfinished) when the taps gave none (too few, or the
// window closed first); 1 when the run could not start. The reason goes to stderr.
int RunCalibrateCommand(const CalibrateOptions& opts);

}  // namespace cadence
