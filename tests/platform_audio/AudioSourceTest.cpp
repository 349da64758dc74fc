// The audio source on the null output, as headless runs use it: frame time drives the position, the time
// scale does not, and the position set before playing is where the song starts.
#include "platform/audio/AudioSource.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Get().Reset();
        Time::Reset();
        system_ = World::Get().AddSystem(FramePhase::Input, [] { AudioSource::AdvanceAll(Time::unscaledDeltaTime); });
        // Two seconds of silence at 100 frames a second.
        clip_ = std::make_shared<AudioClip>("song", 1, 100, std::vector<float>(200, 0.0f));
    }
    void TearDown() override {
        World::Get().RemoveSystem(system_);
        World::Get().Reset();
        Time::Reset();
    }
    static void Frames(int n, double s = 0.1) {
        for (int i = 0; i < n; ++i) World::Get().Step(s);
    }
    int system_ = 0;
    std::shared_ptr<AudioClip> clip_;
};

TEST_F(AudioSourceTest, PositionFollowsUnscaledFrameTimeFromTheTimeSetBeforePlay) {
    auto* src = GameObject::Create("Music")->AddComponent<AudioSource>();
    src->clip = clip_;
    src->SetTime(0.5f);
    EXPECT_FLOAT_EQ(src->time(), 0.5f);
    EXPECT_FALSE(src->isPlaying());
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    Time::SetTimeScale(0.25f, "test");  // slow motion does not slow the song
    Frames(5);
    EXPECT_NEAR(src->time(), 1.0, 1e-5);

    src->Pause();
    Frames(3);
    EXPECT_FALSE(src->isPlaying());
    EXPECT_NEAR(src->time(), 1.0, 1e-5);
    src->UnPause();
    Frames(2);
    EXPECT_NEAR(src->time(), 1.2, 1e-5);

    Frames(10);  // past the end: stopped and rewound
    EXPECT_FALSE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->time(), 0);
    Time::SetTimeScale(1, "test");
}

TEST_F(AudioSourceTest, LoopPlayOnAwakeAndStop) {
    GameObject* go = GameObject::Create("Loop");
    go->SetActive(false);
    auto* src = go->AddComponent<AudioSource>();
    src->clip = clip_;
    src->loop = true;
    src->playOnAwake = true;
    go->SetActive(true);
    EXPECT_TRUE(src->isPlaying());
    Frames(25);  // 2.5 s of a 2 s clip
    EXPECT_TRUE(src->isPlaying());
    EXPECT_LT(src->time(), 1.0f);
    src->Stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->time(), 0);
    src->clip = nullptr;
    src->Play();  // nothing to play: stays quiet
    EXPECT_FALSE(src->isPlaying());
    go->SetActive(false);
}

}  // namespace
