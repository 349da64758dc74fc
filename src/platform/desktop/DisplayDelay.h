#pragma once
// How long a frame's picture takes from the frame's start to the screen, estimated from the frames
// before it: the median of the last frames' start-to-swap times, at most a bound (a couple of refresh
// periods). A frame the machine holds up is shown late and nothing in the frames before foresees it; the
// median passes over such frames, and the bound keeps a loaded machine from dragging the estimate (and
// with it the picture) far ahead. Until enough frames have been seen there is no estimate (0).
#include <array>
#include <cstddef>

namespace engine::desktop {

class DisplayDelay {
public:
    static constexpr size_t kFrames = 31;  // the median of the last this many frames
    static constexpr size_t kLeast = 15;   // frames seen before an estimate is given

    // One frame's way from its start to the return of its buffer swap, seconds. Nonsense (negative, not
    // finite, over a second) is no measurement.
    void Add(double startToSwap);
    void Reset() { count_ = next_ = 0; }
    bool known() const { return count_ >= kLeast; }
    // Seconds, at most `bound`; 0 while not known.
    double Estimate(double bound) const;

private:
    std::array<double, kFrames> ring_{};
    size_t count_ = 0, next_ = 0;
};

}  // namespace engine::desktop
