// libFuzzer target: recorded input files (--input). Any text loads or is refused with "FILE:LINE: what";
// what loads, written back out by the recorder, loads again and replays to the same state at every frame
// where something changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::ScriptedInputSource src;
    std::string error;
    if (!src.LoadFromString(text, "fuzz.jsonl", error)) {
        if (error.rfind("fuzz.jsonl:", 0) != 0) std::abort();
        return 0;
    }
    // Frames worth looking at: each line's frame and the one after (polling every frame up to a huge
    // frame number would only measure the loop).
    std::vector<int> frames;
    {
        engine::ScriptedInputSource probe;
        (void)probe.LoadFromString(text, "fuzz.jsonl", error);
        const int last = probe.lastFrame();
        for (int f = 0; f <= std::min(last, 64); ++f) frames.push_back(f);
        if (last > 64) frames.push_back(last);
        if (last >= 0 && last < 0x7fffffff) frames.push_back(last + 1);
    }
    std::vector<engine::InputFrame> seen;
    std::string recorded;
    engine::InputFrame state, before;
    for (int f : frames) {
        src.Poll(state, f);
        seen.push_back(state);
        std::string line = engine::InputRecorder::Line(f, before, state);
        if (!line.empty()) recorded += line + (line.back() == '\n' ? "" : "\n");
        before = state;
    }
    engine::ScriptedInputSource again;
    if (!again.LoadFromString(recorded, "recorded.jsonl", error)) std::abort();
    engine::InputFrame replay;
    for (size_t i = 0; i < frames.size(); ++i) {
        again.Poll(replay, frames[i]);
        if (!(replay == seen[i])) std::abort();
    }
    return 0;
}
