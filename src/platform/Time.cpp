/*
 * AdvanceFrame clamps each frame's time, scales it and adds it to double totals, from which the
 * float times are then refreshed. Real time runs apart from this, from an injected clock or
 * counted from g_start, and neither the scale, the clamp nor Reset touches it.
 */
#include "platform/Time.h"

#include "platform/Trace.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace engine {

Time::Clocks Time::clocks_;
Time::Settings Time::settings_;

namespace {
const auto g_start = std::chrono::steady_clock::now();
// A function-local static is built on first use, so static initializers elsewhere can already call
// this.
std::function<double()>& Clock() {
    static std::function<double()> clock;
    return clock;
}
}  // namespace

double Time::realtimeSinceStartupAsDouble() {
    if (auto& c = Clock()) return c();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}
float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
void Time::SetRealtimeClock(std::function<double()> clock) { Clock() = std::move(clock); }

void Time::SetTimeScale(float value, std::string_view who) {
    const float was = settings_.timeScale;
    if (value == was) return;
    settings_.timeScale = value;
    if (Trace::enabled()) Trace::Write("time_scale", {{"scale", value}, {"was", was}, {"by", std::string(who)}});
}

void Time::SetTargetFrameRate(int value) { settings_.targetFrameRate = value; }

void Time::AdvanceFrame(double unscaled) {
    Clocks& c = clocks_;
    const double scale = settings_.timeScale;
    // With scale 2, a 0.5 s frame counts as 1/3 s unscaled and 2/3 s scaled; a negative one counts
    // as 0.
    unscaled = std::clamp(unscaled, 0.0, static_cast<double>(maximumDeltaTime));
    c.unscaledDeltaTime = static_cast<float>(unscaled);
    c.deltaTime = static_cast<float>(unscaled * scale);
    c.unscaledTimeAsDouble += unscaled;
    c.timeAsDouble += unscaled * scale;
    c.unscaledTime = static_cast<float>(c.unscaledTimeAsDouble);
    c.time = static_cast<float>(c.timeAsDouble);
    ++c.frameCount;
}

void Time::Reset() {
    // Assigned in place, because the public references in the class are bound to these objects.
    clocks_ = Clocks{};
    settings_ = Settings{};
}

}  // namespace engine
