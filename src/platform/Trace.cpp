/*
 * Write turns each event into one line of JSON, masks it and sends it to a file, a memory list or
 * both. One mutex guards the shared state, while an atomic flag lets callers skip the work when
 * neither target is on. Frame and time come from the getters if set, otherwise from the last
 * SetFrame and SetTime values. The first write failure is remembered until Close returns it.
 */
#include "platform/Trace.h"

#include "platform/Log.h"
#include "platform/MaskCredentials.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

struct TraceState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
    bool writeFailed = false;
    std::string failure;
    bool capture = false;
    std::vector<std::string> captured;
    std::function<int()> frameSource;
    std::function<double()> timeSource;
    int frame = 0;
    double time = 0.0;
    std::atomic<bool> enabled{false};  // read without the lock on every would-be event
};

TraceState& State() {
    static TraceState* state = new TraceState();  // never destroyed: events may come from static destructors
    return *state;
}

// Call with the mutex held, after any change to file or capture.
void UpdateEnabled(TraceState& s) { s.enabled = s.file != nullptr || s.capture; }

}  // namespace

bool Trace::Open(const std::string& path, std::string* error) {
    auto& s = State();
    // Filled under the lock but logged after it: std::mutex is not recursive, so a logger that
    // traced would deadlock.
    std::string message;
    {
        std::lock_guard lock(s.mutex);
        if (s.file) std::fclose(s.file);
        // Mode "w" empties an existing file. On failure no file is open, yet capture can keep
        // tracing enabled.
        s.file = std::fopen(path.c_str(), "w");
        s.writeFailed = false;
        if (s.file) {
            s.path = path;
        } else {
            message = "Trace: cannot write the trace file " + path + ": " + std::strerror(errno);
            s.path.clear();
        }
        UpdateEnabled(s);
    }
    if (message.empty()) return true;
    if (error) *error = message;
    Debug::LogError(message);
    return false;
}

bool Trace::Close(std::string* error) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // fclose can fail on its last flush, so it counts as a write too; an earlier failure keeps its
    // own message. With no file open, Close returns true.
    if (s.file && std::fclose(s.file) != 0 && !s.writeFailed) {
        s.writeFailed = true;
        s.failure = "cannot write to the trace file " + s.path + ": " + std::strerror(errno);
    }
    const bool ok = !s.writeFailed;
    if (error) *error = ok ? std::string() : s.failure;
    s.file = nullptr;
    s.path.clear();
    s.writeFailed = false;
    UpdateEnabled(s);
    return ok;
}

bool Trace::enabled() { return State().enabled; }

void Trace::Write(const std::string& event, Json fields) {
    auto& s = State();
    // Only a quick exit: the targets may change before the line is ready, so both are tested again
    // under the lock below.
    if (!s.enabled) return;

    std::function<int()> frameSource;
    std::function<double()> timeSource;
    int frame;
    double time;
    {
        std::lock_guard lock(s.mutex);
        frameSource = s.frameSource;
        timeSource = s.timeSource;
        frame = s.frame;
        time = s.time;
    }
    // Getters run outside our lock: they read game state and may take locks of their own.
    if (frameSource) frame = frameSource();
    if (timeSource) time = timeSource();

    Json line;
    line["frame"] = frame;
    line["t"] = time;
    line["event"] = event;
    if (fields.is_object()) {
        // The event's own stamps win. At frame 40, an event "hit" with frame 7 and hp 3 keeps
        // "frame":40, gains "hp":3 and ends with "fields":{"frame":7}.
        Json clashes = Json::object();
        for (auto& [key, value] : fields.items()) {
            if (line.contains(key))
                clashes[key] = std::move(value);
            else
                line[key] = std::move(value);
        }
        if (!clashes.empty()) line["fields"] = std::move(clashes);
    } else if (!fields.is_null()) {
        // A bare 5 becomes "value":5, while null adds nothing.
        line["value"] = std::move(fields);
    }
    // Popup texts and names come from content; a bad byte must not cost the whole event.
    std::string text = MaskCredentials(line.dump(-1, ' ', false, Json::error_handler_t::replace));

    std::string failure;
    {
        std::lock_guard lock(s.mutex);
        // Stored before the newline is appended, so captured lines have none.
        if (s.capture) s.captured.push_back(text);
        if (s.file) {
            text += '\n';
            // Flushed per event, so lines already written survive a later crash of the process.
            bool ok = std::fwrite(text.data(), 1, text.size(), s.file) == text.size() && std::fflush(s.file) == 0;
            if (!ok && !s.writeFailed) {
                s.writeFailed = true;  // once, not for every event after the disk filled up
                s.failure = "cannot write to the trace file " + s.path + ": " + std::strerror(errno);
                failure = "Trace: " + s.failure;
            }
        }
    }
    if (!failure.empty()) Debug::LogError(failure);
}

void Trace::SetFrame(int frame) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.frame = frame;
}

void Trace::SetTime(double unscaledTime) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.time = unscaledTime;
}

void Trace::SetFrameSource(std::function<int()> getter) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.frameSource = std::move(getter);
}

void Trace::SetTimeSource(std::function<double()> getter) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.timeSource = std::move(getter);
}

void Trace::CaptureToMemory(bool on) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.capture = on;
    // Switching on starts an empty list, even if capture was on; switching off keeps the lines for
    // Captured.
    if (on) s.captured.clear();
    UpdateEnabled(s);
}

std::vector<std::string> Trace::Captured() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Returns a copy, so the caller can read it while other threads go on writing.
    return s.captured;
}

}  // namespace engine
