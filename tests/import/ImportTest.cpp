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
#include <random>

using namespace songimport;

namespace {
// Takes generated click tracks through decoding, beat tracking and chart making, then checks chart
// writing and obstacle choice on charts filled in by hand, so those last two do not depend on what
// the tracker finds. This helper is the shared front end: it reads blocks until none is left,
// averages stereo to mono and feeds the tracker, whose Finish() comes after the last block. Found
// beats and notes are compared with the known grid of the generated track, with 0.03 s of
// tolerance.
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
        // Read() counts frames, so a stereo block holds 2 * got interleaved samples. The averages
        // fill the first `got` places of `mono`, and only those are fed to the tracker.
        if (d.info().channels == 2)
            for (int64_t i = 0; i < got; ++i) mono[size_t(i)] = (block[size_t(2 * i)] + block[size_t(2 * i + 1)]) / 2;
        tracker.Feed(mono.data(), size_t(got));
    }
    return tracker.Finish();
}

// An empty grid gives 1e9, which fails any tolerance check made on the result.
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

// Music whose beats are not evenly spaced: the beats found follow the clicks, not an even grid between
// the first and the last.
TEST(ImportAnalysis, BeatsThatAreNotEvenlySpacedAreFollowed) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::vector<double> beats;
    };
    std::vector<Case> cases(3);
    cases[0].name = "120 bpm, then 126 bpm from 20 s";
    for (double t = 0.5; t < 39.8; t += 60.0 / (t < 20 ? 120 : 126)) cases[0].beats.push_back(t);
    cases[1].name = "a ritardando from 128 bpm to 112 bpm";
    for (double t = 0.5; t < 39.8; t += 60.0 / (128 - 16 * t / 40)) cases[1].beats.push_back(t);
    cases[2].name = "120 bpm played by hand, each beat up to 15 ms early or late";
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> late(-0.015, 0.015);
    for (int i = 0; i < 78; ++i) cases[2].beats.push_back(0.5 + 0.5 * i + late(rng));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicktrack::Spec spec;
        spec.beatTimes = c.beats;
        clicktrack::WriteWav((dir / "song.wav").string(), spec);
        const SongAnalysis a = Analyse((dir / "song.wav").string());
        size_t heard = 0, onABeat = 0, found = 0;
        for (double b : c.beats) heard += NearestDistance(a.beats, b) <= 0.008;
        for (double b : a.beats) {
            if (b < c.beats.front() - 0.1 || b > c.beats.back() + 0.1) continue;
            ++found;
            onABeat += NearestDistance(c.beats, b) <= 0.008;
        }
        EXPECT_GE(double(heard), 0.9 * double(c.beats.size())) << heard << " of " << c.beats.size() << " beats found";
        EXPECT_GE(double(onABeat), 0.9 * double(found)) << onABeat << " of " << found << " beats found are on a click";
    }
}

// The share of `truth` matched one to one by `found` within 70 ms, as an F-measure.
double FMeasure(const std::vector<double>& found, const std::vector<double>& truth) {
    std::vector<bool> used(truth.size(), false);
    size_t hits = 0;
    for (double f : found)
        for (size_t i = 0; i < truth.size(); ++i)
            if (!used[i] && std::fabs(truth[i] - f) <= 0.07) {
                used[i] = true;
                ++hits;
                break;
            }
    return found.empty() || truth.empty() ? 0 : 2.0 * double(hits) / double(found.size() + truth.size());
}

TEST(ImportAnalysis, BeatsFollowATempoThatJumpsSlowsAndWanders) {
    // 100 bpm, a jump to 150, then slowing to 90, every beat moved by up to 15 ms as a drummer would.
    std::vector<double> truth;
    double t = 0.5, bpm = 100;
    for (int i = 0; i < 96; ++i) {
        if (i == 24) bpm = 150;
        if (i >= 64) bpm = 150 - 60 * (i - 64) / 31.0;
        truth.push_back(t + 0.015 * std::sin(i * 2.3));
        t += 60 / bpm;
    }
    const int rate = 22050;
    const std::vector<float> song = clicktrack::RenderBeats(truth, t + 1, rate);
    BeatTracker tracker(rate);
    tracker.Feed(song.data(), song.size());
    const SongAnalysis a = tracker.Finish();
    EXPECT_GE(FMeasure(a.beats, truth), 0.85);
    // No even grid fits this song: the best grid at the median spacing, placed on any beat, matches
    // under two thirds of it, so a tracker that keeps one tempo fails above.
    double evenBest = 0;
    for (double start : truth) {
        std::vector<double> grid;
        for (double g = start - 200 * 0.4; g < t; g += 0.4) grid.push_back(g);
        evenBest = std::max(evenBest, FMeasure(grid, truth));
    }
    EXPECT_LT(evenBest, 0.67);
    // The tempo curve says where the tempo went: up to 150, and slowing to about 93 at the end.
    ASSERT_GE(a.tempo.size(), 2u);
    double fastest = 0;
    for (const auto& [at, b] : a.tempo) fastest = std::max(fastest, b);
    EXPECT_NEAR(fastest, 150, 8);
    EXPECT_NEAR(a.tempo.back().second, 93, 8);
}

// A song put together from synthesised sounds, for the tests of what marks the beat.
class Mix {
public:
    static constexpr double kPi = 3.14159265358979323846;
    Mix(double seconds, int rate, unsigned seed) : rate_(rate), song_(size_t(seconds * rate), 0.0f), rng_(seed) {}
    template <class Sample>
    void Add(double at, double length, Sample&& sample) {
        const size_t start = size_t(at * rate_);
        for (size_t k = 0; k < size_t(length * rate_) && start + k < song_.size(); ++k)
            song_[start + k] += static_cast<float>(sample(double(k) / rate_));
    }
    // A bass drum: a sine sweeping down to 50 Hz.
    void Kick(double at, double gain) {
        Add(at, 0.2, [&](double t) { return gain * std::exp(-t * 25) * std::sin(2 * kPi * (50 * t + 60 * (1 - std::exp(-t * 30)) / 30)); });
    }
    // A hat or a ride: noise with its low end taken off (a second difference), as a cymbal has no bass.
    void Cymbal(double at, double length, double decay, double gain) {
        std::uniform_real_distribution<double> noise(-1, 1);
        double n1 = 0, n2 = 0;
        Add(at, length, [&](double t) {
            const double n0 = noise(rng_), v = n0 - 2 * n1 + n2;
            n2 = n1;
            n1 = n0;
            return gain * std::exp(-t * decay) * v;
        });
    }
    // A plucked or struck note: `harmonics` partials falling off as 1/h.
    void Note(double at, double length, double decay, double frequency, double gain, int harmonics) {
        Add(at, length, [&](double t) {
            double v = 0;
            for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * kPi * h * frequency * t) / h;
            return gain * std::exp(-t * decay) * v;
        });
    }
    SongAnalysis Analyse() const {
        BeatTracker tracker(rate_);
        tracker.Feed(song_.data(), song_.size());
        return tracker.Finish();
    }

private:
    int rate_;
    std::vector<float> song_;
    std::mt19937 rng_;
};

// A dance groove whose off-beats are louder than its beats (an open hat and the bass note between the
// kicks): the beat is where the bass drum falls.
TEST(ImportAnalysis, TheBeatIsOnTheBassDrumWhenTheOffBeatsAreLouder) {
    const double period = 60.0 / 124;
    std::vector<double> kicks;
    for (double t = 0.5; t < 30; t += period) kicks.push_back(t);
    Mix mix(31, 22050, 5);
    for (size_t i = 0; i < kicks.size(); ++i) {
        mix.Kick(kicks[i], 0.5);
        const double off = kicks[i] + period / 2;
        mix.Cymbal(off, 0.15, 20, 0.25);
        mix.Note(off, 0.2, 10, i % 8 < 4 ? 110 : 147, 0.4, 4);
    }
    EXPECT_GE(FMeasure(mix.Analyse().beats, kicks), 0.9);
}

// A slow ballad: piano sixteenths through each chord, the quarters a little louder, a kick on the bar
// and a rim on its third beat. Its eighths are as even a pulse as its beats; the chords, which change
// with the bar, say the beat is the slower one.
TEST(ImportAnalysis, ASlowBalladIsReadAtItsBeatNotItsEighths) {
    const double bpm = 66, beat = 60 / bpm;
    const double chords[4][3] = {{261.6, 329.6, 392.0}, {220.0, 261.6, 329.6}, {174.6, 220.0, 261.6}, {196.0, 246.9, 293.7}};
    std::vector<double> truth;
    Mix mix(40, 22050, 1);
    for (int b = 0; b < 40 / beat - 2; ++b) {
        const double t0 = 0.5 + b * beat;
        truth.push_back(t0);
        const auto& chord = chords[(b / 4) % 4];
        for (int x = 0; x < 4; ++x) mix.Note(t0 + x * beat / 4, 0.4, 6, x == 3 ? 2 * chord[1] : chord[x], x == 0 ? 0.3 : 0.22, 2);
        if (b % 4 == 0) {
            mix.Note(t0, 2 * beat, 1.5, chord[0] / 4, 0.2, 1);
            mix.Kick(t0, 0.3);
        }
        if (b % 4 == 2) mix.Note(t0, 0.04, 100, 1700, 0.15, 1);
    }
    const SongAnalysis a = mix.Analyse();
    EXPECT_NEAR(a.bpm, bpm, 2);
    EXPECT_GE(FMeasure(a.beats, truth), 0.9);
}

// Fast swing: a walking bass and the ride on every beat, the hat on two and four, the ride's swung
// eighth before them, a chord on each bar. Every other beat is the stronger (a kick on one and three),
// and a tracker held to one tempo reads it at half; the beat is still all of them.
TEST(ImportAnalysis, FastSwingIsReadAtItsBeatNotEveryOtherOne) {
    const double bpm = 172, beat = 60 / bpm;
    const double walk[8] = {98.0, 110.0, 123.5, 130.8, 146.8, 130.8, 123.5, 110.0};
    const double chords[4] = {392.0, 329.6, 261.6, 293.7};
    std::vector<double> truth;
    Mix mix(36, 22050, 9);
    for (int b = 0; b < 35 / beat; ++b) {
        const double t0 = 0.5 + b * beat;
        truth.push_back(t0);
        mix.Note(t0, 0.3, 8, walk[b % 8], 0.35, 2);
        if (b % 4 == 0)
            for (double ratio : {1.0, 1.26, 1.5}) mix.Note(t0, 4 * beat, 1.5, chords[(b / 4) % 4] * ratio, 0.08, 1);
        mix.Cymbal(t0, 0.25, 12, b % 2 ? 0.1 : 0.15);
        if (b % 2) {
            mix.Cymbal(t0, 0.25, 12, 0.12);
            mix.Cymbal(t0 - beat / 3, 0.25, 12, 0.07);
        } else {
            mix.Kick(t0, 0.3);
        }
    }
    const SongAnalysis a = mix.Analyse();
    EXPECT_NEAR(a.bpm, bpm, 3);
    EXPECT_GE(FMeasure(a.beats, truth), 0.9);
}

// How clearly a song has a beat decides whether the import makes a level of it at all (it takes 0.05 and
// more). A slow ballad whose weight falls on the bar and its middle (kick and a new chord on one, bass and
// a rim on three, a faint harp between) repeats most plainly every two beats, two seconds at 60 bpm: a
// period slower than any beat, so a measure taken at the beat alone found almost nothing repeating and
// the song was refused. Noise and a held tone (with a recording's faint hiss: a tone exact to the last
// bit beats against the analysis hop) stay below what the import takes.
TEST(ImportAnalysis, ASlowBalladHasAClearBeatAndNoiseOrAHeldToneHasNone) {
    const double beat = 1.0;
    const double chords[4][3] = {{261.6, 329.6, 392.0}, {220.0, 261.6, 329.6}, {174.6, 220.0, 261.6}, {196.0, 246.9, 293.7}};
    Mix ballad(40, 22050, 1);
    for (int b = 0; b < 38; ++b) {
        const double t0 = 0.5 + b * beat;
        const auto& chord = chords[(b / 4) % 4];
        for (int x = 0; x < 4; ++x) ballad.Note(t0 + x * beat / 4, 0.4, 6, x == 3 ? 2 * chord[1] : chord[x], 0.005, 2);
        if (b % 4 == 0) {
            ballad.Note(t0, 2 * beat, 1.5, chord[0] / 4, 0.4, 1);
            for (double c : chord) ballad.Note(t0, 2 * beat, 2, 2 * c, 0.2, 6);
            ballad.Kick(t0, 0.6);
        }
        if (b % 4 == 2) {
            ballad.Note(t0, 0.04, 100, 1700, 0.3, 1);
            ballad.Note(t0, 2 * beat, 1.5, chord[0] / 4, 0.4, 1);
        }
    }
    Mix noise(40, 22050, 2);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> hiss(-0.3, 0.3);
    noise.Add(0, 40, [&](double) { return hiss(rng); });
    Mix tone(40, 22050, 3);
    tone.Note(0, 40, 0, 220, 0.3, 1);
    std::uniform_real_distribution<double> faint(-1e-4, 1e-4);
    tone.Add(0, 40, [&](double) { return faint(rng); });
    const struct {
        const char* name;
        const Mix& song;
        bool clear;
    } cases[] = {{"a 60 bpm ballad", ballad, true}, {"noise", noise, false}, {"a held tone", tone, false}};
    for (const auto& c : cases) {
        const double clarity = c.song.Analyse().beatClarity;
        if (c.clear)
            EXPECT_GE(clarity, 0.15) << c.name;
        else
            EXPECT_LT(clarity, 0.05) << c.name;
    }
}

// A song that ends in a long silence (a recording's faint hiss, 80 dB down): no beats go on in it.
TEST(ImportAnalysis, TheBeatsStopWhereTheSongEndsInSilence) {
    std::vector<double> truth;
    for (double t = 0.5; t < 20; t += 0.5) truth.push_back(t);
    const int rate = 22050;
    std::vector<float> song = clicktrack::RenderBeats(truth, 21, rate);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> hiss(-1e-4f, 1e-4f);
    song.resize(size_t(40 * rate), 0.0f);
    for (float& v : song) v += hiss(rng);
    BeatTracker tracker(rate);
    tracker.Feed(song.data(), song.size());
    const SongAnalysis a = tracker.Finish();
    ASSERT_FALSE(a.beats.empty());
    EXPECT_LT(a.beats.back(), truth.back() + 1.0);
    EXPECT_GE(FMeasure(a.beats, truth), 0.95);
}

// Easy takes every k-th beat, the smallest k that keeps its notes a second or more apart; no tab lays a
// note in a quiet passage.
TEST(ImportChart, TabsGrowFromSparseToDenseEasyTakesEveryKthBeatAndQuietPassagesStayFree) {
    testsupport::TempDir dir;
    const struct {
        double bpm;
        int stride;
    } cases[] = {
        {138, 3},  // 0.43 s a beat: every third, 1.30 s apart
        {120, 2},  // 0.5 s: every second, exactly a second apart even measured a hair off
        {60, 1},   // a beat a second: every beat
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpm) + " bpm");
        clicktrack::Spec spec;
        spec.bpm = c.bpm;
        spec.silentSpans = {{15, 22}};
        clicktrack::WriteWav((dir / "click.wav").string(), spec);
        const SongAnalysis a = Analyse((dir / "click.wav").string());
        const ImportChart chart = MakeChart(a);
        const auto& easy = chart.tabs[1];
        ASSERT_GE(easy.size(), 10u);
        for (int t = 1; t < kTabCount; ++t) EXPECT_LE(chart.tabs[size_t(t - 1)].size(), chart.tabs[size_t(t)].size()) << "tab " << t;
        EXPECT_EQ(chart.easyStride, c.stride);
        const double spacing = c.stride * 60.0 / c.bpm;
        const auto grid = clicktrack::Beats(spec);
        for (size_t i = 0; i < easy.size(); ++i) {
            EXPECT_LE(NearestDistance(grid, easy[i]), 0.03) << "Easy note at " << easy[i] << " is off the beat";
            EXPECT_GE(easy[i], kLeadInSeconds);
            // (the first click after the gap is at 22.0 s; its note may sit a millisecond before)
            if (i > 0 && !(easy[i - 1] < 15 && easy[i] > 21.9)) {
                EXPECT_NEAR(easy[i] - easy[i - 1], spacing, 0.03) << "Easy notes at " << easy[i - 1] << " and " << easy[i];
            }
        }
        // The clicks stop from 15 s to 22 s: the passage found is about that, and inside it (its edges
        // aside, where the detection may reach either way) no tab has a note.
        ASSERT_EQ(chart.quiet.size(), 1u);
        EXPECT_NEAR(chart.quiet[0].first, 15, 0.8);
        EXPECT_NEAR(chart.quiet[0].second, 22, 0.8);
        for (int t = 0; t < kTabCount; ++t) {
            const auto& tab = chart.tabs[size_t(t)];
            const auto inQuiet = std::count_if(tab.begin(), tab.end(), [](double n) { return n > 15.8 && n < 21.2; });
            EXPECT_EQ(inQuiet, 0) << NoteTabName(static_cast<NoteTab>(t)) << " has notes in the quiet passage";
        }
    }
}

TEST(ImportChart, ChartFileReadsBackWithTheSameNotesInEveryTab) {
    ImportChart chart;
    chart.bpm = 123.4;
    // The tempo is stored as whole microseconds per quarter note: 60e6 / 123.4 = 486223.66 becomes
    // 486224. The tempo read back is therefore slightly off, hence the 0.01 tolerance.
    chart.usPerQuarter = static_cast<uint32_t>(std::lround(60e6 / chart.bpm));
    // Each tab gets its own note count and spacing (50 notes at 0.37 s, then 100 at 0.185 s), so
    // reading the wrong tab shows up at once. Times are put on the tick grid first, which lets
    // them survive the file to within 1e-9.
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
    // Fixed durations on both sides of the 1.30 s spacing: 1.0 and 1.2 s fit, 1.5 s does not.
    // Other names have no duration at all.
    const ObstacleDuration durations = [](const std::string& n) -> std::optional<float> {
        if (n == "Jump" || n == "Rope") return 1.0f;
        if (n == "Slide" || n == "OldHurdle") return 1.2f;
        if (n == "Climb" || n == "Swing") return 1.5f;
        return std::nullopt;
    };
    const SceneCfg cfg = MakeSceneCfg("Mine", "My song", chart, durations);
    EXPECT_TRUE(cfg.unlockAtStart);
    // There must be at least one obstacle for each of the 40 Easy notes.
    EXPECT_GE(cfg.lstObstacleStr.size(), chart.tabs[1].size());
    std::set<std::string> used(cfg.lstObstacleStr.begin(), cfg.lstObstacleStr.end());
    EXPECT_TRUE(used.count("Jump") && used.count("Slide"));
    EXPECT_FALSE(used.count("Climb") || used.count("Swing")) << "1.5 s actions do not fit 1.3 s between notes";
}

// Where a song's tempo settles, from its beats: one point for a steady song however a drummer's hand
// moves its beats, a point at the very beat a jump lands on, a few steps down a ritardando.
TEST(ImportChart, TheTempoCurveHasAPointWhereverTheTempoSettles) {
    auto beatsOf = [](const std::vector<std::pair<int, double>>& bpmFrom, int count, double hand) {
        std::vector<double> beats;
        double t = 1, bpm = bpmFrom[0].second;
        for (int i = 0; i < count; ++i) {
            for (const auto& [from, b] : bpmFrom)
                if (i == from) bpm = b;
            beats.push_back(t + hand * std::sin(i * 2.3));
            t += 60 / bpm;
        }
        return beats;
    };
    {
        const auto curve = SettledTempo(beatsOf({{0, 120}}, 120, 0.018));
        ASSERT_EQ(curve.size(), 1u) << "a steady song, hand timed";
        EXPECT_NEAR(curve[0].second, 120, 1.5);
    }
    {
        const auto beats = beatsOf({{0, 100}, {50, 140}}, 120, 0.01);
        const auto curve = SettledTempo(beats);
        ASSERT_EQ(curve.size(), 2u) << "one jump";
        EXPECT_NEAR(curve[0].second, 100, 1);
        EXPECT_NEAR(curve[1].second, 140, 1.5);
        EXPECT_DOUBLE_EQ(curve[1].first, beats[50]) << "the first beat of the new tempo's spacing";
    }
    {
        std::vector<std::pair<int, double>> slowing;
        for (int i = 0; i < 40; ++i) slowing.emplace_back(40 + i, 120 - 30 * i / 39.0);
        const auto curve = SettledTempo(beatsOf(slowing, 120, 0));
        ASSERT_GE(curve.size(), 3u) << "a ritardando from 120 to 90";
        EXPECT_LE(curve.size(), 7u);
        EXPECT_NEAR(curve.front().second, 120, 1);
        EXPECT_NEAR(curve.back().second, 90, 2);
        for (size_t i = 1; i < curve.size(); ++i) EXPECT_LT(curve[i].second, curve[i - 1].second * 0.97);
    }
}

// The level's speed follows the tempo points: the first its speed (5 at 100 bpm up to 6 at 140), each
// later one that speed scaled by the tempo ratio to a gentle power, within 4 to 8, changing over a second
// around the point; none where the speed would not change.
TEST(ImportLevel, TheSceneRunsFasterWhereTheSongIsFasterAndAtOneSpeedOtherwise) {
    const struct {
        std::vector<std::pair<double, double>> tempo;
        const char* knots;
        const char* what;
    } cases[] = {
        {{{1, 100}}, "[]", "one tempo"},
        {{{1, 100}, {30, 101}}, "[]", "a change too small to change the speed"},
        {{{1, 100}, {30, 140}, {70, 120}}, "[[29.5,5.0],[30.5,6.0],[69.5,6.0],[70.5,5.5]]", "inside the band"},
        {{{1, 100}, {3, 140}}, "[[2.5,5.0],[3.5,6.0]]", ""},
        {{{1, 100}, {2, 140}}, "[[1.75,5.0],[2.25,6.0]]", "closer than four seconds"},
        {{{1, 65}, {30, 94}}, "[[29.5,5.0],[30.5,6.1]]", "a ballad below the band"},
        {{{1, 150}, {30, 190}}, "[[29.5,6.0],[30.5,6.8]]", "above the band"},
        {{{1, 190}, {30, 150}}, "[[29.5,6.0],[30.5,5.3]]", "slowing down above the band"},
        {{{1, 60}, {30, 180}}, "[[29.5,5.0],[30.5,8.0]]", "three times the tempo: held at the fastest"},
        {{{1, 180}, {30, 60}, {50, 62}}, "[[29.5,6.0],[30.5,4.0]]", "a third of it: held at the slowest"},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeedCurveOf(c.tempo).dump(), c.knots) << c.what;

    ImportChart chart;
    chart.bpm = 100;
    for (int i = 0; i < 40; ++i) chart.tabs[1].push_back(2 + i * 1.2);
    chart.tempo = {{1, 100}};
    nlohmann::json steady = nlohmann::json::parse(MakeSceneText(chart))["objects"][0]["overrides"]["BattleManager:BattleManager"];
    EXPECT_EQ(steady["baseSpeed"], 5.0);
    EXPECT_FALSE(steady.contains("speedCurve")) << "a steady song's scene is as it always was";
    chart.bpm = 140;
    chart.tempo = {{1, 100}, {30, 140}};
    nlohmann::json changing = nlohmann::json::parse(MakeSceneText(chart))["objects"][0]["overrides"]["BattleManager:BattleManager"];
    EXPECT_EQ(changing["baseSpeed"], 5.0) << "the speed the song starts at";
    EXPECT_EQ(changing["speedCurve"].dump(), "[[29.5,5.0],[30.5,6.0]]");
}

// Easy keeps a note every one to two seconds on each tempo a song settles on: a song at 75 a minute that
// jumps to 160, whose main tempo is the slower one, does not get a note on every beat at 160.
TEST(ImportChart, EasyKeepsItsSpacingOnEachTempoOfTheSong) {
    SongAnalysis a;
    a.seconds = 62;
    a.bpm = 75;
    a.frameSeconds = 0.01;
    a.loudness.assign(6200, 0.5f);
    a.strength.assign(6200, 1.0f);
    for (double t = 0.5; t < 30; t += 0.8) a.beats.push_back(t);
    for (double t = a.beats.back() + 0.8; t < 61; t += 60.0 / 160) a.beats.push_back(t);
    const ImportChart chart = MakeChart(a);
    ASSERT_EQ(chart.tempo.size(), 2u);
    const auto& easy = chart.tabs[1];
    int fast = 0;
    for (size_t j = 1; j < easy.size(); ++j) {
        const double gap = easy[j] - easy[j - 1];
        EXPECT_GE(gap, 0.9) << "Easy notes at " << easy[j - 1] << " and " << easy[j];
        EXPECT_LE(gap, 2.1) << "Easy notes at " << easy[j - 1] << " and " << easy[j];
        fast += easy[j - 1] > 31;
    }
    EXPECT_GE(fast, 20) << "the fast half has its notes too";
    EXPECT_NEAR(chart.easySpacing, 3 * 60.0 / 160, 0.01) << "the closest pair, which an action must fit";
}
