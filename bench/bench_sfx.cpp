// What the effects' bus costs the sound device's thread: one hand-over of a stereo 44.1 kHz device
// (1024 frames, about 23 ms of sound) with N effects sounding at once (the game's own, at streak pitches
// that resample them) and the menu loop under them; and the bus with nothing to play, which is every
// hand-over of a game between effects. Reported per hand-over; items per second are frames mixed.
#include <benchmark/benchmark.h>

#include "platform/audio/SfxBus.h"
#include "sfx/Sfx.h"

#include <memory>
#include <vector>

namespace {

constexpr size_t kFrames = 1024;
constexpr int kChannels = 2;
constexpr int kRate = 44100;

void MixHandOver(benchmark::State& state) {
    const int voices = int(state.range(0));
    const bool loop = state.range(1) != 0;
    auto& bus = engine::SfxBus::Get();
    bus.Reset();
    engine::SfxBus::SetGain(0.8f);
    std::vector<float> out(kFrames * kChannels, 0.1f);
    if (loop) {
        auto music = std::make_shared<engine::SfxSound>();
        music->name = "loop";
        music->channels = 2;
        music->frequency = kRate;
        music->samples.assign(size_t(kRate) * 4 * 2, 0.2f);
        bus.StartLoop(music, 0.4f);
    }
    int64_t songFrame = 0;
    for (auto _ : state) {
        // Keep `voices` sounding: a long effect (the fall) started again as each ends.
        state.PauseTiming();
        while (bus.activeVoices() < size_t(voices))
            bus.Play(sfx::SoundOf(sfx::Effect::Fall), 1.0f, sfx::StreakPitch(int(bus.activeVoices()) + 1));
        state.ResumeTiming();
        bus.Mix(out.data(), kFrames, kChannels, kRate, songFrame);
        songFrame += int64_t(kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
    bus.Reset();
    engine::SfxBus::SetGain(1);
}
BENCHMARK(MixHandOver)->Args({0, 0})->Args({1, 0})->Args({4, 0})->Args({8, 1})->Args({32, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
