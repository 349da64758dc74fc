// Destroying many objects at once, as a scene load or a song list of thousands of levels does: the cost
// must grow with the number of objects, not with its square.
#include "platform/Engine.h"
#include "platform/Resources.h"
#include "platform/World.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

class Ticker : public engine::Component {
public:
    int ticks = 0;
    void Update() override { ++ticks; }
};

// Destroys every object it is given, in its own Update (so the whole batch goes at the frame's end).
class Destroyer : public engine::Component {
public:
    std::vector<engine::GameObject*> targets;
    bool armed = false;
    void Update() override {
        if (!armed) return;
        for (engine::GameObject* go : targets) engine::World::Get().Destroy(go);
        targets.clear();
        armed = false;
    }
};

void BM_DestroyButtons(benchmark::State& state) {
    const std::string dataDir =
        (std::filesystem::temp_directory_path() / ("cadence-bench-destroy-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dataDir);
    engine::Resources::SetSearchRoots({dataDir});
    engine::InstallEngineSystems(dataDir);
    auto* destroyer = engine::GameObject::Create("Destroyer")->AddComponent<Destroyer>();
    engine::GameObject* grid = engine::GameObject::Create("Grid");
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // A song list: one button per level under one grid, each a few objects with an updating part.
        for (int i = 0; i < n; ++i) {
            engine::GameObject* button = engine::GameObject::Create("SceneBtn");
            button->transform()->SetParent(grid->transform(), false);
            for (int k = 0; k < 3; ++k) {
                engine::GameObject* part = engine::GameObject::Create("Part");
                part->transform()->SetParent(button->transform(), false);
                if (k == 0) part->AddComponent<Ticker>();
            }
            destroyer->targets.push_back(button);
        }
        engine::World::Get().Step(1.0 / 60);  // the new components start
        destroyer->armed = true;
        state.ResumeTiming();
        engine::World::Get().Step(1.0 / 60);  // every button destroyed at the end of this frame
    }
    state.SetComplexityN(n);
    engine::World::Get().Reset();
    engine::ShutdownEngineSystems();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}
BENCHMARK(BM_DestroyButtons)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
