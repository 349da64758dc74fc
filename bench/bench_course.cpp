// Laying a course (a ten-minute chart of 6,000 notes with one sequence name per note, and twice the notes) and
// one frame of a running game on a shipped level.
//   build/bench/bench_course --benchmark_min_time=0.5
#include "app/Autoplayer.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "app/Startup.h"
#include "screens/ScreensGameView.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "runner/Player.h"
#include "screens/MainScreen.h"
#include "song/PlaybackManager.h"
#include "track/Pool.h"
#include "track/Spawner.h"

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void Roots() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
    engine::World::Get().sceneBuilder = [](const std::string& n) { return engine::ContentBuilder::LoadSceneFile(n); };
    cadence::RegisterComponents();
    cadence::RegisterEngineModules();
    GameView::Install(&ScreensGameView::Get());  // what the app installs at start-up
    engine::InstallEngineSystems(bench::Scratch().string());
    engine::Physics::LoadDefaultLayerSettings();
}

std::vector<std::string> Sequence(size_t n) {
    static const char* kinds[] = {"Reward_C", "Reward_L", "Jump", " ", "Reward_R", "Reward_C", "Slide", " ",
                                  "Reward_L", "Climb", " ", "Reward_C", "Swing", " ", "Rope", "OldHurdle", " "};
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.push_back(kinds[i % (sizeof kinds / sizeof kinds[0])]);
    return out;
}

// Destroys every scene object but keeps the loaded templates, as a scene reload does. Only the roots are
// named: outside a frame a destroy takes the object's children with it at once.
void ClearScene() {
    auto& world = engine::World::Get();
    std::vector<engine::GameObject*> roots;
    for (auto& go : world.objects())
        if (!go->transform()->parent()) roots.push_back(go.get());
    {
        // Held, the destroys wait for the frame's end and go in one batch; one at a time, each would be
        // carried out at once with a pass over every object left.
        engine::World::HookGuard batch;
        for (auto* go : roots) engine::Destroy(go);
    }
    world.Step(1e-6);
}

// A level built in code from the shipped templates, as a level scene holds it.
Spawner* MakeLevel() {
    auto* bm = engine::GameObject::Create("BattleManager")->AddComponent<BattleManager>();
    bm->baseSpeed = 5;
    auto* pool = engine::GameObject::Create("Pool")->AddComponent<Pool>();
    pool->connectPrefab = engine::Resources::Load("Prefabs/Floor");
    pool->newConnectPrefab = engine::Resources::Load("Prefabs/NewConnect");
    pool->endPrefab = engine::Resources::Load("Prefabs/End");
    pool->endVisualPrefab = engine::Resources::Load("Prefabs/EndVisual");
    pool->missTriggerPrefab = engine::Resources::Load("Prefabs/MissTrigger");
    pool->handObjPrefab = engine::Resources::Load("Prefabs/HandObj");
    auto* start = engine::GameObject::Create("Start");
    auto* spawner = engine::GameObject::Create("Spawner")->AddComponent<Spawner>();
    spawner->startTransform = start->transform();
    bm->GatherLevel();  // what preparing the level hands the spawner: the clock, the pool
    return spawner;
}

void BM_LayCourse(benchmark::State& state) {
    Roots();
    const size_t notesCount = static_cast<size_t>(state.range(0));
    std::vector<float> notes;
    // Ten minutes for 6,000 notes; twice the notes keeps the same density over twice the time.
    for (size_t i = 0; i < notesCount; ++i) notes.push_back(1.0f + 0.1f * static_cast<float>(i));
    auto seq = Sequence(notesCount);  // one name per note, so the larger chart lays a larger course
    size_t placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearScene();
        Spawner* spawner = MakeLevel();
        spawner->lstObstacleStr = seq;
        spawner->SetNotes(notes);
        state.ResumeTiming();
        spawner->OnPrepare();
        placed = spawner->myListSpawnInfo.size();
        benchmark::DoNotOptimize(spawner->lstBeatInfo.data());
    }
    state.counters["placements"] = static_cast<double>(placed);
    ClearScene();
}
BENCHMARK(BM_LayCourse)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond);

// One frame of a running game: the shipped level scene, its course laid, the runner mid-course.
void BM_RunningFrame(benchmark::State& state) {
    Roots();
    ClearScene();
    ConfigManager::LoadCfg();
    std::string level = ConfigManager::catalogue.dicSceneCfg.empty() ? "" : ConfigManager::catalogue.dicSceneCfg.begin()->first;
    if (level.empty() || engine::Resources::FindAssetFile("Scenes/" + level + ".json").empty()) {
        state.SkipWithError("no shipped level scene");
        return;
    }
    LevelSession::HandDown(LevelSession::Of(level, ConfigManager::catalogue.dicSceneCfg.Find(level)));
    std::vector<float> notes;
    for (int i = 0; i < 100; ++i) notes.push_back(2.0f + static_cast<float>(i));
    auto& world = engine::World::Get();
    // A fresh game, ten seconds in. The autoplayer steers, so the runner collects its rewards and the game
    // stays in progress (an unsteered runner soon falls, and the frames of a finished game cost next to
    // nothing); it and the clock start again with each game, or it would steer by the last game's times.
    auto startGame = [&]() -> bool {
        world.LoadScene(level);
        if (PlaybackManager::instance) PlaybackManager::instance->SetEnabled(false);  // no download in a benchmark
        if (!Spawner::instance || !BattleManager::instance) return false;
        Spawner::instance->SetNotes(notes);
        engine::Input::SetSource(std::make_shared<Autoplayer>(0.0, 1));
        engine::Time::Reset();
        BattleManager::instance->OnPrepare();
        for (int i = 0; i < 600; ++i) world.Step(1.0 / 60);
        return true;
    };
    if (!startGame()) {
        state.SkipWithError("level scene without spawner or controller");
        return;
    }
    int frames = 0;
    int64_t inProgress = 0;
    for (auto _ : state) {
        world.Step(1.0 / 60);
        ++frames;
        const bool going = BattleManager::instance->GameOnProgress();
        inProgress += going ? 1 : 0;
        if (!going || frames > 3000) {
            // Keep measuring a game in progress, not a finished one (the runner may fall before the end).
            state.PauseTiming();
            startGame();
            frames = 0;
            state.ResumeTiming();
        }
    }
    // What was measured: a game in progress (the share of the measured frames that were), with the runner
    // well into the course.
    state.counters["started"] = BattleManager::instance && BattleManager::instance->GameOnProgress() ? 1 : 0;
    state.counters["inProgress"] = static_cast<double>(inProgress) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["runnerZ"] = Player::instance ? Player::instance->transform()->position().z : -1;
    engine::Input::SetSource(nullptr);
    ClearScene();
}
BENCHMARK(BM_RunningFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
