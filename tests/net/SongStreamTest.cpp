// Songs stay compressed until they play: a clip's length comes from its frames (whatever its header
// claims), a reader decodes from any frame, and the streamer hands the audio callback what its thread
// decoded ahead, exactly the samples a straight decode gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/audio/AudioClip.h"
#include "platform/audio/ClipStreamer.h"

namespace fs = std::filesystem;
using engine::AudioClip;

namespace {

std::vector<uint8_t> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Song() { return Bytes(fs::path(CADENCE_SOURCE_DIR) / "cdn" / "OdeToJoy.mp3"); }

// Every sample of the clip, read straight through.
std::vector<float> DecodeAll(const std::shared_ptr<AudioClip>& clip) {
    AudioClip::Reader reader(clip);
    std::vector<float> all(size_t(clip->samplesPerChannel() + 4096) * size_t(clip->channels()));
    size_t frames = 0;
    while (size_t n = reader.Read(all.data() + frames * size_t(clip->channels()), 1000)) frames += n;
    all.resize(frames * size_t(clip->channels()));
    return all;
}

// The song with its Info header's frame count replaced.
std::vector<uint8_t> WithClaimedFrames(std::vector<uint8_t> song, uint32_t frames) {
    for (size_t i = 0; i + 12 < std::min<size_t>(song.size(), 4096); ++i) {
        if (std::memcmp(&song[i], "Info", 4) == 0 || std::memcmp(&song[i], "Xing", 4) == 0) {
            song[i + 8] = uint8_t(frames >> 24);
            song[i + 9] = uint8_t(frames >> 16);
            song[i + 10] = uint8_t(frames >> 8);
            song[i + 11] = uint8_t(frames);
            return song;
        }
    }
    ADD_FAILURE() << "the song has no Info header";
    return song;
}

}  // namespace

TEST(SongClip, KeepsTheSongCompressedWithTheLengthOfItsFrames) {
    std::string error;
    const auto song = Song();
    const auto clip = AudioClip::FromMp3(song, error, "OdeToJoy");
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_TRUE(clip->compressed());
    EXPECT_EQ(clip->storageBytes(), song.size());  // no samples held
    const auto all = DecodeAll(clip);
    EXPECT_EQ(int64_t(all.size()), clip->samplesPerChannel() * clip->channels());
    float peak = 0;
    for (float s : all) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.05f);

    // Whatever the header claims, the frames decide. A header the scan proves wrong no longer vouches for
    // the encoder's delay and padding, so the length may hold them (the output plays them as silence).
    for (uint32_t claimed : {0xFFFFFFFFu, 0u, 1u, 7u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(claimed);
        const auto lying = AudioClip::FromMp3(WithClaimedFrames(song, claimed), error);
        ASSERT_NE(lying, nullptr) << error;
        EXPECT_GE(lying->samplesPerChannel(), clip->samplesPerChannel());
        EXPECT_LE(lying->samplesPerChannel(), clip->samplesPerChannel() + 2 * 1152);
        const int64_t decoded = int64_t(DecodeAll(lying).size()) / lying->channels();
        EXPECT_LE(decoded, lying->samplesPerChannel());
        EXPECT_GE(decoded, lying->samplesPerChannel() - 2 * 1152);
    }
}

TEST(SongClip, ASeekDecodesTheSameSamplesAsAStraightRead) {
    std::string error;
    const auto clip = AudioClip::FromMp3(Song(), error);
    ASSERT_NE(clip, nullptr) << error;
    const auto all = DecodeAll(clip);
    const size_t ch = size_t(clip->channels());
    AudioClip::Reader reader(clip);
    for (int64_t at : {int64_t(0), int64_t(1), int64_t(1151), int64_t(44100 * 37 + 5), clip->samplesPerChannel() - 10}) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(reader.Seek(at));
        std::vector<float> got(2000 * ch);
        const size_t n = reader.Read(got.data(), 2000);
        ASSERT_EQ(n, size_t(std::min<int64_t>(2000, clip->samplesPerChannel() - at)));
        for (size_t i = 0; i < n * ch; ++i) ASSERT_NEAR(got[i], all[size_t(at) * ch + i], 1e-4) << i;
    }
    ASSERT_TRUE(reader.Seek(clip->samplesPerChannel() + 99));  // past the end: clamped, nothing left
    float one[2];
    EXPECT_EQ(reader.Read(one, 1), 0u);
}

TEST(ClipStreamer, HandsOnDecodedBlocksAndRestartsAtASeek) {
    std::string error;
    const auto clip = AudioClip::FromMp3(Song(), error);
    ASSERT_NE(clip, nullptr) << error;
    const auto all = DecodeAll(clip);
    const size_t ch = size_t(clip->channels());
    engine::ClipStreamer streamer;
    // Plays a stretch the way the audio callback asks for it: 1,024 frames at a time.
    auto play = [&](int64_t from, size_t frames) {
        std::vector<float> buffer(1024 * ch);
        int64_t at = from;
        while (at < from + int64_t(frames)) {
            bool exhausted = false;
            const size_t n = streamer.Take(at, buffer.data(), 1024, exhausted);
            ASSERT_FALSE(exhausted);
            for (size_t i = 0; i < n * ch; ++i) ASSERT_NEAR(buffer[i], all[size_t(at) * ch + i], 1e-4) << at;
            at += int64_t(n);
            if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    streamer.Start(clip, 0);
    ASSERT_TRUE(streamer.WaitReady(5.0));
    play(0, 50000);
    const int64_t revive = 44100 * 61 + 17;  // back to a checkpoint
    streamer.Start(clip, revive);
    ASSERT_TRUE(streamer.WaitReady(5.0));
    bool exhausted = false;
    std::vector<float> first(64 * ch);
    EXPECT_EQ(streamer.Take(revive - 1, first.data(), 64, exhausted), 0u);  // the old position is gone
    play(revive, 30000);

    // At the end the callback is told there is no more, and the position the ring ended at is the length.
    streamer.Start(clip, clip->samplesPerChannel() - 100);
    ASSERT_TRUE(streamer.WaitReady(5.0));
    std::vector<float> tail(1024 * ch);
    size_t got = 0;
    for (int i = 0; i < 2000 && !exhausted; ++i) {
        got += streamer.Take(clip->samplesPerChannel() - 100 + int64_t(got), tail.data(), 1024, exhausted);
        if (!exhausted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(exhausted);
    EXPECT_EQ(got, 100u);
    // Asked from further on (the callback played silence to there), it is still the end.
    EXPECT_EQ(streamer.Take(clip->samplesPerChannel() + 500, tail.data(), 16, exhausted), 0u);
    EXPECT_TRUE(exhausted);
    EXPECT_GT(streamer.blocksDecoded(), 0u);
}
