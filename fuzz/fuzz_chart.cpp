// libFuzzer target: the chart reader must take any bytes without reading outside them or crashing, and
// what it delivers must be in song order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/Log.h"
#include "song/ContentReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::Debug::SetStderrEnabled(false);
        return true;
    }();
    (void)quiet;
    const std::span<const uint8_t> bytes(data, size);
    Chart chart;
    std::string error;
    const bool ok = ReadChart(bytes, "Easy", chart, error);
    if (ok) {
        for (size_t i = 1; i < chart.notes.size(); ++i)
            if (!(chart.notes[i - 1].time <= chart.notes[i].time)) std::abort();
        for (const ChartNote& n : chart.notes)
            if (!(n.duration >= 0) || n.key < 0 || n.key > 127) std::abort();
    } else if (error.empty()) {
        std::abort();  // a failure always says what is wrong
    }
    int calls = 0;
    NoteGeneration::GetNotes(bytes, NoteTab::Expert, [&](const std::vector<NoteData>&, float) { ++calls; },
                             [&](const std::string&) { ++calls; });
    if (calls != 1) std::abort();
    return 0;
}
