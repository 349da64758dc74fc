// Chart reading speed on a large generated chart (about 0.8 MB: four tracks of 25,000 notes, 200 tempo
// changes), notes with their seconds included. For comparison, in the same run: Debian's libsmf loading
// the same bytes (it times every event too) and python3-mido loading the file and timing its messages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/Log.h"
#include "song/ContentReader.h"

#ifdef CADENCE_HAVE_LIBSMF
#include <smf.h>
#endif

namespace {

// Writes v as a MIDI variable-length number: seven bits per byte, highest group first, with the
// top bit set on every byte but the last. The loop peels groups off from the low end, so tmp is
// emptied backwards. For 8000 the groups are 0x40 and then 0x3E, written as BE 40; zero still
// gives one byte. Five bytes hold any 32-bit value.
void Vlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) out.push_back(tmp[--n]);
}

// The big-endian length comes from the body's size, so a body must be complete, end-of-track event
// included, before it is passed in.
void Chunk(std::vector<uint8_t>& file, const std::vector<uint8_t>& body) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    const uint32_t n = uint32_t(body.size());
    file.insert(file.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    file.insert(file.end(), body.begin(), body.end());
}

// Built once, on the first call, from a fixed seed, so each reader in a run gets the same bytes
// and later runs repeat them. Adding or reordering rng calls changes the whole chart.
const std::vector<uint8_t>& BigChart() {
    static const std::vector<uint8_t> file = [] {
        std::mt19937 rng(2024);
        const uint32_t tpq = 480;
        // A six-byte header: format 1, five tracks (the tempo track and four of notes) and 480
        // ticks per quarter note, stored as 01 E0.
        std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 5, uint8_t(tpq >> 8), uint8_t(tpq & 0xFF)};
        // The notes of a track span about 25,000 * 64 ticks; spread the tempo changes over that.
        std::vector<uint8_t> tempo;
        for (int i = 0; i < 200; ++i) {
            Vlq(tempo, i == 0 ? 0 : 8000);
            // Microseconds per quarter note, from 300,000 to 799,999 (200 down to about 75 beats a
            // minute), which fits the event's three bytes.
            const uint32_t us = 300000 + uint32_t(rng() % 500000);
            tempo.insert(tempo.end(), {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
        }
        tempo.insert(tempo.end(), {0x00, 0xFF, 0x2F, 0x00});
        Chunk(out, tempo);
        for (const char* name : {"Easy", "Medium", "Hard", "Expert"}) {
            std::vector<uint8_t> t{0x00, 0xFF, 0x03, uint8_t(std::strlen(name))};
            t.insert(t.end(), name, name + std::strlen(name));
            for (int i = 0; i < 25000; ++i) {
                // Drawn once per note, because the note-off below must name the same key to end
                // it.
                const uint8_t key = uint8_t(40 + rng() % 50);
                Vlq(t, rng() % 64);
                // Velocity runs from 1 to 126 and never reaches zero, since a note-on with
                // velocity zero counts as a note-off.
                t.insert(t.end(), {0x90, key, uint8_t(1 + rng() % 126)});
                // At least one tick long. The note-off is written before the next note starts, so
                // notes within a track never overlap.
                Vlq(t, 1 + rng() % 64);
                t.insert(t.end(), {0x80, key, 0x40});
            }
            t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
            Chunk(out, t);
        }
        return out;
    }();
    return file;
}

// Writes the chart to the scratch folder on the first call, for readers that need a file. The
// temporary stream closes at the end of its statement, so the data is flushed before the path is
// handed out.
std::string BigChartPath() {
    static const std::string path = [] {
        const auto p = bench::Scratch() / "chart.mid";
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(BigChart().data()),
                                                 std::streamsize(BigChart().size()));
        return p.string();
    }();
    return path;
}

void BM_ReadChart_AllNotes(benchmark::State& state) {
    const auto& bytes = BigChart();
    Chart chart;
    std::string error;
    for (auto _ : state) {
        if (!ReadChart(bytes, "", chart, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(chart.notes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["notes"] = double(chart.notes.size());
    state.counters["file_kB"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_ReadChart_AllNotes)->Unit(benchmark::kMillisecond);

void BM_GetNotes_Easy(benchmark::State& state) {
    // What the game does: one tab, delivered as NoteData.
    const auto& bytes = BigChart();
    size_t count = 0;
    for (auto _ : state) {
        NoteGeneration::GetNotes(bytes, NoteTab::Easy, [&](const std::vector<NoteData>& n, float) { count = n.size(); },
                                 [&](const std::string& e) { state.SkipWithError(e.c_str()); });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["notes"] = double(count);
}
BENCHMARK(BM_GetNotes_Easy)->Unit(benchmark::kMillisecond);

#ifdef CADENCE_HAVE_LIBSMF
void BM_Libsmf_Load(benchmark::State& state) {
    const auto& bytes = BigChart();
    size_t notes = 0;
    for (auto _ : state) {
        smf_t* smf = smf_load_from_memory(bytes.data(), int(bytes.size()));
        if (!smf) {
            state.SkipWithError("libsmf could not load the chart");
            break;
        }
        notes = 0;
        double last = 0;
        // Takes the events of all tracks merged in time order, so the walk covers the same notes
        // as the whole-chart benchmark above.
        while (smf_event_t* e = smf_get_next_event(smf)) {
            // The mask drops the channel. The velocity byte is read only once the status shows a
            // note-on, which has three bytes.
            if (!smf_event_is_metadata(e) && (e->midi_buffer[0] & 0xF0) == 0x90 && e->midi_buffer[2] > 0) ++notes;
            last = e->time_seconds;
        }
        benchmark::DoNotOptimize(last);
        smf_delete(smf);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["notes"] = double(notes);
}
BENCHMARK(BM_Libsmf_Load)->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(2));
#endif

void BM_PythonMido_Load(benchmark::State& state) {
    // mido times itself inside python, so interpreter start-up is not counted against it.
    const std::string cmd =
        "/usr/bin/python3 -c \"import mido,sys,time\n"
        "t0=time.perf_counter();mid=mido.MidiFile(sys.argv[1]);now=0.0;n=0\n"
        "for m in mid:\n"
        "    now+=m.time\n"
        "    n+=m.type=='note_on' and m.velocity>0\n"
        "print(time.perf_counter()-t0,n)\" " + BigChartPath();
    int notes = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(cmd.c_str(), "r");
        double seconds = 0;
        // Both numbers must arrive: a script that fails, for instance because mido is missing,
        // prints neither.
        if (!pipe || std::fscanf(pipe, "%lf %d", &seconds, &notes) != 2) {
            if (pipe) ::pclose(pipe);
            state.SkipWithError("python3-mido did not run");
            break;
        }
        ::pclose(pipe);
        // Reports the time python measured; it counts only because the benchmark is registered
        // with UseManualTime.
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigChart().size()));
    state.counters["notes"] = notes;
}
BENCHMARK(BM_PythonMido_Load)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::Iterations(2));

}  // namespace

int main(int argc, char** argv) {
    // `bench_chart --write-chart FILE` writes the generated chart and exits, so whole-process figures
    // (`cadencerun chart FILE`, midicsv) can be taken on the very same bytes.
    if (argc == 3 && std::strcmp(argv[1], "--write-chart") == 0) {
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(BigChart().data()), std::streamsize(BigChart().size()));
        // Closing flushes the buffer, so the test below also catches an error in the final write.
        out.close();
        if (!out) {
            std::fprintf(stderr, "bench_chart: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    engine::Debug::SetStderrEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
