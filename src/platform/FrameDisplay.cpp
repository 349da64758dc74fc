#include "platform/FrameDisplay.h"

#include <chrono>

namespace engine {

namespace {
struct Shown {
    bool known = false;
    double start = 0, toScreen = 0;
} g_shown;
}  // namespace

void FrameDisplay::Set(double startSeconds, double toScreenSeconds) { g_shown = {true, startSeconds, toScreenSeconds}; }
void FrameDisplay::Clear() { g_shown = {}; }
bool FrameDisplay::known() { return g_shown.known; }
double FrameDisplay::toScreen() { return g_shown.known ? g_shown.toScreen : 0.0; }

double FrameDisplay::MonotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double FrameDisplay::ShownIn() {
    if (!g_shown.known) return 0;
    return g_shown.start + g_shown.toScreen - MonotonicSeconds();
}

}  // namespace engine
