#include "platform/desktop/DisplayDelay.h"

#include <algorithm>
#include <cmath>

namespace engine::desktop {

void DisplayDelay::Add(double startToSwap) {
    if (!std::isfinite(startToSwap) || startToSwap < 0 || startToSwap > 1.0) return;
    ring_[next_] = startToSwap;
    next_ = (next_ + 1) % kFrames;
    count_ = std::min(count_ + 1, kFrames);
}

double DisplayDelay::Estimate(double bound) const {
    if (!known()) return 0;
    std::array<double, kFrames> v = ring_;
    const auto end = v.begin() + long(count_);
    const auto mid = v.begin() + long(count_ / 2);
    std::nth_element(v.begin(), mid, end);
    return std::clamp(*mid, 0.0, std::max(0.0, bound));
}

}  // namespace engine::desktop
