// Reading the level catalogue of a large song library: the shipped levels, then copies of the first under
// new keys (what bench/make-catalogue.py writes for whole-process runs), read by the game's reader (the
// first pass over a text in memory, and over the file as a run reads it) and by nlohmann's parser into a
// Json value alone, for scale. BM_ReadCatalogueAndPlayable also reads one level whole and takes its
// obstacle names apart, as starting that level does.
#include "BenchSupport.h"

#include "data/ConfigManager.h"
#include "platform/Json.h"
#include "platform/Log.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Catalogue(int levels) {
    std::ifstream in(std::string(CADENCE_SOURCE_DIR) + "/assets/Resources/Config/SceneCfg.json");
    std::stringstream ss;
    ss << in.rdbuf();
    engine::Json shipped = engine::Json::parse(ss.str());
    engine::Json out = shipped;
    const engine::Json first = shipped.begin().value();
    const std::string firstName = shipped.begin().key();
    for (int id = 100; int(out.size()) < levels; ++id) {
        engine::Json copy = first;
        copy["id"] = id;
        copy["title"] = first.value("title", firstName) + " " + std::to_string(id);
        copy["myUnlockType"] = 2;
        copy["unlockCost"] = 0;
        copy["unlockAtStart"] = true;
        out[firstName + "Copy" + std::to_string(id)] = std::move(copy);
    }
    return out.dump();
}

void BM_ReadCatalogue(benchmark::State& state) {
    engine::Debug::SetStderrEnabled(false);
    const std::string text = Catalogue(int(state.range(0)));
    for (auto _ : state) {
        if (!ConfigManager::LoadConfig(text, "bench/SceneCfg")) state.SkipWithError("the catalogue did not load");
        benchmark::DoNotOptimize(ConfigManager::catalogue.dicSceneCfg.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
    ConfigManager::ResetForTest();
}
BENCHMARK(BM_ReadCatalogue)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadCatalogueAndPlayable(benchmark::State& state) {
    engine::Debug::SetStderrEnabled(false);
    const std::string text = Catalogue(10000);
    for (auto _ : state) {
        if (!ConfigManager::LoadConfig(text, "bench/SceneCfg")) state.SkipWithError("the catalogue did not load");
        const SceneCfg* level = ConfigManager::catalogue.dicSceneCfg.Find("OdeToJoyCopy5000");
        if (!level || level->Obstacles().empty()) state.SkipWithError("no obstacles");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    ConfigManager::ResetForTest();
}
BENCHMARK(BM_ReadCatalogueAndPlayable)->Unit(benchmark::kMillisecond);

// The catalogue's file as a run reads it: a window at a time, nothing of it kept.
void BM_ReadCatalogueFile(benchmark::State& state) {
    engine::Debug::SetStderrEnabled(false);
    const std::string text = Catalogue(int(state.range(0)));
    const std::string file = (std::filesystem::temp_directory_path() / ("bench-catalogue-" + std::to_string(::getpid()) + ".json")).string();
    std::ofstream(file, std::ios::binary) << text;
    LevelCatalogue levels;
    std::vector<std::string> errors;
    for (auto _ : state) {
        if (!LevelCatalogue::ReadFile(file, "bench/SceneCfg", levels, errors)) state.SkipWithError("the catalogue did not load");
        benchmark::DoNotOptimize(levels.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    std::filesystem::remove(file);
}
BENCHMARK(BM_ReadCatalogueFile)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole text into a Json value, nothing read out of it: what the reader before ours began with.
void BM_NlohmannParseOnly(benchmark::State& state) {
    const std::string text = Catalogue(10000);
    for (auto _ : state) benchmark::DoNotOptimize(engine::Json::parse(text).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_NlohmannParseOnly)->Iterations(bench::Iterations(5))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
