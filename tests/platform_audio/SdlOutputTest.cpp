// The SDL output on SDL's disk driver (a real device thread that writes what it is handed to a file):
// the music gain reaches the samples, and the heard position trails the handed one by what is left of
// the last hand-over, the driver holding nothing after it.
#include "platform/desktop/SdlAudioOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct DiskDevice {
    testsupport::TempDir tmp{"cadence-disk"};
    fs::path file;
    DiskDevice() {
        file = tmp / "out.raw";
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    ~DiskDevice() {
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        engine::AudioOutput::SetMusicGain(1);
    }
    std::vector<float> Samples() const {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }
};

// The source's own volume (a preview fading in) scales on top of the music gain.
TEST(SdlOutputOnDisk, MusicGainAndTheSourcesVolumeScaleWhatTheDeviceIsHandedAndMuteSilencesIt) {
    DiskDevice disk;
    for (auto [gain, volume] : {std::pair{0.5f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.25f}, {0.5f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "gain " << gain << " volume " << volume);
        engine::AudioOutput::SetMusicGain(gain);
        {
            engine::SdlAudioOutput out;
            out.SetVolume(volume);
            out.Play(std::make_shared<engine::AudioClip>("tone", 1, 8000, std::vector<float>(2000, 0.5f)), 0);
            ASSERT_TRUE(out.lastError().empty()) << out.lastError();
            for (int i = 0; i < 300 && out.isPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_FALSE(out.isPlaying());
        }
        size_t sound = 0;
        for (float s : disk.Samples()) {
            if (s == 0) continue;  // the silence after the clip
            EXPECT_FLOAT_EQ(s, 0.5f * gain * volume);
            ++sound;
        }
        EXPECT_EQ(sound, gain > 0 ? 2000u : 0u);
    }
}

TEST(SdlOutputOnDisk, HeardPositionTrailsThePlayedOneByWhatIsQueuedAndFollowsTheDevice) {
    DiskDevice disk;
    engine::SdlAudioOutput out;
    EXPECT_FALSE(out.followsDevice());
    auto clip = std::make_shared<engine::AudioClip>("tone", 1, 8000, std::vector<float>(8000, 0.1f));  // 1 s
    out.Play(clip, 0.25);
    ASSERT_TRUE(out.lastError().empty()) << out.lastError();
    EXPECT_TRUE(out.followsDevice());
    // Nothing of the new position has reached the listener yet; the disk driver writes each buffer as
    // it is handed over, so nothing stands after the hand-over.
    EXPECT_LE(out.heardTime(), 0.25);
    EXPECT_EQ(out.latencySource(), "none (disk)");
    double lastHeard = -1;
    for (int i = 0; i < 40 && out.isPlaying(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double heard = out.heardTime(), played = out.time(), latency = out.outputLatency();
        if (!out.isPlaying()) break;
        EXPECT_GE(latency, 0.0);
        EXPECT_LT(latency, 0.5);
        EXPECT_NEAR(heard, played - latency, 1e-3);
        EXPECT_LE(heard, played + 1e-9);
        EXPECT_GE(heard + 1e-9, lastHeard);  // the listener never goes back
        lastHeard = heard;
    }
    EXPECT_GT(lastHeard, 0.25);
    // A seek: the heard position starts again from there.
    out.SetTime(0.1);
    EXPECT_LE(out.heardTime(), 0.1);
    EXPECT_GT(out.heardTime(), 0.1 - 0.5);
    out.Stop();
    EXPECT_FALSE(out.followsDevice());
}

// A pause and a resume from where the output was held: what reaches the file is the song once, in
// order, with nothing heard twice or left out (the disk driver plays out all it was handed).
TEST(SdlOutputOnDisk, APauseResumedFromWhereItWasHeldRepeatsNothingAndSkipsNothing) {
    DiskDevice disk;
    const size_t n = 8000 * 2;
    std::vector<float> ramp(n);
    for (size_t i = 0; i < n; ++i) ramp[i] = float(i + 1) / float(n);
    auto clip = std::make_shared<engine::AudioClip>("ramp", 1, 8000, ramp);
    {
        engine::SdlAudioOutput out;
        out.Play(clip, 0);
        ASSERT_TRUE(out.lastError().empty()) << out.lastError();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const double at = out.Hold();
        EXPECT_FALSE(out.isPlaying());
        EXPECT_GT(at, 0.1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // silence while paused
        out.Play(clip, at);
        for (int i = 0; i < 400 && out.isPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<float> heard;
    for (float s : disk.Samples())
        if (s != 0) heard.push_back(s);
    ASSERT_EQ(heard.size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(heard[i], ramp[i]) << "sample " << i;
}

}  // namespace
