// Importing songs: accuracy against a known beat grid, and speed and memory on long songs.
//
// Accuracy: the four shipped songs were rendered from MIDI files whose beat grid is known
// (tools/levels/NAME.mid; bench/data/NAME.beats.json holds every quarter note's time, written by
// tools/beat_grid.py). Each shipped MP3 is imported as a player would, and the import's beats (its
// import.json) and its Easy tab (its chart.bin) are checked against the grid at +-70 ms: tempo error,
// precision, recall, F-measure and mean offset of the beats, and the share of Easy notes on the grid.
// Goals: tempo within 2 %, F-measure at least 0.9, at least 90 % of Easy on the grid.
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

BENCHMARK_MAIN();
