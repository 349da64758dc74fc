// A headless game played by a gamepad's recorded events alone (after the tap that starts it): the stick
// steers the runner off the line the keys would leave it on, Start pauses and resumes, and a pad pulled
// out mid-game pauses it.
#include "support/E2E.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using e2e::Cadence;
using e2e::TraceEvents;

struct PadRun {
    int rewards = 0;
    std::vector<e2e::Json> pauses, resumes;
};

class GamepadE2E : public ::testing::Test {
protected:
    // The recorded tap that starts OdeToJoy, then `pad` (input-file lines from frame 12 on), played
    // for 700 frames.
    PadRun Play(const std::string& tag, const std::string& pad) {
        const fs::path input = dir / (tag + ".jsonl"), trace = dir / (tag + "-trace.jsonl");
        e2e::WriteFile(input, start + pad);
        const auto r = Cadence("play --headless --level OdeToJoy --frames 700 --log-level error --input " + input.string() +
                                   " --trace " + trace.string() + " --data-dir " + (dir / (tag + "-data")).string(),
                               dir.path());
        EXPECT_EQ(r.rc, 0) << tag << ": " << r.err;
        return {int(TraceEvents(trace, "reward_eaten").size()), TraceEvents(trace, "pause"), TraceEvents(trace, "resume")};
    }
    void SetUp() override {
        const fs::path rec = dir / "start.jsonl";
        const auto r = Cadence("play --headless --level OdeToJoy --frames 12 --log-level error --record " + rec.string() +
                                   " --data-dir " + (dir / "rec-data").string(),
                               dir.path());
        ASSERT_EQ(r.rc, 0) << r.err;
        start = e2e::Slurp(rec);
        ASSERT_FALSE(start.empty());
    }
    e2e::TempDir dir{"cadence-gamepad"};
    std::string start;
};

}  // namespace

TEST_F(GamepadE2E, TheStickSteersAndStartOrAPulledPadPauses) {
    const PadRun still = Play("still", "{\"frame\":12,\"padConnected\":true}\n");
    const PadRun steered = Play("steered", "{\"frame\":12,\"padConnected\":true}\n{\"frame\":20,\"stick\":1.0}\n");
    EXPECT_NE(steered.rewards, still.rewards) << "the stick held right did not move the runner off the middle";
    EXPECT_TRUE(still.pauses.empty());
    // Inside the dead zone the stick is at rest.
    EXPECT_EQ(Play("drift", "{\"frame\":12,\"padConnected\":true}\n{\"frame\":20,\"stick\":0.2}\n").rewards, still.rewards);

    const PadRun started = Play("start", "{\"frame\":12,\"padConnected\":true}\n{\"frame\":300,\"pad\":[\"Start\"]}\n"
                                         "{\"frame\":302,\"pad\":[]}\n{\"frame\":400,\"pad\":[\"Start\"]}\n"
                                         "{\"frame\":402,\"pad\":[]}\n");
    ASSERT_EQ(started.pauses.size(), 1u);
    EXPECT_EQ(started.pauses[0].value("frame", 0), 300);
    EXPECT_EQ(started.pauses[0].value("by", ""), "key");
    EXPECT_EQ(started.resumes.size(), 1u) << "Start again did not resume";

    const PadRun pulled = Play("pulled", "{\"frame\":12,\"padConnected\":true}\n{\"frame\":300,\"padConnected\":false}\n");
    ASSERT_EQ(pulled.pauses.size(), 1u);
    EXPECT_EQ(pulled.pauses[0].value("frame", 0), 300);
    EXPECT_TRUE(pulled.resumes.empty()) << "a game paused by a pulled pad must wait for the player";
}
