// The time scale: set through its setter only, acting from the next frame, and every real change leaves
// a trace line naming who made it.
#include "CoreFixture.h"

#include "platform/Trace.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

class TimeTest : public core_test::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        engine::Trace::CaptureToMemory(true);
    }
    void TearDown() override {
        engine::Trace::CaptureToMemory(false);
        CoreTest::TearDown();
    }
    static std::vector<Json> Changes() {
        std::vector<Json> out;
        for (const auto& line : engine::Trace::Captured()) {
            Json j = Json::parse(line);
            if (j["event"] == "time_scale") out.push_back(j);
        }
        return out;
    }
};

TEST_F(TimeTest, EveryRealChangeIsTracedWithWhoMadeIt) {
    engine::Time::SetTimeScale(1, "Nobody.same");  // already 1: nothing changes, nothing written
    engine::Time::SetTimeScale(0.5f, "Zone.enter");
    engine::Time::SetTimeScale(0.5f, "Zone.again");
    Step(0.1);
    EXPECT_FLOAT_EQ(engine::Time::deltaTime, 0.05f);
    EXPECT_FLOAT_EQ(engine::Time::unscaledDeltaTime, 0.1f);
    engine::Time::SetTimeScale(0, "Game.pause");
    Step(0.1);
    EXPECT_FLOAT_EQ(engine::Time::time, 0.05f);  // the paused frame added no game time

    auto changes = Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]["scale"], 0.5);
    EXPECT_EQ(changes[0]["was"], 1.0);
    EXPECT_EQ(changes[0]["by"], "Zone.enter");
    EXPECT_EQ(changes[1]["scale"], 0.0);
    EXPECT_EQ(changes[1]["by"], "Game.pause");

    // A reset is the start of a run: scale 1 and the front-end's own frame rate, without a line.
    engine::Time::SetTargetFrameRate(60);
    engine::Time::Reset();
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_EQ(engine::Time::targetFrameRate, -1);
    EXPECT_EQ(engine::Time::frameCount, 0);
    EXPECT_EQ(Changes().size(), 2u);
}

}  // namespace
