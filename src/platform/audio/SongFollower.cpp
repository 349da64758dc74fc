#include "platform/audio/SongFollower.h"

#include <algorithm>
#include <cmath>

namespace engine {

double SongFollower::Steer(double frameSeconds, double gap) {
    frameSeconds = std::max(0.0, frameSeconds);
    if (!std::isfinite(gap)) return frameSeconds;
    if (catchingUp_ || std::fabs(gap) > kJumpAbove) {
        // At once. Ahead of the song, the clock waits whole frames until the gap fits in one.
        const double step = frameSeconds + gap;
        catchingUp_ = step < 0;
        return std::max(0.0, step);
    }
    integral_ += gap * frameSeconds;
    const double limit = kMaxRateChange / kRateGain;
    integral_ = std::clamp(integral_, -limit, limit);
    const double rate = std::clamp(kGain * gap + kRateGain * integral_, -kMaxRateChange, kMaxRateChange);
    return frameSeconds * (1.0 + rate);
}

void SongFollower::Reset() {
    integral_ = 0;
    catchingUp_ = false;
}

}  // namespace engine
