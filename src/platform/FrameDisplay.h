#pragma once
// When the picture of the frame being made will be on the screen. A window says so at each frame's
// start (that start on the monotonic clock and its estimated way to the screen); without a window
// nothing is said, and a frame counts as shown as it is made. What is timed against the picture (a
// flash to tap to) reads it here.
namespace engine {

class FrameDisplay {
public:
    static void Set(double startSeconds, double toScreenSeconds);
    static void Clear();
    static bool known();
    // Seconds from now until this frame is expected on the screen (negative once that moment has
    // passed); 0 without a window.
    static double ShownIn();
    // The estimated way from a frame's start to the screen, seconds (0 without a window).
    static double toScreen();
    // The system's monotonic clock, seconds: the clock the window's frame times are on.
    static double MonotonicSeconds();
};

}  // namespace engine
