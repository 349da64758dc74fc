#pragma once
// Frame time as the game sees it. Headless runs use a fixed frame time and an injected real-time clock,
// so a run is reproducible frame for frame.
//
// Everything here reads as a plain value (`Time::deltaTime`, `Time::timeScale`), but nothing outside
// the engine writes it: the clocks move only in AdvanceFrame, and the two settings the game may change
// go through their setters, so a change of time scale always leaves a "time_scale" trace line naming
// who made it.
#include <functional>
#include <string_view>

namespace engine {

class Time {
    // What the frame loop keeps; written by AdvanceFrame and Reset only.
    struct Clocks {
        float deltaTime = 0;
        float unscaledDeltaTime = 0;
        float time = 0;
        float unscaledTime = 0;
        double timeAsDouble = 0;
        double unscaledTimeAsDouble = 0;
        int frameCount = 0;
    };
    // What the game sets, through SetTimeScale and SetTargetFrameRate.
    struct Settings {
        float timeScale = 1;
        int targetFrameRate = -1;  // -1: the front-end's own pace
    };
    static Clocks clocks_;
    static Settings settings_;

public:
    static inline const float& deltaTime = clocks_.deltaTime;                  // unscaled frame time x timeScale
    static inline const float& unscaledDeltaTime = clocks_.unscaledDeltaTime;  // frame time, clamped to maximumDeltaTime
    static inline const float& time = clocks_.time;                            // scaled seconds since start
    static inline const float& unscaledTime = clocks_.unscaledTime;
    // The precise accumulators behind time and unscaledTime.
    static inline const double& timeAsDouble = clocks_.timeAsDouble;
    static inline const double& unscaledTimeAsDouble = clocks_.unscaledTimeAsDouble;
    static inline const int& frameCount = clocks_.frameCount;
    static inline const float& timeScale = settings_.timeScale;
    static inline const int& targetFrameRate = settings_.targetFrameRate;
    static constexpr float maximumDeltaTime = 1.0f / 3.0f;

    // Sets the global time scale (from the next frame on). `who` is a short stable name of the caller
    // and its reason ("BattleManager.pause"); a real change writes a "time_scale" trace line with the new
    // value, the old one and `who`. Setting the value it already has writes nothing.
    static void SetTimeScale(float value, std::string_view who);
    static void SetTargetFrameRate(int value);

    // Real seconds since start-up, from the injected clock (steady clock by default).
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static void SetRealtimeClock(std::function<double()> clock);  // nullptr restores the steady clock

    // Advances the clocks by one frame of the given real frame time. Called by the frame loop (and by
    // tests standing in for it) only.
    static void AdvanceFrame(double unscaledFrameSeconds);
    // Clocks to zero, time scale 1, the front-end's own frame rate; writes no trace line.
    static void Reset();
};

}  // namespace engine
