// One headless frame of a busy level: 2,000 objects, 200 of them updating, 300 trigger volumes with one
// runner moving (and swept) through them. Goal: well under 50 us per frame, and no heap work per frame.
#include "app/Startup.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

// Counts every heap allocation of the process, so the frame can be checked for needless ones. GCC sees
// our malloc-based operator new inlined next to the library's deletes and warns about a mismatch that
// is none (both sides are ours).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long long> g_allocations{0};
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A trivial per-frame component: drifts a little and reads the clock.
class Drifter : public engine::Component {
public:
    float phase = 0;
    void Update() override {
        phase += engine::Time::deltaTime;
        engine::Vector3 p = transform()->localPosition();
        p.y = 0.01f * static_cast<float>((engine::Time::frameCount & 1) ? 1 : -1);
        transform()->SetLocalPosition(p);
    }
};

// The runner: runs forward through the trigger volumes and back, so its collider is swept every frame.
class BenchRunner : public engine::Component {
public:
    float speed = 12;
    int triggers = 0;
    void Update() override {
        engine::Vector3 p = transform()->position();
        p.z += speed * engine::Time::deltaTime;
        if (p.z > 600 || p.z < 0) speed = -speed;
        transform()->SetPosition(p);
    }
    void OnTriggerEnter(engine::Collider&) override { ++triggers; }
};

struct Level {
    std::string dataDir;
    BenchRunner* runner = nullptr;

    explicit Level(bool withColliders, int hiddenEntries = 0) {
        dataDir = (std::filesystem::temp_directory_path() / ("cadence-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dataDir);
        engine::Resources::SetSearchRoots({dataDir});
        cadence::RegisterComponents();
        cadence::RegisterEngineModules();
        engine::InstallEngineSystems(dataDir);
        auto& w = engine::World::Get();
        (void)w;
        // 200 segments of 10 objects: a root and nine pieces under it (2,000 objects in all).
        int updating = 0, colliders = 0;
        for (int s = 0; s < 200; ++s) {
            engine::GameObject* seg = engine::GameObject::Create("Segment");
            seg->transform()->SetPosition({0, 0, 3.0f * static_cast<float>(s)});
            for (int k = 0; k < 9; ++k) {
                engine::GameObject* piece = engine::GameObject::Create("Piece");
                piece->transform()->SetParent(seg->transform(), false);
                piece->transform()->SetLocalPosition({static_cast<float>(k - 4), 0, 0});
                if (k == 0 && s == 0) {
                    runner = piece->AddComponent<BenchRunner>();
                    if (withColliders) piece->AddComponent<engine::BoxCollider>()->size = {0.6f, 1.8f, 0.6f};
                    piece->transform()->SetParent(nullptr, true);
                    piece->transform()->SetPosition({0, 0, 0});  // in line with the trigger volumes
                    ++updating;
                    ++colliders;
                } else if (k == 1 && updating < 200) {
                    piece->AddComponent<Drifter>();
                    ++updating;
                } else if (k >= 3 && colliders < 300 && (k == 3 || (k == 5 && s % 2 == 0))) {
                    if (withColliders)
                        piece->AddComponent<engine::BoxCollider>()->size = {1, 1, 0.2f};  // thin: only a sweep catches it
                    piece->transform()->SetLocalPosition({0, 0, 1.5f});
                    ++colliders;
                }
            }
        }
        if (engine::World::Get().liveObjectCount() != 2000 || updating != 200 || (withColliders && colliders != 300))
            std::abort();
        // A screen that is not shown, as the song list is during a game: entries of four objects, one
        // updating, under an inactive root. Shown for one frame first, so its components have started.
        if (hiddenEntries > 0) {
            engine::GameObject* list = engine::GameObject::Create("HiddenList");
            for (int i = 0; i < hiddenEntries; ++i) {
                engine::GameObject* entry = engine::GameObject::Create("Entry");
                entry->transform()->SetParent(list->transform(), false);
                entry->AddComponent<Drifter>();
                for (int k = 0; k < 3; ++k) engine::GameObject::Create("Part")->transform()->SetParent(entry->transform(), false);
            }
            engine::World::Get().Step(1.0 / 60);
            list->SetActive(false);
        }
        for (int i = 0; i < 10; ++i) engine::World::Get().Step(1.0 / 60);
    }
    ~Level() {
        engine::World::Get().Reset();
        engine::ShutdownEngineSystems();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
};

void RunFrames(benchmark::State& state, bool withColliders, int hiddenEntries = 0) {
    Level level(withColliders, hiddenEntries);
    long long before = g_allocations.load();
    int triggersBefore = level.runner->triggers;
    for (auto _ : state) engine::World::Get().Step(1.0 / 60);
    double frames = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(g_allocations.load() - before) / frames;
    state.counters["enters/frame"] = static_cast<double>(level.runner->triggers - triggersBefore) / frames;
    state.counters["colliders"] = static_cast<double>(engine::Physics::colliderCount());
}

// The whole frame as the game runs it.
void BM_HeadlessFrame(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

// The same level without trigger volumes: the object model's share of the frame.
void BM_HeadlessFrameObjectsOnly(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_HeadlessFrameObjectsOnly)->Unit(benchmark::kMicrosecond);

// The objects-only frame beside a hidden screen of N entries: the same cost whatever N is.
void BM_FrameBesideHiddenList(benchmark::State& state) { RunFrames(state, false, static_cast<int>(state.range(0))); }
BENCHMARK(BM_FrameBesideHiddenList)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
