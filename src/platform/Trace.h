#pragma once
// The run's event trace (--trace FILE): one JSON object per line, flushed line by line so a run that dies
// still leaves everything up to its last event. Every line starts with the frame, the unscaled time and
// the event name, then the event's own members:
//   {"frame":812,"t":13.5333,"event":"zone_enter","runner":[0,0,61.2],...}
// Tests capture the lines in memory instead. Callable from any thread.
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Trace {
public:
    // Starts writing to `path` (truncated). False, with the reason in `error` (and in the log), when the
    // file cannot be created.
    static bool Open(const std::string& path, std::string* error = nullptr);
    // False, with the first failure in `error`, when an event could not be written or the file could not
    // be closed since Open: the trace the user asked for is incomplete.
    static bool Close(std::string* error = nullptr);
    // True while a file is open or memory capture is on; callers skip building costly fields otherwise.
    static bool enabled();

    // Writes {"frame", "t", "event", ...fields}. `fields` is normally an object; its members follow the
    // header in their own order. A member that would clash with "frame", "t" or "event" is kept under
    // "fields" instead of being lost. A non-object value goes in as "value".
    static void Write(const std::string& event, nlohmann::ordered_json fields = nlohmann::ordered_json::object());

    // The frame loop tells the trace where it is, either by pushing values every frame or by giving
    // getters once (a getter wins over a pushed value).
    static void SetFrame(int frame);
    static void SetTime(double unscaledTime);
    static void SetFrameSource(std::function<int()> getter);
    static void SetTimeSource(std::function<double()> getter);

    // Memory capture for tests; switching it on clears what was captured before.
    static void CaptureToMemory(bool on);
    static std::vector<std::string> Captured();
};

}  // namespace engine
