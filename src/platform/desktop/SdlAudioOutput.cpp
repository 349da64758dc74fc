#include "platform/desktop/SdlAudioOutput.h"

#include "platform/Log.h"
#include "platform/audio/SfxBus.h"
#include "platform/desktop/PulseLatency.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {

namespace {
// The devices open now, oldest first (main thread), and the one whose callback mixes the effects' bus:
// the newest, so a song's device takes the bus over from the one kept for the menus. One device only
// ever mixes it, so no effect is heard twice.
std::vector<SdlAudioOutput*> g_open;
std::atomic<SdlAudioOutput*> g_host{nullptr};
// The device kept for the bus alone while no song's device is open (menus, a pause on a sound server).
std::unique_ptr<SdlAudioOutput> g_busDevice;
bool g_busFailed = false;  // no device could be opened for it: not asked again this run
constexpr int kBusChannels = 2;
constexpr int kBusFrequency = 44100;

void ChooseHost() {
    SdlAudioOutput* host = g_open.empty() ? nullptr : g_open.back();
    g_host.store(host);
    SfxBus::Get().SetHosted(host != nullptr);
}
}  // namespace

// ---- SDL output ----

SdlAudioOutput::SdlAudioOutput() = default;

SdlAudioOutput::~SdlAudioOutput() {
    Close();
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::Close() {
    pulse_.reset();  // its answers reach into the device: gone first
    if (device_) {
        std::erase(g_open, this);
        ChooseHost();  // the callback stops mixing the bus before the device goes
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
}

void SdlAudioOutput::InstallBusDevice() {
    g_busFailed = false;
    SfxBus::Get().SetOpener([] {
        if (!g_open.empty() || g_busFailed) return;
        if (!g_busDevice) g_busDevice = std::make_unique<SdlAudioOutput>();
        if (!g_busDevice->OpenDevice(kBusChannels, kBusFrequency)) {
            Debug::Log("audio: no device for the sound effects (" + g_busDevice->lastError() + ")");
            g_busFailed = true;
            g_busDevice.reset();
            return;
        }
        SDL_PauseAudioDevice(g_busDevice->device_, 0);
    });
}

void SdlAudioOutput::RemoveBusDevice() {
    SfxBus::Get().SetOpener(nullptr);
    g_busDevice.reset();
}

namespace {
double g_openingSeconds = 0;  // main thread only
}  // namespace

double SdlAudioOutput::TakeOpeningSeconds() {
    const double s = g_openingSeconds;
    g_openingSeconds = 0;
    return s;
}

namespace {
// The sound system's own libraries (ALSA, the sound server's client) print their complaints straight to
// standard error when no device exists; the game says what it needs in its own words (lastError_), so
// those lines are held back while a device is looked for.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};
}  // namespace

bool SdlAudioOutput::OpenFor(const AudioClip& clip) { return OpenDevice(clip.channels(), clip.frequency()); }

bool SdlAudioOutput::OpenDevice(int channels, int frequency) {
    if (device_ && deviceChannels_ == channels && deviceFrequency_ == frequency) return true;
    // The device kept for the bus gives way first: on the disk driver two devices would write one file.
    if (g_busDevice && g_busDevice.get() != this) g_busDevice->Close();
    const Uint64 started = SDL_GetPerformanceCounter();
    struct Timed {
        Uint64 started;
        ~Timed() { g_openingSeconds += double(SDL_GetPerformanceCounter() - started) / double(SDL_GetPerformanceFrequency()); }
    } timed{started};
    Close();
    QuietStderr quiet;
    if (!subsystemStarted_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            lastError_ = std::string("audio device unavailable: ") + SDL_GetError();
            return false;
        }
        subsystemStarted_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = uint8_t(channels);
    // About 23 ms a buffer whatever the rate: short enough that the position moves smoothly.
    uint16_t frames = 64;
    while (frames < 4096 && frames * 43 < frequency) frames = uint16_t(frames * 2);
    want.samples = frames;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Named for the sound server, so that the latency probe finds this stream among the others.
    static int streams = 0;
    streamName_ = "Cadence Run song " + std::to_string(++streams);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, streamName_.c_str());
    // No allowed changes: SDL converts to whatever the hardware wants, so the callback sees the clip's format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        lastError_ = std::string("audio device could not be opened: ") + SDL_GetError();
        return false;
    }
    deviceChannels_ = channels;
    deviceFrequency_ = frequency;
    bufferFrames_ = have.samples;
    lastError_.clear();
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver ? driver : "";
    serverLatency_ = false;
    // The disk driver writes each buffer as it is handed over; any other device holds about one more
    // buffer than the one being handed over (SDL's double buffering) until it says otherwise.
    latencyFrames_ = driver_ == "disk" ? 0.0 : double(bufferFrames_);
    if (driver_ == "pulseaudio") {
        pulse_ = std::make_unique<desktop::PulseLatency>();
        std::string why;
        if (!pulse_->Start(streamName_, why)) {
            Debug::LogWarning("audio: cannot ask PulseAudio for the stream's latency (" + why + "); counting one device buffer");
            pulse_.reset();
        } else {
            pulse_->SetListener([this](double seconds) { TakeServerLatency(seconds); });
        }
    }
    g_open.push_back(this);
    ChooseHost();
    return true;
}

void SdlAudioOutput::Callback(void* userdata, uint8_t* stream, int len) {
    auto* self = static_cast<SdlAudioOutput*>(userdata);
    float* out = reinterpret_cast<float*>(stream);
    const size_t wanted = size_t(len) / sizeof(float);
    size_t written = 0;
    const int64_t songFrame = self->playing_ && self->clip_ ? self->frame_ : -1;
    if (self->playing_ && self->clip_) {
        const AudioClip& clip = *self->clip_;
        const size_t ch = size_t(clip.channels());
        const int64_t total = clip.samplesPerChannel();
        self->anchored_ = true;
        self->anchorFrame_ = self->frame_;
        self->anchorTicks_ = SDL_GetPerformanceCounter();
        self->anchorFrames_ = 0;
        if (self->frame_ < total) {
            // Only what the streamer's thread has decoded: a gap plays silence and holds the position, so
            // the song never skips. Past a damaged tail the rest of the length is silence.
            const size_t room = size_t(std::min<int64_t>(int64_t(wanted / ch), total - self->frame_));
            bool exhausted = false;
            size_t frames = self->streamer_.Take(self->frame_, out, room, exhausted);
            if (exhausted && frames < room) {
                std::memset(out + frames * ch, 0, (room - frames) * ch * sizeof(float));
                frames = room;
            }
            written = frames * ch;
            ApplyMusicGain(out, written, ch, self->gain_, self->volume());
            self->frame_ += int64_t(frames);
            self->anchorFrames_ = int64_t(frames);
        }
        if (self->frame_ >= total) {
            self->playing_ = false;  // the clip ran out
            self->frame_ = 0;
        }
    }
    std::memset(out + written, 0, (wanted - written) * sizeof(float));
    if (g_host.load(std::memory_order_relaxed) == self && self->deviceChannels_ > 0)
        SfxBus::Get().Mix(out, wanted / size_t(self->deviceChannels_), self->deviceChannels_, self->deviceFrequency_, songFrame);
}

void SdlAudioOutput::Play(std::shared_ptr<AudioClip> clip, double startSeconds) {
    if (!clip) {
        Stop();
        return;
    }
    if (!OpenFor(*clip)) return;
    SDL_LockAudioDevice(device_);
    clip_ = std::move(clip);
    pendingTime_ = 0;
    frame_ = std::clamp<int64_t>(std::llround(startSeconds * clip_->frequency()), 0, clip_->samplesPerChannel());
    playing_ = frame_ < clip_->samplesPerChannel();
    if (!playing_) frame_ = 0;
    anchored_ = false;
    streamer_.Start(playing_ ? clip_ : nullptr, frame_);
    SDL_UnlockAudioDevice(device_);
    // The first block is decoded in well under a millisecond: wait for it, so the song starts with the
    // device's next buffer.
    if (playing_) streamer_.WaitReady(0.05);
    SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::Stop() {
    if (device_) SDL_LockAudioDevice(device_);
    const bool wasPlaying = playing_;
    playing_ = false;
    frame_ = 0;
    pendingTime_ = 0;
    streamer_.Start(nullptr, 0);
    const bool holdsMore = latencyFrames_ > 0 && driver_ != "dummy";  // (the dummy driver plays nothing)
    if (device_) SDL_UnlockAudioDevice(device_);
    // A device that holds sound after the hand-over (a sound server's queue) would play it on after a
    // pause, and the resume would play it again. Closing the stream drops it; the next Play opens a new
    // one (the window leaves that wait out of the game clock). SDL's PulseAudio output hands the server
    // the rest of what it holds while it closes, so the server is first asked to drop the stream itself:
    // nothing more of it is heard from its answer on.
    dropped_ = false;
    droppedTail_ = 0;
    if (wasPlaying && holdsMore) {
        if (pulse_ && pulse_->Drop(0.1, droppedAt_)) {
            dropped_ = true;
            droppedTail_ = pulse_->sinkLatency();
        }
        Close();
    }
}

double SdlAudioOutput::Hold() {
    if (!device_ || !clip_) return AudioOutput::Hold();
    SDL_LockAudioDevice(device_);
    double at = pendingTime_, maxMore = 0;
    if (playing_) {
        // Stop drops what a device holding sound after the hand-over still has (it closes the stream):
        // the listener stops where they are now. Any other device plays out all it was handed.
        const bool drops = latencyFrames_ > 0 && driver_ != "dummy";
        double heard = double(frame_), queued = 0;
        if (drops) HeardLocked(heard, queued);
        at = std::max(0.0, heard) / clip_->frequency();
        maxMore = queued / clip_->frequency();
    }
    const auto asked = std::chrono::steady_clock::now();
    SDL_UnlockAudioDevice(device_);
    Stop();
    // Where the server dropped the stream on request, the listener heard on until its answer and then
    // what the sink had already mixed (at most what was still on its way).
    if (dropped_ && droppedAt_ > asked)
        at += std::min(maxMore, std::chrono::duration<double>(droppedAt_ - asked).count() + droppedTail_);
    return at;
}

bool SdlAudioOutput::isPlaying() const {
    if (!device_) return false;
    SDL_LockAudioDevice(device_);
    const bool p = playing_;
    SDL_UnlockAudioDevice(device_);
    return p;
}

double SdlAudioOutput::time() const {
    if (!device_ || !clip_) return pendingTime_;
    SDL_LockAudioDevice(device_);
    const double t = playing_ ? double(frame_) / clip_->frequency() : pendingTime_;
    SDL_UnlockAudioDevice(device_);
    return t;
}

void SdlAudioOutput::SetTime(double seconds) {
    if (!device_ || !clip_) {
        pendingTime_ = std::max(0.0, seconds);
        return;
    }
    SDL_LockAudioDevice(device_);
    bool seeked = false;
    if (playing_) {
        anchored_ = false;
        frame_ = std::clamp<int64_t>(std::llround(seconds * clip_->frequency()), 0, clip_->samplesPerChannel());
        if (frame_ >= clip_->samplesPerChannel()) {
            playing_ = false;
            frame_ = 0;
        }
        // A seek (a revive) decodes again from the frame nearest the new position.
        streamer_.Start(playing_ ? clip_ : nullptr, frame_);
        seeked = playing_;
    } else {
        pendingTime_ = std::clamp(seconds, 0.0, clip_->length());
    }
    SDL_UnlockAudioDevice(device_);
    if (seeked) streamer_.WaitReady(0.05);
}

void SdlAudioOutput::HeardLocked(double& heardFrames, double& queuedFrames) const {
    // Until the device asks for the new position, everything it holds is from before: the listener
    // hears the new position one device buffer after the next hand-over at the earliest.
    if (!anchored_) {
        heardFrames = double(frame_) - latencyFrames_;
        queuedFrames = latencyFrames_;
        return;
    }
    const double since = double(SDL_GetPerformanceCounter() - anchorTicks_) / double(SDL_GetPerformanceFrequency());
    const double played = std::clamp(since * deviceFrequency_, 0.0, double(anchorFrames_));
    heardFrames = double(anchorFrame_) + played - latencyFrames_;
    queuedFrames = double(anchorFrames_) - played + latencyFrames_;
}

void SdlAudioOutput::TakeServerLatency(double seconds) {
    // What the server holds of the stream stands after the rest of the last hand-over, which the model
    // counts itself (HeardLocked): SDL's PulseAudio output passes each buffer on to the server in pieces,
    // as the server asks for them, so the server has little of the last one when it answers. (Counting
    // the server's figure as holding that buffer too placed the heard song about 20 ms ahead of what the
    // sink's monitor recorded.) Smoothed: the answers come at odd moments of the device's cycle.
    SDL_LockAudioDevice(device_);
    if (playing_ && anchored_ && deviceFrequency_ > 0) {
        const double after = std::clamp(seconds * deviceFrequency_, 0.0, double(deviceFrequency_));
        latencyFrames_ = serverLatency_ ? latencyFrames_ + 0.25 * (after - latencyFrames_) : after;
        serverLatency_ = true;
    }
    SDL_UnlockAudioDevice(device_);
}

std::string SdlAudioOutput::latencySource() const {
    if (!device_) return "none";
    SDL_LockAudioDevice(device_);
    const bool server = serverLatency_;
    SDL_UnlockAudioDevice(device_);
    if (server) return "pulseaudio stream";
    if (driver_ == "disk") return "none (disk)";
    return "device buffer (" + driver_ + (pulse_ ? ", no answer yet" : "") + ")";
}

double SdlAudioOutput::heardTime() const {
    if (!device_ || !clip_) return pendingTime_;
    SDL_LockAudioDevice(device_);
    double heard = pendingTime_, queued = 0;
    if (playing_) {
        HeardLocked(heard, queued);
        heard /= clip_->frequency();
    }
    SDL_UnlockAudioDevice(device_);
    return heard;
}

double SdlAudioOutput::outputLatency() const {
    if (!device_ || deviceFrequency_ <= 0) return 0;
    SDL_LockAudioDevice(device_);
    double heard = 0, queued = latencyFrames_;
    if (playing_) HeardLocked(heard, queued);
    SDL_UnlockAudioDevice(device_);
    return queued / deviceFrequency_;
}

void SdlAudioOutput::Advance(double) {
    // The device's own clock moves the position; the server is asked for its latency ten times a second.
    if (!pulse_) return;
    const uint64_t now = SDL_GetPerformanceCounter();
    if (double(now - lastAsked_) < 0.1 * double(SDL_GetPerformanceFrequency())) return;
    lastAsked_ = now;
    pulse_->Request();
}

// ---- desktop choice ----

void DesktopAudioOutput::Play(std::shared_ptr<AudioClip> clip, double startSeconds) {
    if (!silent_) {
        sdl_.Play(clip, startSeconds);
        if (!clip || sdl_.lastError().empty()) return;
        static bool warned = false;
        if (!warned) Debug::LogWarning("audio: " + sdl_.lastError() + "; the songs play silently");
        warned = true;
        silent_ = true;
    }
    null_.Play(std::move(clip), startSeconds);
}

}  // namespace engine
