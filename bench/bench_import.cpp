// Importing songs: accuracy against a known beat grid, and speed and memory on long songs.
//
// Accuracy: the four shipped songs were rendered from MIDI files whose beat grid is known
// (tools/levels/NAME.mid; bench/data/NAME.beats.json holds every quarter note's time, written by
// tools/beat_grid.py). Each shipped MP3 is imported as a player would, and the import's beats (its
// import.json) and its Easy tab (its chart.bin) are checked against the grid at +-70 ms: tempo error,
// precision, recall, F-measure and mean offset of the beats, and the share of Easy notes on the grid.
// Goals: tempo within 2 %, F-measure at least 0.9, at least 90 % of Easy on the grid.
//
// The evaluation corpus (tools/make_beat_corpus.py; bench/data/README): 44 songs of eleven styles from five
// sources with their beat times known, split once into a tuning half and a held-out half, and 19 more
// songs for tuning alone. Each song is imported as a player would and scored beside aubio's own tracker
// (aubiotrack) on the same file: F at +-70 ms over the beats from 5 s on (both trackers take a few
// seconds to settle), the share of Easy notes within 70 ms of a true beat, and the tempo found (median
// beat spacing) against the true one. A table per half follows the benchmark output. The corpus is read
// from CADENCE_BEAT_CORPUS (default build/beat-corpus); without it those benchmarks are left out.
//
// Speed: a 3-minute song (the shipped songs back to back), as an MP3 (kept as it is) and as a stereo
// 44.1 kHz WAV (encoded to MP3 on the way). Goal: under 3 s on one core. Memory: the peak resident size
// of a process importing a 10-minute stereo WAV. Goal: under 200 MB.
#include <benchmark/benchmark.h>

#include "data/PlayerLibrary.h"
#include "import/Mp3Encoder.h"
#include "import/SongDecoder.h"
#include "import/SongImporter.h"
#include "song/ContentReader.h"
#include "BenchSupport.h"

#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* kSongs[] = {"OdeToJoy", "Greensleeves", "CanonInD", "TwinkleStar"};
constexpr double kTolerance = 0.070;

// The songs and libraries the benchmarks make (a 10-minute WAV is 100 MB) go to the scratch folder, removed
// at the end.
using bench::Scratch;

std::optional<float> SecondAction(const std::string&) { return 1.0f; }

bool Import(const fs::path& file, const std::string& name, songimport::ImportResult& result) {
    PlayerLibrary::SetDataDir((Scratch() / "data").string());
    songimport::ImportRequest req;
    req.file = file.string();
    req.name = name;
    req.replace = true;
    std::string error;
    const bool ok = songimport::ImportSong(req, SecondAction, nullptr, result, error);
    if (!ok) std::fprintf(stderr, "import of %s failed: %s\n", file.c_str(), error.c_str());
    return ok;
}

// Beats matched one to one, each found beat to the nearest unmatched grid beat within the tolerance.
struct Match {
    size_t hits = 0;
    double offsetSum = 0;
};
Match MatchBeats(const std::vector<double>& found, const std::vector<double>& grid) {
    Match m;
    std::vector<bool> used(grid.size(), false);
    for (double b : found) {
        auto it = std::lower_bound(grid.begin(), grid.end(), b - kTolerance);
        size_t best = grid.size();
        for (; it != grid.end() && *it <= b + kTolerance; ++it) {
            const size_t i = size_t(it - grid.begin());
            if (!used[i] && (best == grid.size() || std::fabs(grid[i] - b) < std::fabs(grid[best] - b))) best = i;
        }
        if (best == grid.size()) continue;
        used[best] = true;
        ++m.hits;
        m.offsetSum += b - grid[best];
    }
    return m;
}

void BM_ImportAccuracy(benchmark::State& state) {
    const std::string name = kSongs[state.range(0)];
    const fs::path root = CADENCE_SOURCE_DIR;
    std::ifstream gridFile(root / "bench" / "data" / (name + ".beats.json"));
    const nlohmann::json truth = nlohmann::json::parse(gridFile);
    const std::vector<double> grid = truth["beats"];
    songimport::ImportResult result;
    for (auto _ : state)
        if (!Import(root / "cdn" / (name + ".mp3"), "Bench" + name, result)) {
            state.SkipWithError("import failed");
            return;
        }
    std::ifstream found(fs::path(result.folder) / "import.json");
    const std::vector<double> beats = nlohmann::json::parse(found)["beats"];
    const Match m = MatchBeats(beats, grid);
    const double precision = double(m.hits) / double(beats.size()), recall = double(m.hits) / double(grid.size());
    state.counters["bpm"] = result.bpm;
    state.counters["tempo_error_pct"] = 100 * std::fabs(result.bpm / truth["bpm"].get<double>() - 1);
    state.counters["precision"] = precision;
    state.counters["recall"] = recall;
    state.counters["F"] = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
    state.counters["mean_offset_ms"] = m.hits ? 1000 * m.offsetSum / double(m.hits) : 0;

    std::ifstream chartIn(fs::path(result.folder) / "chart.bin", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(chartIn)), std::istreambuf_iterator<char>());
    Chart chart;
    std::string error;
    ReadChart(bytes, "Easy", chart, error);
    size_t onGrid = 0;
    for (const ChartNote& n : chart.notes) {
        auto it = std::lower_bound(grid.begin(), grid.end(), n.time - kTolerance);
        onGrid += it != grid.end() && *it <= n.time + kTolerance;
    }
    state.counters["easy_notes"] = double(chart.notes.size());
    state.counters["easy_on_grid_pct"] = chart.notes.empty() ? 0 : 100.0 * double(onGrid) / double(chart.notes.size());
}
BENCHMARK(BM_ImportAccuracy)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- the evaluation corpus ----------------------------------------------------------------------------
constexpr double kSettleSeconds = 5.0;

std::vector<double> From(const std::vector<double>& beats, double t0) {
    std::vector<double> out;
    for (double b : beats)
        if (b >= t0) out.push_back(b);
    return out;
}

double FMeasure(const std::vector<double>& found, const std::vector<double>& truth) {
    const std::vector<double> f = From(found, kSettleSeconds), t = From(truth, kSettleSeconds);
    if (f.empty() || t.empty()) return 0;
    const double hits = double(MatchBeats(f, t).hits);
    const double p = hits / double(f.size()), r = hits / double(t.size());
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

double MedianTempo(const std::vector<double>& beats) {
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    if (gaps.empty()) return 0;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    return 60.0 / gaps[gaps.size() / 2];
}

fs::path CorpusDir() {
    const char* env = std::getenv("CADENCE_BEAT_CORPUS");
    return env && *env ? fs::path(env) : fs::path(CADENCE_SOURCE_DIR) / "build" / "beat-corpus";
}

// aubio's beats for a file: aubiotrack's output, one time a line (empty when aubio-tools is missing).
std::vector<double> AubioBeats(const fs::path& song) {
    std::vector<double> beats;
    const std::string cmd = "aubiotrack -i '" + song.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    if (!pipe) return beats;
    double t;
    while (std::fscanf(pipe.get(), "%lf", &t) == 1) beats.push_back(t);
    return beats;
}

struct CorpusScore {
    std::string name, half, kind;
    double f = 0, aubioF = 0, easyOnBeat = 0, bpm = 0, aubioBpm = 0, trueBpm = 0;
    size_t easyNotes = 0, easyOn = 0;
};
std::vector<CorpusScore>& CorpusScores() {
    static std::vector<CorpusScore> scores;
    return scores;
}

void BM_CorpusSong(benchmark::State& state, const std::string& name, const std::string& file) {
    const fs::path dir = CorpusDir();
    std::ifstream truthFile(dir / (name + ".beats.json"));
    const nlohmann::json truth = nlohmann::json::parse(truthFile);
    const std::vector<double> grid = truth["beats"];
    songimport::ImportResult result;
    bool imported = false;
    for (auto _ : state) imported = Import(dir / file, "Corpus", result);
    CorpusScore s;
    s.name = name;
    s.half = truth["half"];
    s.kind = truth["kind"];
    // A song that makes no level scores nothing (and is said so above); the others go on.
    std::vector<double> beats;
    if (imported) {
        std::ifstream found(fs::path(result.folder) / "import.json");
        beats = nlohmann::json::parse(found)["beats"].get<std::vector<double>>();
    }
    s.f = FMeasure(beats, grid);
    const std::vector<double> aubio = AubioBeats(dir / file);
    s.aubioF = FMeasure(aubio, grid);
    s.bpm = MedianTempo(From(beats, kSettleSeconds));
    s.aubioBpm = MedianTempo(From(aubio, kSettleSeconds));
    s.trueBpm = MedianTempo(From(grid, kSettleSeconds));
    Chart chart;
    if (imported) {
        std::string error;
        ReadChart(bench::ReadFile(fs::path(result.folder) / "chart.bin"), "Easy", chart, error);
    }
    for (const ChartNote& n : chart.notes) {
        auto it = std::lower_bound(grid.begin(), grid.end(), n.time - kTolerance);
        s.easyOn += it != grid.end() && *it <= n.time + kTolerance;
    }
    s.easyNotes = chart.notes.size();
    s.easyOnBeat = s.easyNotes ? double(s.easyOn) / double(s.easyNotes) : 0;
    state.counters["F"] = s.f;
    state.counters["aubio_F"] = s.aubioF;
    state.counters["easy_on_beat_pct"] = 100 * s.easyOnBeat;
    state.counters["bpm"] = s.bpm;
    state.counters["true_bpm"] = s.trueBpm;
    state.SetLabel(s.half);
    CorpusScores().push_back(s);
}

void RegisterCorpus() {
    std::ifstream in(CorpusDir() / "corpus.json");
    if (!in) {
        std::fprintf(stderr, "no beat corpus at %s (make one with tools/make_beat_corpus.py); its benchmarks are left out\n",
                     CorpusDir().c_str());
        return;
    }
    const nlohmann::json corpus = nlohmann::json::parse(in, nullptr, false);
    if (corpus.is_discarded()) return;
    // CADENCE_BEAT_CORPUS_HALF=tune runs the songs for tuning alone (the tuning half and the extra
    // tuning songs; "extra" those alone): the held-out half is for measuring, not for looking at while
    // the tracker is adjusted.
    const char* only = std::getenv("CADENCE_BEAT_CORPUS_HALF");
    for (const auto& song : corpus["songs"]) {
        const std::string name = song["name"], file = song["file"];
        const std::string half = song["half"];
        if (only && *only && !(half == only || (std::string(only) == "tune" && half == "extra"))) continue;
        benchmark::RegisterBenchmark(("BM_CorpusSong/" + name).c_str(), BM_CorpusSong, name, file)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        if (bench::Brief()) break;
    }
}

void PrintCorpusTable() {
    const auto& scores = CorpusScores();
    if (scores.empty()) return;
    for (const std::string half : {"tune", "extra", "held"}) {
        if (std::none_of(scores.begin(), scores.end(), [&](const CorpusScore& s) { return s.half == half; })) continue;
        std::printf("\n%-32s %6s %6s %7s %8s %8s %8s\n",
                    half == "tune" ? "tuning half" : half == "extra" ? "extra tuning songs" : "held-out half", "F", "aubio",
                    "easy%", "bpm", "aubio", "true");
        double f = 0, a = 0, worst = 1;
        size_t n = 0, easy = 0, easyOn = 0;
        for (const CorpusScore& s : scores) {
            if (s.half != half) continue;
            std::printf("%-32s %6.3f %6.3f %7.1f %8.1f %8.1f %8.1f%s\n", s.name.c_str(), s.f, s.aubioF, 100 * s.easyOnBeat, s.bpm,
                        s.aubioBpm, s.trueBpm, s.kind == "steady" ? "" : "  (tempo changes)");
            f += s.f;
            a += s.aubioF;
            worst = std::min(worst, s.f);
            easy += s.easyNotes;
            easyOn += s.easyOn;
            ++n;
        }
        if (n)
            std::printf("%-32s %6.3f %6.3f %7.1f   (%zu songs, lowest F %.3f)\n", "average", f / double(n), a / double(n),
                        easy ? 100.0 * double(easyOn) / double(easy) : 0, n, worst);
    }
}

// The shipped songs back to back until `seconds`, as a stereo 44.1 kHz WAV (and an MP3 of it).
fs::path LongSong(double seconds, bool mp3) {
    const std::string stem = "long_" + std::to_string(int(seconds));
    const fs::path wav = Scratch() / (stem + ".wav"), out = Scratch() / (stem + ".mp3");
    if (!fs::exists(wav)) {
        std::vector<int16_t> pcm;
        const size_t want = size_t(seconds * 44100);
        for (size_t k = 0; pcm.size() < want * 2; ++k) {
            songimport::SongDecoder d;
            std::string error;
            if (!d.Open((fs::path(CADENCE_SOURCE_DIR) / "cdn" / (std::string(kSongs[k % 4]) + ".mp3")).string(), error)) return {};
            std::vector<float> block;
            while (pcm.size() < want * 2 && d.Read(block, 8192, error) > 0)
                for (float v : block)
                    for (int c = 0; c < 2 && pcm.size() < want * 2; ++c)
                        pcm.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
        }
        if (!bench::WriteWav(wav, pcm, 44100, 2)) return {};
    }
    if (mp3 && !fs::exists(out)) {
        songimport::SongDecoder d;
        songimport::Mp3Encoder enc;
        std::string error;
        if (!d.Open(wav.string(), error) || !enc.Open(out.string(), 44100, 2, error)) return {};
        std::vector<float> block;
        int64_t got;
        while ((got = d.Read(block, 8192, error)) > 0) enc.Write(block.data(), size_t(got), error);
        enc.Finish(error);
    }
    return mp3 ? out : wav;
}

void BM_ImportThreeMinutes(benchmark::State& state) {
    const bool mp3 = state.range(0) == 1;
    const fs::path song = LongSong(180, mp3);
    if (song.empty()) {
        state.SkipWithError("cannot make the 3-minute song");
        return;
    }
    songimport::ImportResult result;
    for (auto _ : state)
        if (!Import(song, "Long", result)) state.SkipWithError("import failed");
    state.SetLabel(mp3 ? "MP3, copied" : "stereo WAV, encoded to MP3");
}
BENCHMARK(BM_ImportThreeMinutes)->Arg(1)->Arg(0)->Iterations(bench::Iterations(3))->Unit(benchmark::kMillisecond);

// Peak memory of a process that imports a 10-minute song: a child of the benchmark does the import, so
// its peak resident size is the import's (plus what it shares with the benchmark at the fork).
void BM_ImportTenMinutesPeakMemory(benchmark::State& state) {
    const fs::path song = LongSong(600, false);
    if (song.empty()) {
        state.SkipWithError("cannot make the 10-minute song");
        return;
    }
    long peakKb = 0;
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            songimport::ImportResult result;
            ::_exit(Import(song, "Ten", result) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("import failed");
        struct rusage use {};
        ::getrusage(RUSAGE_CHILDREN, &use);
        peakKb = use.ru_maxrss;
    }
    state.counters["peak_MB"] = double(peakKb) / 1024;
}
BENCHMARK(BM_ImportTenMinutesPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterCorpus();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintCorpusTable();
    return 0;
}
