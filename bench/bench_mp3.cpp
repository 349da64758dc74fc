// A 3-minute song from MP3 bytes in memory: to a ready clip (the frame scan and the first frames, what a
// download costs), and decoded through to the end (what the window's decoding thread spends over the
// song), against mpg123's own program decoding the same file to a WAV file (`mpg123 -q -w OUT IN`). The 3-minute MP3 (stereo, 128 kbps, 44.1 kHz: a
// typical download) is made once from our shipped songs with lame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/audio/AudioClip.h"

namespace fs = std::filesystem;

namespace {

using bench::ReadFile;

// Builds /tmp/cadence_bench_3min.mp3 the first time (it is kept: making it takes seconds); empty path when
// the tools are missing. It is made in the scratch folder and renamed into place, so a run that starts
// meanwhile never reads half a file.
std::string ThreeMinuteMp3() {
    static const std::string path = []() -> std::string {
        const fs::path mp3 = fs::temp_directory_path() / "cadence_bench_3min.mp3";
        if (fs::exists(mp3)) return mp3.string();
        std::vector<int16_t> pcm;  // stereo
        const size_t want = size_t(180 * 44100) * 2;
        std::vector<fs::path> songs;
        for (const auto& e : fs::directory_iterator(fs::path(CADENCE_SOURCE_DIR) / "cdn"))
            if (e.path().extension() == ".mp3") songs.push_back(e.path());
        std::sort(songs.begin(), songs.end());
        while (pcm.size() < want && !songs.empty()) {
            for (const auto& s : songs) {
                std::string error;
                auto clip = engine::AudioClip::FromMp3(ReadFile(s), error);
                if (!clip || clip->frequency() != 44100) return {};
                std::vector<float> x(size_t(clip->samplesPerChannel()) * size_t(clip->channels()));
                engine::AudioClip::Reader(clip).Read(x.data(), size_t(clip->samplesPerChannel()));
                for (size_t i = 0; i + size_t(clip->channels()) <= x.size() && pcm.size() < want; i += size_t(clip->channels())) {
                    const float l = x[i], r = x[i + size_t(clip->channels()) - 1];
                    pcm.push_back(int16_t(std::clamp(l, -1.0f, 1.0f) * 32767));
                    pcm.push_back(int16_t(std::clamp(r, -1.0f, 1.0f) * 32767));
                }
            }
        }
        const fs::path wav = bench::Scratch() / "3min.wav", made = bench::Scratch() / "3min.mp3";
        if (!bench::WriteWav(wav, pcm, 44100, 2)) return {};
        const std::string cmd = "lame --quiet -b 128 '" + wav.string() + "' '" + made.string() + "'";
        const int rc = std::system(cmd.c_str());
        fs::remove(wav);
        if (rc != 0) return {};
        std::error_code ec;
        fs::rename(made, mp3, ec);
        return (ec ? made : mp3).string();  // kept for the next run, or used from the scratch folder this once
    }();
    return path;
}

void BM_ClipFromMp3_3min(benchmark::State& state) {
    const std::string path = ThreeMinuteMp3();
    if (path.empty()) {
        state.SkipWithError("could not make the 3-minute MP3 (needs lame and the shipped songs)");
        return;
    }
    const auto bytes = ReadFile(path);
    double length = 0;
    for (auto _ : state) {
        std::string error;
        auto clip = engine::AudioClip::FromMp3(bytes, error, "bench");
        if (!clip) {
            state.SkipWithError(error.c_str());
            break;
        }
        length = clip->length();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["song_s"] = length;
}
BENCHMARK(BM_ClipFromMp3_3min)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeThrough_3min(benchmark::State& state) {
    const std::string path = ThreeMinuteMp3();
    if (path.empty()) {
        state.SkipWithError("could not make the 3-minute MP3 (needs lame and the shipped songs)");
        return;
    }
    std::string error;
    const auto clip = engine::AudioClip::FromMp3(ReadFile(path), error, "bench");
    if (!clip) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Small blocks, as the window's decoding thread reads them.
    std::vector<float> block(2 * 1152 * size_t(clip->channels()));
    int64_t frames = 0;
    for (auto _ : state) {
        engine::AudioClip::Reader reader(clip);
        frames = 0;
        while (size_t n = reader.Read(block.data(), 2 * 1152)) frames += int64_t(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(clip->storageBytes()));
    state.counters["song_s"] = double(frames) / clip->frequency();
}
BENCHMARK(BM_DecodeThrough_3min)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mpg123Cli_3min(benchmark::State& state) {
    const std::string path = ThreeMinuteMp3();
    if (path.empty()) {
        state.SkipWithError("could not make the 3-minute MP3");
        return;
    }
    const std::string out = (bench::Scratch() / "mpg123.wav").string();
    const std::string cmd = "mpg123 -q -w '" + out + "' '" + path + "'";
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("mpg123 failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    fs::remove(out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}
BENCHMARK(BM_Mpg123Cli_3min)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
