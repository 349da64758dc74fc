// The import's parts on songs made in the test: the beat grid found in a click track, the tabs built on
// it, and the chart file read back by the game's own reader.
#include "import/BeatTracker.h"
#include "import/ChartMaker.h"
#include "import/ChartWriter.h"
#include "import/LevelMaker.h"
#include "import/SongDecoder.h"
#include "song/ContentReader.h"
#include "support/ClickTrack.h"
#include "support/E2E.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace songimport;

namespace {
SongAnalysis Analyse(const std::string& path) {
    SongDecoder d;
    std::string error;
    EXPECT_TRUE(d.Open(path, error)) << error;
    BeatTracker tracker(d.info().sampleRate);
    std::vector<float> block, mono;
    while (true) {
        const int64_t got = d.Read(block, 4096, error);
        if (got <= 0) break;
        mono.assign(block.begin(), block.begin() + got * d.info().channels);
        if (d.info().channels == 2)
            for (int64_t i = 0; i < got; ++i) mono[size_t(i)] = (block[size_t(2 * i)] + block[size_t(2 * i + 1)]) / 2;
        tracker.Feed(mono.data(), size_t(got));
    }
    return tracker.Finish();
}

double NearestDistance(const std::vector<double>& grid, double t) {
    double best = 1e9;
    for (double g : grid) best = std::min(best, std::fabs(g - t));
    return best;
}
}  // namespace

TEST(ImportAnalysis, ClickTracksGiveTheirTempoAndBeats) {
    testsupport::TempDir dir;
    for (double bpm : {90.0, 120.0, 150.0}) {
        clicktrack::Spec spec;
        spec.bpm = bpm;
        const std::string wav = (dir / "click.wav").string();
        clicktrack::WriteWav(wav, spec);
        const SongAnalysis a = Analyse(wav);
        EXPECT_NEAR(a.bpm, bpm, bpm * 0.01) << "at " << bpm << " bpm";
        const auto grid = clicktrack::Beats(spec);
        size_t onGrid = 0;
        for (double b : a.beats) onGrid += NearestDistance(grid, b) <= 0.03;
        EXPECT_GE(double(onGrid), 0.95 * double(grid.size())) << "at " << bpm << " bpm";
    }
}

TEST(ImportChart, TabsGrowFromSparseToDenseAndEasyKeepsToTheBeatOneToTwoSecondsApart) {
    testsupport::TempDir dir;
    clicktrack::Spec spec;
    spec.bpm = 138;  // a beat every 0.43 s: Easy must take every third
    spec.silentSpans = {{15, 22}};
    clicktrack::WriteWav((dir / "click.wav").string(), spec);
    const SongAnalysis a = Analyse((dir / "click.wav").string());
    const ImportChart chart = MakeChart(a);
    const auto& easy = chart.tabs[1];
    ASSERT_GE(easy.size(), 10u);
    for (int t = 1; t < kTabCount; ++t) EXPECT_LE(chart.tabs[size_t(t - 1)].size(), chart.tabs[size_t(t)].size()) << "tab " << t;
    const auto grid = clicktrack::Beats(spec);
    for (size_t i = 0; i < easy.size(); ++i) {
        EXPECT_LE(NearestDistance(grid, easy[i]), 0.03) << "Easy note at " << easy[i] << " is off the beat";
        EXPECT_GE(easy[i], kLeadInSeconds);
        EXPECT_FALSE(easy[i] > 15.2 && easy[i] < 21.8) << "Easy note at " << easy[i] << " in the quiet passage";
        if (i > 0 && !(easy[i - 1] < 15 && easy[i] > 22)) {
            EXPECT_GE(easy[i] - easy[i - 1], 1.0 - 0.03);
            EXPECT_LE(easy[i] - easy[i - 1], 2.0);
        }
    }
    ASSERT_EQ(chart.quiet.size(), 1u);
    EXPECT_NEAR(chart.quiet[0].first, 15, 0.8);
    EXPECT_NEAR(chart.quiet[0].second, 22, 0.8);
}

TEST(ImportChart, ChartFileReadsBackWithTheSameNotesInEveryTab) {
    ImportChart chart;
    chart.bpm = 123.4;
    chart.usPerQuarter = static_cast<uint32_t>(std::lround(60e6 / chart.bpm));
    for (int t = 0; t < kTabCount; ++t)
        for (int i = 0; i < 50 * (t + 1); ++i) chart.tabs[size_t(t)].push_back(OnTickGrid(chart, 2.0 + i * 0.37 / (t + 1)));
    const auto bytes = WriteChartFile(chart, "A title");
    for (int t = 0; t < kTabCount; ++t) {
        Chart read;
        std::string error;
        ASSERT_TRUE(ReadChart(bytes, NoteTabName(static_cast<NoteTab>(t)), read, error)) << error;
        EXPECT_TRUE(read.warnings.empty());
        EXPECT_NEAR(read.tempo, 123.4, 0.01);
        ASSERT_EQ(read.notes.size(), chart.tabs[size_t(t)].size());
        for (size_t i = 0; i < read.notes.size(); ++i) EXPECT_NEAR(read.notes[i].time, chart.tabs[size_t(t)][i], 1e-9);
    }
}

TEST(ImportLevel, ObstacleSequenceUsesOnlyActionsThatEndBeforeTheNextNote) {
    ImportChart chart;
    chart.bpm = 138;
    chart.easySpacing = 3 * 60 / 138.0;  // 1.30 s
    for (int i = 0; i < 40; ++i) chart.tabs[1].push_back(2 + i * chart.easySpacing);
    const ObstacleDuration durations = [](const std::string& n) -> std::optional<float> {
        if (n == "Jump" || n == "Rope") return 1.0f;
        if (n == "Slide" || n == "OldHurdle") return 1.2f;
        if (n == "Climb" || n == "Swing") return 1.5f;
        return std::nullopt;
    };
    const SceneCfg cfg = MakeSceneCfg("Mine", "My song", chart, durations);
    EXPECT_TRUE(cfg.unlockAtStart);
    EXPECT_GE(cfg.lstObstacleStr.size(), chart.tabs[1].size());
    std::set<std::string> used(cfg.lstObstacleStr.begin(), cfg.lstObstacleStr.end());
    EXPECT_TRUE(used.count("Jump") && used.count("Slide"));
    EXPECT_FALSE(used.count("Climb") || used.count("Swing")) << "1.5 s actions do not fit 1.3 s between notes";
}
