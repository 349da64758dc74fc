#include "platform/desktop/PulseLatency.h"

#include <pulse/pulseaudio.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace engine::desktop {

namespace {

// The few functions of libpulse the probe calls, found in the library SDL itself opens.
struct Pulse {
#define CADENCE_PULSE_FUNCTIONS(X)                                                                         \
    X(pa_threaded_mainloop_new) X(pa_threaded_mainloop_free) X(pa_threaded_mainloop_start)                 \
    X(pa_threaded_mainloop_stop) X(pa_threaded_mainloop_lock) X(pa_threaded_mainloop_unlock)               \
    X(pa_threaded_mainloop_get_api) X(pa_context_new) X(pa_context_unref) X(pa_context_connect)            \
    X(pa_context_disconnect) X(pa_context_get_state) X(pa_context_get_sink_input_info_list)                \
    X(pa_operation_unref) X(pa_strerror) X(pa_context_errno) X(pa_context_kill_sink_input)
#define CADENCE_PULSE_MEMBER(name) decltype(&::name) name = nullptr;
    CADENCE_PULSE_FUNCTIONS(CADENCE_PULSE_MEMBER)
#undef CADENCE_PULSE_MEMBER
    void* library = nullptr;

    bool Open(std::string& error) {
        library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!library) {
            const char* why = dlerror();
            error = std::string("libpulse: ") + (why ? why : "cannot be opened");
            return false;
        }
#define CADENCE_PULSE_FIND(name)                                                                           \
    name = reinterpret_cast<decltype(name)>(dlsym(library, #name));                                        \
    if (!name) {                                                                                           \
        error = "libpulse has no " #name;                                                                  \
        return false;                                                                                      \
    }
        CADENCE_PULSE_FUNCTIONS(CADENCE_PULSE_FIND)
#undef CADENCE_PULSE_FIND
        return true;
    }
#undef CADENCE_PULSE_FUNCTIONS
};

}  // namespace

struct PulseLatency::Impl {
    Pulse pa;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string stream;
    bool asking = false;  // a question is out (the loop's lock held)
    PulseLatency* owner = nullptr;
    std::function<void(double)> listener;
    uint32_t index = PA_INVALID_INDEX;  // the server's number for our stream, once found (the loop's lock held)
    std::atomic<int> dropped{0};        // the answer to a Drop: 0 none yet, 1 done, -1 refused
    std::chrono::steady_clock::time_point droppedAt;  // when it came (written before `dropped`)

    static void OnSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        if (eol) {
            self->asking = false;
            return;
        }
        if (!info || !info->name || self->stream != info->name) return;
        self->index = info->index;
        const double seconds = double(info->buffer_usec + info->sink_usec) / 1e6;
        self->owner->latency_.store(seconds);
        self->owner->sinkLatency_.store(double(info->sink_usec) / 1e6);
        self->owner->answers_.fetch_add(1);
        if (self->listener) self->listener(seconds);
    }
};

PulseLatency::PulseLatency() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

PulseLatency::~PulseLatency() {
    Impl& m = *impl_;
    if (m.loop) m.pa.pa_threaded_mainloop_stop(m.loop);
    if (m.context) {
        m.pa.pa_context_disconnect(m.context);
        m.pa.pa_context_unref(m.context);
    }
    if (m.loop) m.pa.pa_threaded_mainloop_free(m.loop);
}

bool PulseLatency::Start(const std::string& streamName, std::string& error) {
    Impl& m = *impl_;
    m.stream = streamName;
    if (!m.pa.Open(error)) return false;
    m.loop = m.pa.pa_threaded_mainloop_new();
    if (!m.loop) {
        error = "PulseAudio: no main loop";
        return false;
    }
    m.context = m.pa.pa_context_new(m.pa.pa_threaded_mainloop_get_api(m.loop), "Cadence Run latency");
    if (!m.context || m.pa.pa_context_connect(m.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = std::string("PulseAudio: ") + (m.context ? m.pa.pa_strerror(m.pa.pa_context_errno(m.context)) : "no context");
        return false;
    }
    if (m.pa.pa_threaded_mainloop_start(m.loop) < 0) {
        error = "PulseAudio: the main loop did not start";
        return false;
    }
    return true;
}

void PulseLatency::SetListener(std::function<void(double)> listener) {
    Impl& m = *impl_;
    if (m.loop) m.pa.pa_threaded_mainloop_lock(m.loop);
    m.listener = std::move(listener);
    if (m.loop) m.pa.pa_threaded_mainloop_unlock(m.loop);
}

bool PulseLatency::Drop(double timeoutSeconds, std::chrono::steady_clock::time_point& answeredAt) {
    Impl& m = *impl_;
    if (!m.loop || !m.context) return false;
    m.pa.pa_threaded_mainloop_lock(m.loop);
    pa_operation* op = nullptr;
    if (m.index != PA_INVALID_INDEX && m.pa.pa_context_get_state(m.context) == PA_CONTEXT_READY) {
        m.dropped.store(0);
        op = m.pa.pa_context_kill_sink_input(
            m.context, m.index, [](pa_context*, int success, void* userdata) {
                auto* self = static_cast<Impl*>(userdata);
                self->droppedAt = std::chrono::steady_clock::now();
                self->dropped.store(success ? 1 : -1);
            },
            &m);
        if (op) m.index = PA_INVALID_INDEX;
    }
    m.pa.pa_threaded_mainloop_unlock(m.loop);
    if (!op) return false;
    // The answer comes on the probe's thread within a round trip to the server; a server that does not
    // answer in time leaves the caller to close the stream as it would have anyway.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (m.dropped.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
    m.pa.pa_threaded_mainloop_lock(m.loop);
    m.pa.pa_operation_unref(op);
    m.pa.pa_threaded_mainloop_unlock(m.loop);
    if (m.dropped.load() != 1) return false;
    answeredAt = m.droppedAt;
    return true;
}

void PulseLatency::Request() {
    Impl& m = *impl_;
    if (!m.loop || !m.context) return;
    m.pa.pa_threaded_mainloop_lock(m.loop);
    // Until the context is ready (a few milliseconds after Start) there is nobody to ask.
    if (!m.asking && m.pa.pa_context_get_state(m.context) == PA_CONTEXT_READY) {
        if (pa_operation* op = m.pa.pa_context_get_sink_input_info_list(m.context, &Impl::OnSinkInput, &m)) {
            m.asking = true;
            m.pa.pa_operation_unref(op);
        }
    }
    m.pa.pa_threaded_mainloop_unlock(m.loop);
}

}  // namespace engine::desktop
