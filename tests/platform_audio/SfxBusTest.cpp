// The effects' bus as a device's callback mixes it: its volume and mute, a sum that never leaves
// [-1, 1], effects placed on the song's sample, the loop under them; and the game's effects on it
// (the streak's scale, the obstacles' cues).
#include "level/SpawnInfo.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/SfxBus.h"
#include "sfx/MenuMusic.h"
#include "sfx/Sfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using engine::SfxBus;
using engine::SfxSound;

namespace {

constexpr int kRate = 1000;  // one frame a millisecond: offsets read as times

std::shared_ptr<const SfxSound> Constant(float value, int frames, int channels = 1, const char* name = "c") {
    auto s = std::make_shared<SfxSound>();
    s->name = name;
    s->channels = channels;
    s->frequency = kRate;
    s->samples.assign(size_t(frames * channels), value);
    return s;
}

size_t FirstNonZero(const std::vector<float>& x, size_t channels = 1) {
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0) return i / channels;
    return x.size() / channels;
}

class SfxBusTest : public ::testing::Test {
protected:
    SfxBus& bus = SfxBus::Get();
    void SetUp() override {
        bus.Reset();
        SfxBus::SetGain(1);
        engine::AudioOutput::SetMusicGain(1);
    }
    void TearDown() override {
        bus.Reset();
        SfxBus::SetGain(1);
        engine::AudioOutput::SetMusicGain(1);
    }
    // One hand-over of `frames` mono frames over `music`, the song at `songFrame`.
    std::vector<float> Mix(size_t frames, int64_t songFrame = -1, float music = 0, int channels = 1) {
        std::vector<float> out(frames * size_t(channels), music);
        bus.Mix(out.data(), frames, channels, kRate, songFrame);
        return out;
    }
};

TEST_F(SfxBusTest, VolumeScalesEffectsAndMuteLeavesTheMusicUntouched) {
    SfxBus::SetGain(0.5f);
    bus.Play(Constant(0.4f, 50));
    auto out = Mix(64, -1, 0.1f);
    for (size_t i = 0; i < 50; ++i) ASSERT_FLOAT_EQ(out[i], 0.1f + 0.2f) << i;
    for (size_t i = 50; i < 64; ++i) ASSERT_FLOAT_EQ(out[i], 0.1f) << i;
    EXPECT_EQ(bus.activeVoices(), 0u);

    // Muted, the bus writes nothing at all (the music's loud samples are not even limited), and the
    // effect still runs its course.
    SfxBus::SetGain(0);
    Mix(16);  // the ramp down to silence
    bus.Play(Constant(0.9f, 100));
    out = Mix(64, -1, 0.95f);
    for (float x : out) ASSERT_EQ(x, 0.95f);
    Mix(64);
    EXPECT_EQ(bus.activeVoices(), 0u);

    // A change of volume is ramped across one hand-over, never a step.
    SfxBus::SetGain(1);
    bus.Play(Constant(0.5f, 200));
    SfxBus::SetGain(0.0f);
    Mix(10);  // (the ramp starts from the gain the last buffer ended on: 0)
    SfxBus::SetGain(1.0f);
    out = Mix(101);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[50], 0.25f);
    EXPECT_FLOAT_EQ(out[100], 0.5f);
}

TEST_F(SfxBusTest, TheSumStaysWithinFullScaleAndBelowTheKneeNothingChanges) {
    for (int k = 0; k < 6; ++k) bus.Play(Constant(0.8f, 32));
    auto out = Mix(32, -1, 0.9f);  // far past full scale before the limit
    for (float x : out) {
        EXPECT_LT(x, 1.0f);
        EXPECT_GT(x, 0.95f);
    }
    bus.Play(Constant(-0.3f, 8));
    out = Mix(8, -1, -0.5f);
    for (float x : out) EXPECT_FLOAT_EQ(x, -0.8f);
    // Louder stays louder: the limit bends, never folds back.
    bus.Play(Constant(0.2f, 1));
    const float a = Mix(1, -1, 0.8f)[0];
    bus.Play(Constant(0.6f, 1));
    const float b = Mix(1, -1, 0.8f)[0];
    EXPECT_LT(a, b);
}

TEST_F(SfxBusTest, AnEffectOnTheSongStartsOnItsSampleWhereverTheHandOversFall) {
    struct Case {
        double at;          // song seconds asked for
        int64_t songFrame;  // the first frame of the first hand-over
        size_t expected;    // frames into the mixed stretch where it starts
    };
    const Case cases[] = {
        {1.000, 900, 100},   // inside the first hand-over
        {1.000, 700, 300},   // two hand-overs later, at its own frame
        {1.000, 1000, 0},    // on the first frame
        {1.000, 1040, 0},    // already handed on past it: at once, as soon as it can
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.songFrame);
        bus.Reset();
        bus.PlayAtSong(Constant(0.5f, 20), c.at);
        std::vector<float> all;
        for (int64_t f = c.songFrame; f < c.songFrame + 512; f += 128) {
            auto part = Mix(128, f);
            all.insert(all.end(), part.begin(), part.end());
        }
        EXPECT_EQ(FirstNonZero(all), c.expected);
    }
    // With no song, at once; a delay counts device frames from the next hand-over.
    bus.Reset();
    bus.PlayAtSong(Constant(0.5f, 20), 5.0);
    EXPECT_EQ(FirstNonZero(Mix(64)), 0u);
    bus.Reset();
    bus.Play(Constant(0.5f, 20), 1, 1, 0.150);
    std::vector<float> all;
    for (int k = 0; k < 3; ++k) {
        auto part = Mix(64);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(FirstNonZero(all), 150u);
}

TEST_F(SfxBusTest, CancelDropsOnlyWhatHasNotBegunAndPitchSpeedsAnEffect) {
    const uint64_t later = bus.PlayAtSong(Constant(0.5f, 20), 2.0);
    const uint64_t now = bus.Play(Constant(0.5f, 100));
    Mix(10, 0);
    EXPECT_TRUE(bus.Cancel(later));
    EXPECT_FALSE(bus.Cancel(now));  // sounding already
    EXPECT_FALSE(bus.Cancel(later));
    bus.Reset();

    bus.Play(Constant(0.5f, 100), 1, 2.0f);  // an octave up: over in half the time
    auto out = Mix(100);
    EXPECT_NE(out[48], 0.0f);
    EXPECT_EQ(out[51], 0.0f);
}

TEST_F(SfxBusTest, TheLoopFadesInIsDuckedUnderEffectsFollowsTheMusicGainAndStereoStaysStereo) {
    std::vector<float> lr;
    for (int i = 0; i < 1000; ++i) lr.insert(lr.end(), {0.2f, -0.1f});
    auto loop = std::make_shared<SfxSound>(SfxSound{"loop", 2, kRate, lr});
    bus.StartLoop(loop, 1.0f);
    EXPECT_EQ(bus.loopName(), "loop");
    std::vector<float> out;
    for (int k = 0; k < 10; ++k) out = Mix(100, -1, 0, 2);  // a second: faded in
    EXPECT_FLOAT_EQ(out[0], 0.2f);
    EXPECT_FLOAT_EQ(out[1], -0.1f);

    bus.Play(Constant(0.0001f, 300));  // an effect sounding, however quiet
    out = Mix(100, -1, 0, 2);
    out = Mix(100, -1, 0, 2);
    EXPECT_NEAR(out[0], 0.2f * 0.35f, 0.001f);
    for (int k = 0; k < 10; ++k) out = Mix(100, -1, 0, 2);  // the effect over: back up
    EXPECT_FLOAT_EQ(out[0], 0.2f);

    engine::AudioOutput::SetMusicGain(0);
    EXPECT_EQ(FirstNonZero(Mix(100, -1, 0, 2), 2), 100u);
    engine::AudioOutput::SetMusicGain(1);
    bus.StopLoop();
    EXPECT_FALSE(bus.loopPlaying());
    for (int k = 0; k < 5; ++k) Mix(100, -1, 0, 2);
    EXPECT_EQ(FirstNonZero(Mix(100, -1, 0, 2), 2), 100u);
}

TEST_F(SfxBusTest, HeadlessTheBusIsDrivenAndKeepsWhatWasAskedForAndWhen) {
    bus.PlayAtSong(Constant(0.5f, 100), 3.5, 0.8f, 1.5f);
    EXPECT_EQ(bus.activeVoices(), 1u);
    bus.Drive(0.05);
    EXPECT_EQ(bus.activeVoices(), 1u);
    bus.Drive(0.1);  // 100 frames at 1.5 times their speed: done
    EXPECT_EQ(bus.activeVoices(), 0u);
    const auto history = bus.History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].name, "c");
    EXPECT_DOUBLE_EQ(history[0].songSeconds, 3.5);
    EXPECT_FLOAT_EQ(history[0].pitch, 1.5f);
}

// ---- the game's effects ----

TEST_F(SfxBusTest, AStreakClimbsTheMajorPentatonicForTwoOctavesThenHolds) {
    const double semitones[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24, 24, 24};
    for (int streak = 1; streak <= 13; ++streak)
        EXPECT_NEAR(std::log2(sfx::StreakPitch(streak)) * 12, semitones[streak - 1], 1e-4) << streak;
    EXPECT_FLOAT_EQ(sfx::StreakPitch(0), 1.0f);

    // Taken a little before its note, a reward is placed on the note; far from any, at once.
    sfx::RewardTaken(3, 9.88, {9.0f, 10.0f, 11.0f});
    sfx::RewardTaken(1, 12.5, {9.0f, 10.0f, 11.0f});
    const auto h = bus.History();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_DOUBLE_EQ(h[0].songSeconds, 10.0);
    EXPECT_FLOAT_EQ(h[0].pitch, sfx::StreakPitch(3));
    EXPECT_DOUBLE_EQ(h[1].songSeconds, -1);
}

TEST_F(SfxBusTest, EachObstacleIsCuedOnItsBeatAheadAndAFailedActionBecomesAStumble) {
    std::vector<std::shared_ptr<SpawnInfo>> course;
    auto place = [&](const char* name, float beat, bool reward) {
        auto p = std::make_shared<SpawnInfo>();
        p->index = int(course.size());
        p->strObstacle = name;
        p->timeMusic = beat;
        p->nonDurationType = reward;
        course.push_back(p);
    };
    place("Reward_C", 1.0f, true);
    place("Jump", 2.0f, false);
    place("Slide", 3.0f, false);
    place("Climb", 4.0f, false);
    auto names = [&] {
        std::vector<std::string> n;
        for (const auto& r : bus.History()) n.push_back(r.name + "@" + std::to_string(int(std::lround(r.songSeconds * 1000))));
        return n;
    };
    sfx::CueActions(1.70, course);
    EXPECT_TRUE(names().empty());  // nothing within reach yet; rewards are never cued
    sfx::CueActions(1.80, course);
    sfx::CueActions(1.90, course);
    EXPECT_EQ(names(), (std::vector<std::string>{"jump@2000"}));
    sfx::ObstacleAction(true, 1, "Jump", 2.0, 2.01);  // done: the cue stands, nothing more
    EXPECT_EQ(names().size(), 1u);

    sfx::CueActions(2.80, course);
    ASSERT_EQ(names().back(), "slide@3000");
    sfx::ObstacleAction(false, 2, "Slide", 3.0, 3.0);  // failed before its cue sounded: a stumble instead
    EXPECT_EQ(names().back(), "stumble@3000");
    EXPECT_EQ(bus.activeVoices(), 2u);  // the jump's cue and the stumble; the slide's is gone

    // A pause drops what has not begun; the course is cued again as the song goes on.
    sfx::CueActions(3.80, course);
    EXPECT_EQ(names().back(), "climb@4000");
    const size_t before = bus.activeVoices();
    sfx::CancelCues();
    EXPECT_EQ(bus.activeVoices(), before - 1);
    sfx::CueActions(3.85, course);
    EXPECT_EQ(names().back(), "climb@4000");
    EXPECT_EQ(bus.activeVoices(), before);
    sfx::Reset();
}

TEST_F(SfxBusTest, EveryEffectIsMadeShortAndWithinItsPeak) {
    for (int e = 0; e < sfx::kEffectCount; ++e) {
        const auto s = sfx::SoundOf(sfx::Effect(e));
        ASSERT_TRUE(s) << e;
        EXPECT_EQ(s->name, sfx::NameOf(sfx::Effect(e)));
        EXPECT_GT(s->length(), 0.02) << s->name;
        EXPECT_LE(s->length(), 1.0) << s->name;
        float peak = 0;
        for (float x : s->samples) peak = std::max(peak, std::fabs(x));
        EXPECT_NEAR(peak, 0.32f, 0.001f) << s->name;
        EXPECT_LT(std::fabs(s->samples.back()), 0.01f) << s->name << " ends on a click";
    }
}

TEST_F(SfxBusTest, TheMenuLoopIsTheLoudestStretchFromItsSearchStart) {
    // Quiet, then a loud stretch from 20 s to 30 s, quiet again: a ten-second loop starts at 20 s.
    std::vector<float> song(size_t(40 * 100), 0.01f);
    for (size_t i = 20 * 100; i < 30 * 100; ++i) song[i] = 0.5f;
    EXPECT_DOUBLE_EQ(sfx::MenuMusic::LoudestWindow(song, 1, 100, 10, 8), 20.0);
    EXPECT_DOUBLE_EQ(sfx::MenuMusic::LoudestWindow(song, 1, 100, 10, 25), 25.0);
}

}  // namespace
