// The beat's light that the world and the HUD pulse by, read at moments around a small beat list.
#include "song/MusicVisualPulse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BeatPulse, LightsOnEachBeatStrongerWhereAnObstacleStandsAndFallsUntilTheNext) {
    // Beats at 1 s (claimed), 1.5 s (free) and 2 s (claimed).
    const std::vector<BeatInfo> beats = {{0, 1.0f, 0.3f, true}, {1, 1.5f, 0, false}, {2, 2.0f, 0.3f, true}};
    struct Case {
        float t, light, strength, phase;
    };
    const float fall = std::exp(-0.25f * BeatPulse::kFall);
    const Case cases[] = {
        {0.5f, 0, 0, 0},                                     // before the first beat: dark
        {1.0f, 1, 1, 0},                                     // exactly on a claimed beat: full light
        {1.25f, fall, 1, 0.5f},                              // half-way to the next, fallen
        {1.5f, BeatPulse::kWeakBeat, BeatPulse::kWeakBeat, 0},  // a free beat lights less
        {2.25f, fall, 1, 0},                                 // after the last: falling, no next beat
    };
    for (const Case& c : cases) {
        const BeatPulse p = PulseAt(beats, c.t);
        EXPECT_NEAR(p.light, c.light, 1e-5f) << c.t;
        EXPECT_EQ(p.strength, c.strength) << c.t;
        EXPECT_NEAR(p.phase, c.phase, 1e-5f) << c.t;
    }
    EXPECT_LT(PulseAt(beats, 0.5f).sinceBeat, 0);
    EXPECT_EQ(PulseAt({}, 3.0f).light, 0);
    // A beat just before the clock outshines the same beat long past: what the frame series sees.
    EXPECT_GT(PulseAt(beats, 1.51f).light, 2 * PulseAt(beats, 1.49f).light);
}

}  // namespace
