#include "platform/FrameLoop.h"

#include "platform/World.h"

namespace engine {

bool FrameLoop::Step() {
    if (closed_) return false;
    double dt = fixed_;
    if (source_ && !source_->BeginFrame(dt)) {
        closed_ = true;
        return false;
    }
    World::Get().Step(dt);
    if (source_) source_->EndFrame();
    ++frames_;
    return true;
}

long long FrameLoop::StepFor(double seconds) {
    // Counted in the same additions as a loop over the time would make, so a run repeats exactly.
    long long n = 0;
    for (double t = 0; t < seconds; t += fixed_) {
        if (!Step()) break;
        ++n;
    }
    return n;
}

}  // namespace engine
