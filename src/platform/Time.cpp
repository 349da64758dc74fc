#include "platform/Time.h"

#include <algorithm>
#include <chrono>

namespace engine {

float Time::deltaTime = 0;
float Time::unscaledDeltaTime = 0;
float Time::time = 0;
float Time::unscaledTime = 0;
double Time::timeAsDouble = 0;
double Time::unscaledTimeAsDouble = 0;
float Time::timeScale = 1;
int Time::frameCount = 0;
int Time::targetFrameRate = -1;

namespace {
const auto g_start = std::chrono::steady_clock::now();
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

void Time::AdvanceFrame(double unscaled) {
    unscaled = std::clamp(unscaled, 0.0, static_cast<double>(maximumDeltaTime));
    unscaledDeltaTime = static_cast<float>(unscaled);
    deltaTime = static_cast<float>(unscaled * timeScale);
    unscaledTimeAsDouble += unscaled;
    timeAsDouble += unscaled * timeScale;
    unscaledTime = static_cast<float>(unscaledTimeAsDouble);
    time = static_cast<float>(timeAsDouble);
    ++frameCount;
}

void Time::Reset() {
    deltaTime = unscaledDeltaTime = time = unscaledTime = 0;
    timeAsDouble = unscaledTimeAsDouble = 0;
    timeScale = 1;
    frameCount = 0;
}

}  // namespace engine
