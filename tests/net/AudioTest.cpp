#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/audio/AudioClip.h"
#include "platform/desktop/SdlAudioOutput.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using engine::AudioClip;

namespace {

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> Shipped(const char* ext) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::path(CADENCE_SOURCE_DIR) / "cdn"))
        if (e.path().extension() == ext) out.push_back(e.path());
    // Directory order is unspecified, so sorting makes front() pick the same file on each run over
    // the same folder.
    std::sort(out.begin(), out.end());
    return out;
}

// Sample frames mpg123's own program decodes from the file (its WAV header says how many bytes).
int64_t Mpg123Frames(const fs::path& mp3, int channels) {
    const testsupport::TempDir tmp("cadence-mpg123");
    const fs::path wav = tmp / "decoded.wav";
    const std::string cmd = "mpg123 -q -w '" + wav.string() + "' '" + mp3.string() + "'";
    if (std::system(cmd.c_str()) != 0) return -1;
    const auto bytes = ReadFile(wav);
    return int64_t(bytes.size() - 44) / (2 * channels);
}

// One channel at 1,000 samples a second, so 2.0 seconds is 2,000 samples and each sample lasts a
// millisecond.
std::shared_ptr<AudioClip> Tone(double seconds) {
    return std::make_shared<AudioClip>("tone", 1, 1000, std::vector<float>(size_t(seconds * 1000), 0.25f));
}

}  // namespace

TEST(AudioClip, ShippedSongsAreAsLongAsMpg123Decodes) {
    const auto songs = Shipped(".mp3");
    ASSERT_GE(songs.size(), 3u);
    for (const auto& p : songs) {
        SCOPED_TRACE(p.string());
        std::string error;
        const auto clip = AudioClip::FromMp3(ReadFile(p), error, "x");
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_EQ(error, "");
        EXPECT_GE(clip->length(), 45.0);
        EXPECT_LE(clip->length(), 121.0);
        EXPECT_EQ(clip->samplesPerChannel(), Mpg123Frames(p, clip->channels()));
        // Room for ten frames more than the clip reports, so a reader that runs past the stated
        // length is caught.
        std::vector<float> all(size_t(clip->samplesPerChannel() + 10) * size_t(clip->channels()));
        AudioClip::Reader reader(clip);
        EXPECT_EQ(int64_t(reader.Read(all.data(), all.size() / size_t(clip->channels()))), clip->samplesPerChannel());
        float peak = 0;
        for (float s : all) peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.05f);  // music, not silence
        // Lossy coding can push decoded floats somewhat above 1.0, so the ceiling leaves headroom.
        EXPECT_LE(peak, 1.5f);
    }
}

TEST(AudioClip, NonSongsAreErrorsAndCutSongsKeepWhatArrived) {
    const auto song = ReadFile(Shipped(".mp3").front());
    // The fixed seed makes the noise identical on every run.
    std::mt19937 rng(3);
    std::vector<uint8_t> noise(200000);
    for (auto& b : noise) b = uint8_t(rng());
    const std::string html = "<html><body>404 Not Found</body></html>";
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"empty", {}},
        {"html", std::vector<uint8_t>(html.begin(), html.end())},
        {"chart", ReadFile(Shipped(".bin").front())},
        {"noise", noise},
        {"first bytes of a song", std::vector<uint8_t>(song.begin(), song.begin() + 20)},
    };
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        std::string error;
        EXPECT_EQ(AudioClip::FromMp3(bytes, error), nullptr);
        EXPECT_FALSE(error.empty());
    }

    std::string error;
    const auto full = AudioClip::FromMp3(song, error);
    const auto half = AudioClip::FromMp3(std::vector<uint8_t>(song.begin(), song.begin() + long(song.size() / 2)), error);
    ASSERT_NE(half, nullptr) << error;
    // Half the bytes should play for about half the time: a 120 second song cut in two must give
    // 58 to 62 seconds.
    EXPECT_NEAR(half->length(), full->length() / 2, 2.0);
}

TEST(NullAudioOutput, FollowsFrameTime) {
    engine::NullAudioOutput out;
    const auto clip = Tone(2.0);
    out.SetTime(0.5);  // before play: remembered by the caller, then handed to Play
    EXPECT_DOUBLE_EQ(out.time(), 0.5);
    out.Play(clip, out.time());
    EXPECT_TRUE(out.isPlaying());
    out.Advance(1.0 / 60);
    EXPECT_NEAR(out.time(), 0.5 + 1.0 / 60, 1e-12);
    out.SetTime(1.25);
    out.Advance(0.25);
    EXPECT_DOUBLE_EQ(out.time(), 1.5);
    // 1.5 + 0.6 = 2.1 passes the 2.0 second end, which stops playback and puts the clock back to
    // zero; further advances leave it there.
    out.Advance(0.6);  // past the end
    EXPECT_FALSE(out.isPlaying());
    EXPECT_DOUBLE_EQ(out.time(), 0.0);
    out.Advance(1.0);
    EXPECT_DOUBLE_EQ(out.time(), 0.0);

    out.Play(clip, 5.0);  // beyond the clip: nothing to play
    EXPECT_FALSE(out.isPlaying());
    // A negative start is clamped to the beginning and plays, unlike a start beyond the end.
    out.Play(clip, -1.0);
    EXPECT_TRUE(out.isPlaying());
    EXPECT_DOUBLE_EQ(out.time(), 0.0);
    out.Stop();
    EXPECT_FALSE(out.isPlaying());
    out.Advance(0.5);
    EXPECT_DOUBLE_EQ(out.time(), 0.0);
}

TEST(SdlAudioOutput, PlaysThroughTheDummyDevice) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::SdlAudioOutput out;
    EXPECT_FALSE(out.isPlaying());  // nothing opened yet
    out.SetTime(0.5);
    EXPECT_DOUBLE_EQ(out.time(), 0.5);
    // Started at 0.1, the tone has 0.2 seconds left; the wait below allows about 5 seconds before
    // the test fails.
    const auto clip = Tone(0.3);
    out.Play(clip, 0.1);
    ASSERT_TRUE(out.lastError().empty()) << out.lastError();
    EXPECT_TRUE(out.isPlaying());
    // Not an exact match, because the device thread may already have moved the clock on.
    EXPECT_GE(out.time(), 0.1);
    // The device consumes the clip on its own thread and stops at the end.
    for (int i = 0; i < 500 && out.isPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(out.isPlaying());
    EXPECT_DOUBLE_EQ(out.time(), 0.0);
}
