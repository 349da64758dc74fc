// The MP3 the import writes, encoded in stretches on several threads: as the game decodes it, it holds
// the song's samples exactly (no delay, no padding, nothing missing or doubled), the joins between
// stretches sound like the rest, and the Info frame is the one LAME writes for a song encoded in one pass.
#include "import/Mp3Encoder.h"
#include "platform/audio/AudioClip.h"
#include "support/E2E.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace fs = std::filesystem;

namespace {
using songimport::Mp3Encoder;

// Tones, noise and a sharp attack every 0.4 s (the attacks make LAME switch to short blocks, where a
// badly joined stretch shows first); the two channels differ.
std::vector<float> Song(int64_t frames, int rate, int channels) {
    std::vector<float> s(size_t(frames * channels));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    const double pi = 3.14159265358979323846;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate, sinceHit = std::fmod(t, 0.4);
        const double hit = 0.5 * std::exp(-sinceHit * 60) * std::sin(2 * pi * 3000 * sinceHit);
        for (int c = 0; c < channels; ++c)
            s[size_t(i * channels + c)] = float(0.25 * std::sin(2 * pi * (220 + 110 * c) * t) +
                                                0.15 * std::sin(2 * pi * 1375 * t + c) + (c == 0 ? hit : 0.7 * hit)) +
                                          noise(random);
    }
    return s;
}

std::vector<uint8_t> Encode(const std::vector<float>& song, int rate, int channels, int threads, const fs::path& file,
                            bool inStretches = true) {
    Mp3Encoder encoder(threads);
    std::string error;
    EXPECT_TRUE(encoder.Open(file.string(), rate, channels, error)) << error;
    EXPECT_EQ(encoder.inStretches(), inStretches);
    // Blocks of an odd size, so stretch ends fall inside them.
    const size_t frames = song.size() / size_t(channels), block = 10007;
    for (size_t at = 0; at < frames; at += block)
        EXPECT_TRUE(encoder.Write(&song[at * size_t(channels)], std::min(block, frames - at), error)) << error;
    EXPECT_TRUE(encoder.Finish(error)) << error;
    const std::string bytes = e2e::Slurp(file);
    return {bytes.begin(), bytes.end()};
}

std::vector<float> Decode(const std::vector<uint8_t>& mp3, int& channels, int* rate = nullptr) {
    std::string error;
    auto clip = engine::AudioClip::FromMp3(mp3, error);
    EXPECT_TRUE(clip) << error;
    if (!clip) return {};
    channels = clip->channels();
    if (rate) *rate = clip->frequency();
    engine::AudioClip::Reader reader(clip);
    std::vector<float> out(size_t(clip->samplesPerChannel() + 4096) * size_t(channels));
    size_t got = 0, n;
    while ((n = reader.Read(out.data() + got * size_t(channels), 4096)) > 0) got += n;
    out.resize(got * size_t(channels));
    return out;
}
}  // namespace

TEST(Mp3Encoder, StretchesJoinWithoutASeamAndTheSongDecodesToItsExactSamples) {
    testsupport::TempDir dir;
    struct Case {
        int rate, channels;
        double stretches;  // the song's length in stretches
    };
    // 44.1 kHz has frames of 1,152 samples, 22.05 kHz of 576. Lengths that end inside a stretch, inside
    // the frames one stretch hears after its own, and inside the frames the next hears before its own.
    const int64_t t = Mp3Encoder::kStretchFrames;
    for (const Case c : {Case{44100, 2, 3.4}, Case{22050, 1, 3.4}, Case{44100, 2, 2 + 1.0 / double(t)},
                         Case{22050, 2, 2 - 2.0 / double(t)}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channel(s), " +
                     std::to_string(c.stretches) + " stretches");
        const int frameSamples = c.rate >= 32000 ? 1152 : 576;
        const int64_t frames = int64_t(c.stretches * double(t * frameSamples));
        const std::vector<float> song = Song(frames, c.rate, c.channels);
        const std::vector<uint8_t> mp3 = Encode(song, c.rate, c.channels, 3, dir / "three.mp3");
        EXPECT_EQ(mp3, Encode(song, c.rate, c.channels, 1, dir / "one.mp3")) << "the file does not depend on the threads";

        int channels = 0;
        const std::vector<float> decoded = Decode(mp3, channels);
        ASSERT_EQ(channels, c.channels);
        ASSERT_EQ(decoded.size(), song.size()) << "every sample of the song once, none of the encoder's";

        // Signal to noise in windows of 576 samples: those around a join against the others.
        const int64_t stretch = t * frameSamples, window = 576;
        std::vector<double> atJoins, elsewhere;
        for (int64_t w = 0; w + window <= frames; w += window) {
            double signal = 0, noise = 0;
            for (size_t i = size_t(w * channels); i < size_t((w + window) * channels); ++i) {
                signal += double(song[i]) * song[i];
                noise += double(song[i] - decoded[i]) * (song[i] - decoded[i]);
            }
            const double snr = 10 * std::log10(signal / std::max(noise, 1e-12));
            const int64_t fromJoin = (w + window / 2) % stretch;
            (std::min(fromJoin, stretch - fromJoin) < 2 * frameSamples ? atJoins : elsewhere).push_back(snr);
        }
        ASSERT_FALSE(atJoins.empty());
        std::sort(elsewhere.begin(), elsewhere.end());
        const double typical = elsewhere[elsewhere.size() / 2], worstElsewhere = elsewhere[elsewhere.size() / 100];
        EXPECT_GT(typical, 15) << "the song sounds like itself";
        for (double snr : atJoins) EXPECT_GT(snr, std::min(worstElsewhere, typical - 6)) << "a join is heard";
    }
}

TEST(Mp3Encoder, TheInfoFrameRebuiltFromTheFramesIsTheOneLameWritesForOnePass) {
    for (const int rate : {44100, 22050}) {
        const int channels = 2;
        const int64_t frames = rate * 12;
        const std::vector<float> song = Song(frames, rate, channels);
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        for (int64_t i = 0; i < frames; ++i) left[size_t(i)] = song[size_t(2 * i)], right[size_t(i)] = song[size_t(2 * i + 1)];
        lame_t l = lame_init();
        lame_set_in_samplerate(l, rate);
        lame_set_num_channels(l, channels);
        lame_set_brate(l, 160);
        lame_set_disable_reservoir(l, 1);
        lame_set_bWriteVbrTag(l, 1);
        ASSERT_GE(lame_init_params(l), 0);
        std::vector<unsigned char> out(size_t(frames) * 2 + 7200), lamesOwn(7200);
        int used = lame_encode_buffer_ieee_float(l, left.data(), right.data(), int(frames), out.data(), int(out.size()));
        ASSERT_GE(used, 0);
        used += lame_encode_flush(l, out.data() + used, int(out.size()) - used);
        lamesOwn.resize(lame_get_lametag_frame(l, lamesOwn.data(), lamesOwn.size()));
        const int delay = lame_get_encoder_delay(l), frameSamples = lame_get_framesize(l);
        lame_close(l);
        ASSERT_GT(lamesOwn.size(), 0u);

        // The frames after LAME's placeholder, and a frame of LAME's that knows nothing of them.
        const size_t audioFrom = lamesOwn.size();
        std::vector<uint16_t> kbps;
        for (size_t at = audioFrom; at < size_t(used);) {
            const int bitrate = 160;  // constant: every frame's header says so
            const bool mpeg1 = ((out[at + 1] >> 3) & 3) == 3;
            at += size_t((mpeg1 ? 144000 : 72000) * bitrate / rate + ((out[at + 2] >> 1) & 1));
            kbps.push_back(bitrate);
        }
        std::vector<unsigned char> rebuilt = lamesOwn;
        // Zero what the rewrite must fill in: frames, bytes, seek table, padding, lengths and CRCs.
        const size_t xing = rate >= 32000 ? 36 : 21, ext = xing + 120;
        std::fill(rebuilt.begin() + std::ptrdiff_t(xing + 8), rebuilt.begin() + std::ptrdiff_t(xing + 116), 0);
        std::fill(rebuilt.begin() + std::ptrdiff_t(ext + 22), rebuilt.begin() + std::ptrdiff_t(ext + 24), 0);
        std::fill(rebuilt.begin() + std::ptrdiff_t(ext + 28), rebuilt.begin() + std::ptrdiff_t(ext + 36), 0);
        const uint16_t crc = songimport::Crc16(out.data() + audioFrom, size_t(used) - audioFrom);
        ASSERT_TRUE(songimport::RewriteInfoFrame(rebuilt, kbps, size_t(used) - audioFrom, crc, frames, delay, frameSamples));
        EXPECT_EQ(rebuilt, lamesOwn) << rate << " Hz";
    }
}

TEST(Mp3Encoder, ASongLameResamplesIsEncodedInOnePassAndKeepsItsLength) {
    testsupport::TempDir dir;
    const int64_t frames = 96000 * 12;
    const std::vector<uint8_t> mp3 = Encode(Song(frames, 96000, 2), 96000, 2, 3, dir / "song.mp3", false);
    int channels = 0, rate = 0;
    const std::vector<float> decoded = Decode(mp3, channels, &rate);
    ASSERT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000);
    EXPECT_NEAR(double(decoded.size() / 2), double(frames) / 2, 2) << "the encoder's delay and padding are dropped";
}
