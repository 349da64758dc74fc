// Where an imported level's obstacles fall in the song as the game plays it: a click track goes in as a
// WAV, the import writes its own MP3, and every `Easy` note must sit on a click heard in that MP3 as the
// game's decoder gives it (an encoder delay left in the file, or a tracker placing beats early, moves
// every note off its click by the same amount).
#include "platform/audio/AudioClip.h"
#include "song/ContentReader.h"
#include "support/ClickTrack.h"
#include "support/E2E.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {
// Where each click starts in decoded audio: the first sample above a third of the click's level after
// at least 0.2 s of quiet.
std::vector<double> ClickStarts(const engine::AudioClip& clip) {
    engine::AudioClip::Reader reader(std::make_shared<engine::AudioClip>(clip));
    std::vector<float> block(4096 * size_t(clip.channels()));
    std::vector<double> starts;
    int64_t frame = 0, lastLoud = -1000000;
    size_t got;
    while ((got = reader.Read(block.data(), 4096)) > 0) {
        for (size_t i = 0; i < got; ++i, ++frame) {
            if (std::fabs(block[i * size_t(clip.channels())]) < 0.15f) continue;
            if (frame - lastLoud > clip.frequency() / 5) starts.push_back(double(frame) / clip.frequency());
            lastLoud = frame;
        }
    }
    return starts;
}
}  // namespace

TEST(ImportTiming, EveryEasyNoteIsOnItsClickInTheSongTheImportWrote) {
    testsupport::TempDir dir;
    for (int channels : {1, 2}) {
        clicktrack::Spec spec;
        spec.bpm = 100;
        spec.seconds = 40;
        spec.firstBeat = 0.37;
        spec.sampleRate = 44100;
        spec.channels = channels;
        const fs::path wav = dir / "click.wav", data = dir / ("data" + std::to_string(channels));
        clicktrack::WriteWav(wav.string(), spec);
        const auto run = e2e::Cadence("import '" + wav.string() + "' --name Click --data-dir '" + data.string() + "'", dir.path());
        ASSERT_EQ(run.rc, 0) << run.err;

        const std::string mp3 = e2e::Slurp(data / "library" / "Click" / "song.mp3");
        std::string error;
        auto clip = engine::AudioClip::FromMp3(std::vector<uint8_t>(mp3.begin(), mp3.end()), error);
        ASSERT_TRUE(clip) << error;
        const std::vector<double> clicks = ClickStarts(*clip);
        // The decoded song has the clicks where the WAV had them.
        const std::vector<double> made = clicktrack::Beats(spec);
        ASSERT_EQ(clicks.size(), made.size());
        for (size_t i = 0; i < clicks.size(); ++i) ASSERT_NEAR(clicks[i], made[i], 0.002) << "click " << i;

        const std::string chartBytes = e2e::Slurp(data / "library" / "Click" / "chart.bin");
        Chart chart;
        ASSERT_TRUE(ReadChart(std::vector<uint8_t>(chartBytes.begin(), chartBytes.end()), "Easy", chart, error)) << error;
        ASSERT_GE(chart.notes.size(), 20u);
        for (const ChartNote& n : chart.notes) {
            auto it = std::lower_bound(clicks.begin(), clicks.end(), n.time);
            double off = 1e9;
            if (it != clicks.end()) off = *it - n.time;
            if (it != clicks.begin() && std::fabs(*(it - 1) - n.time) < std::fabs(off)) off = *(it - 1) - n.time;
            EXPECT_LE(std::fabs(off), 0.002) << channels << " channel(s): the note at " << n.time << " s is " << 1000 * off
                                            << " ms from its click";
        }
    }
}
