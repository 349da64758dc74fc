#pragma once
// Frame time as the game sees it. Headless runs use a fixed frame time and an injected real-time clock,
// so a run is reproducible frame for frame.
#include <functional>

namespace engine {

class Time {
public:
    static float deltaTime;            // unscaled frame time x timeScale
    static float unscaledDeltaTime;    // frame time, clamped to maximumDeltaTime
    static float time;                 // scaled seconds since start
    static float unscaledTime;
    static double timeAsDouble;        // the precise accumulators behind time and unscaledTime
    static double unscaledTimeAsDouble;
    static float timeScale;
    static int frameCount;
    static int targetFrameRate;
    static constexpr float maximumDeltaTime = 1.0f / 3.0f;

    // Real seconds since start-up, from the injected clock (steady clock by default).
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static void SetRealtimeClock(std::function<double()> clock);  // nullptr restores the steady clock

    // Advances the clocks by one frame of the given real frame time. Called by the frame loop only.
    static void AdvanceFrame(double unscaledFrameSeconds);
    static void Reset();
};

}  // namespace engine
