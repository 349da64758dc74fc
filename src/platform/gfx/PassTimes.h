#pragma once
// Where a window frame's drawing time goes, pass by pass. With CADENCE_PASS_TIMES set in the
// environment each pass is finished (glFinish) and timed, and the means per frame are printed to
// standard error when the window closes. Waiting for each pass costs a little (the renderer can no
// longer overlap them), so the figures are for comparing passes and builds, not the frame rate. Under
// Mesa's software renderer with LP_NUM_THREADS=0 the rasteriser runs on the calling thread and the
// thread's CPU time is the pass's whole cost.
#include <string>
#include <vector>

namespace engine::gfx {

class PassTimes {
public:
    static PassTimes& Get();
    bool on() const { return on_; }
    // A frame's drawing begins: the clock starts.
    void BeginFrame();
    // The pass drawn since the last mark ends.
    void Mark(const char* pass);
    // The means so far, one line per pass (nothing when off or no frame was timed).
    void Print() const;

private:
    PassTimes();
    struct Pass {
        std::string name;
        double cpu = 0, wall = 0;
    };
    bool on_ = false;
    long long frames_ = 0;
    double lastCpu_ = 0, lastWall_ = 0;
    std::vector<Pass> passes_;
};

}  // namespace engine::gfx
