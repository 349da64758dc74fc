// The game clock following a song device, simulated: a device whose clock runs apart from the system's,
// a heard position that only moves in buffer-sized steps, frames of uneven length and a long stall.
#include "platform/audio/SongFollower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using engine::SongFollower;

struct FollowRun {
    double maxGapAfterSettling = 0;  // largest |gap| after the first two seconds, stall aside
    double endGap = 0;
    double maxStepChange = 0;        // largest share a steered frame was lengthened or shortened by (no jump)
    double recoveredAfter = -1;      // song seconds from the stall until the gap stayed under 20 ms
    double meanGapLastTen = 0;       // the gap's average over the last ten seconds: what a steady rate leaves
};

// `rate`: device seconds per system second. `bufferSeconds`: the heard position moves at most this
// late. A frame of `stallSeconds` comes at 20 s.
FollowRun Simulate(double rate, double bufferSeconds, double stallSeconds, double seconds = 40) {
    SongFollower f;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.002, 0.002);
    double wall = 0, clock = 0;
    FollowRun r;
    double stallWall = -1;
    bool stalled = false;
    double lastTenSum = 0;
    int lastTenFrames = 0;
    while (wall < seconds) {
        double frame = 1.0 / 60 + jitter(rng);
        if (!stalled && wall >= 20) {
            frame = stallSeconds;
            stalled = true;
            stallWall = wall + frame;
        }
        wall += frame;
        // What a device reports: its own clock, in steps of a buffer.
        const double song = wall * rate;
        const double heard = std::floor(song / bufferSeconds) * bufferSeconds + (bufferSeconds > 0 ? 0.0 : song);
        const double gapBefore = heard - (clock + frame);
        const bool steered = std::fabs(gapBefore) <= SongFollower::kJumpAbove && !f.catchingUp();
        const double asked = f.Steer(frame, gapBefore);
        if (steered) r.maxStepChange = std::max(r.maxStepChange, std::fabs(asked / frame - 1));
        const double step = std::min(asked, 1.0 / 3.0);  // the engine's clamp
        clock += step;
        const double gap = heard - clock;
        const bool afterStall = stallWall >= 0 && wall >= stallWall;
        if (afterStall && r.recoveredAfter < 0 && std::fabs(gap) < 0.020) r.recoveredAfter = (wall - stallWall) * rate;
        if (wall > 2 && (!afterStall || r.recoveredAfter >= 0)) r.maxGapAfterSettling = std::max(r.maxGapAfterSettling, std::fabs(gap));
        r.endGap = gap;
        if (wall > seconds - 10) {
            lastTenSum += gap;
            ++lastTenFrames;
        }
    }
    r.meanGapLastTen = lastTenFrames ? lastTenSum / lastTenFrames : 0;
    return r;
}

TEST(SongFollower, StaysWithDevicesThatRunFastOrSlowAndRecoversFromAStall) {
    struct Case {
        const char* what;
        double rate, buffer, stall;
    };
    const Case cases[] = {
        {"disk driver, 0.95% fast, 23 ms buffers", 1.0095, 0.0232, 1.0 / 60},
        {"sound server 1% slow, 10 ms steps", 0.99, 0.010, 1.0 / 60},
        {"exact device, half-second stall", 1.0, 0.0232, 0.5},
        {"fast device, half-second stall", 1.0095, 0.0232, 0.5},
        {"slow device, a stall longer than the frame clamp", 0.995, 0.0232, 1.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FollowRun r = Simulate(c.rate, c.buffer, c.stall);
        EXPECT_LT(std::fabs(r.endGap), 0.005 + c.buffer);
        EXPECT_LT(r.maxGapAfterSettling, 0.020 + c.buffer);
        EXPECT_LE(r.maxStepChange, SongFollower::kMaxRateChange + 1e-12);
        // The device's rate is learnt: a steady difference of rate leaves no steady gap (steering on the
        // gap alone would keep the clock a rate difference / gain behind, 2.4 ms for 0.95 %).
        EXPECT_LT(std::fabs(r.meanGapLastTen), 0.0005) << "mean gap " << r.meanGapLastTen * 1000 << " ms";
        if (c.stall > 0.1) {
            ASSERT_GE(r.recoveredAfter, 0);
            EXPECT_LT(r.recoveredAfter, 0.2);
        }
    }
}

TEST(SongFollower, AClockAheadOfTheSongWaitsInsteadOfRunningBackwards) {
    SongFollower f;
    // 120 ms ahead: two frames stand still, the third takes what is left, then plain steering.
    EXPECT_EQ(f.Steer(0.05, -0.12), 0.0);
    EXPECT_TRUE(f.catchingUp());
    EXPECT_EQ(f.Steer(0.05, -0.07), 0.0);
    EXPECT_NEAR(f.Steer(0.05, -0.02), 0.03, 1e-12);
    EXPECT_FALSE(f.catchingUp());
    // A small gap: the frame is only a little shorter.
    const double step = f.Steer(1.0 / 60, -0.01);
    EXPECT_LT(step, 1.0 / 60);
    EXPECT_GE(step, (1.0 / 60) * (1 - SongFollower::kMaxRateChange));
    // A gap that is no number (a device that reported nothing) leaves the frame as it is.
    EXPECT_EQ(f.Steer(1.0 / 60, std::nan("")), 1.0 / 60);
}

}  // namespace
