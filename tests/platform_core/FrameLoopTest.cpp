// The one frame loop: fixed frames without a source; with one, the source's frame time, its end of
// frame after the step, and nothing stepped once it has closed.
#include "CoreFixture.h"

#include "platform/FrameLoop.h"
#include "platform/Time.h"

namespace {

class FrameLoopTest : public core_test::CoreTest {};

// Offers are recorded; frames are 1/30 s until it closes after `open` frames.
struct CountingSource : engine::FrameSource {
    int open = 0, begun = 0, ended = 0;
    double offered = -1;
    bool BeginFrame(double& dt) override {
        offered = dt;
        if (begun++ >= open) return false;
        dt = 1.0 / 30;
        return true;
    }
    void EndFrame() override { ++ended; }
};

TEST_F(FrameLoopTest, StepsFixedFramesOrTheSourcesAndStopsWhenTheSourceCloses) {
    engine::FrameLoop fixed(0.25);
    EXPECT_EQ(fixed.StepFor(1.0), 4);
    EXPECT_DOUBLE_EQ(engine::Time::unscaledTimeAsDouble, 1.0);

    CountingSource source;
    source.open = 3;
    engine::FrameLoop loop(0.5, &source);
    EXPECT_EQ(loop.StepWhile([] { return true; }), 3);
    EXPECT_TRUE(loop.closed());
    EXPECT_EQ(loop.frames(), 3);
    EXPECT_DOUBLE_EQ(source.offered, 0.5);
    EXPECT_EQ(source.ended, 3);  // the closing frame steps nothing and ends nothing
    EXPECT_NEAR(engine::Time::unscaledTimeAsDouble, 1.0 + 3.0 / 30, 1e-9);
    EXPECT_FALSE(loop.Step());
    EXPECT_EQ(source.begun, 4);  // a closed loop does not ask the source again
}

}  // namespace
