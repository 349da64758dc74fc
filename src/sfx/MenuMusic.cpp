#include "sfx/MenuMusic.h"

#include "platform/Log.h"
#include "platform/audio/SfxBus.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace sfx {

namespace {

constexpr double kSeam = 0.4;  // seconds of crossfade where the loop wraps

struct State {
    std::mutex mutex;
    std::string defaultSong;
    std::string wanted;
    std::atomic<uint64_t> generation{0};  // every Start and Stop; a decode that is no longer the newest gives up
    double from = -1, seconds = 0;          // the stretch of its song the playing loop is
};
State& TheState() {
    static auto* s = new State();  // worker threads may outlive a static destructor at exit
    return *s;
}

// Decodes `from` .. `from + seconds` (+ the seam) of the clip; empty when cancelled or undecodable.
std::vector<float> Decode(const engine::AudioClip& clip, std::shared_ptr<const engine::AudioClip> keep, double from,
                          double seconds, uint64_t generation) {
    engine::AudioClip::Reader reader(std::move(keep));
    const int64_t first = std::clamp<int64_t>(int64_t(from * clip.frequency()), 0, clip.samplesPerChannel());
    const int64_t count = std::min<int64_t>(int64_t(seconds * clip.frequency()), clip.samplesPerChannel() - first);
    if (count <= 0 || !reader.Seek(first)) return {};
    std::vector<float> out(size_t(count) * size_t(clip.channels()));
    size_t got = 0;
    while (got < size_t(count)) {
        if (TheState().generation.load() != generation) return {};  // superseded
        const size_t n = reader.Read(out.data() + got * size_t(clip.channels()), std::min<size_t>(4096, size_t(count) - got));
        if (n == 0) break;
        got += n;
    }
    out.resize(got * size_t(clip.channels()));
    return out;
}

// A loop of `frames` frames from `section` (which holds a seam's worth more): its start is crossfaded
// with what follows its end, so the wrap is seamless.
std::shared_ptr<engine::SfxSound> Loop(std::vector<float> section, int channels, int frequency, std::string name) {
    const size_t ch = size_t(channels);
    const size_t total = section.size() / ch;
    const size_t seam = std::min(size_t(kSeam * frequency), total / 4);
    const size_t frames = total - seam;
    if (frames == 0) return nullptr;
    for (size_t i = 0; i < seam; ++i) {
        const float in = float(i) / float(seam);
        for (size_t c = 0; c < ch; ++c)
            section[i * ch + c] = section[i * ch + c] * in + section[(frames + i) * ch + c] * (1 - in);
    }
    section.resize(frames * ch);
    auto sound = std::make_shared<engine::SfxSound>();
    sound->name = std::move(name);
    sound->channels = channels;
    sound->frequency = frequency;
    sound->samples = std::move(section);
    return sound;
}

// Runs on its own thread: decodes, and starts the loop if it is still what was asked for.
void Prepare(std::shared_ptr<const engine::AudioClip> clip, std::string songPath, double from, double seconds,
             std::string name, uint64_t generation) {
    if (!clip) {
        std::ifstream in(songPath, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        clip = bytes.empty() ? nullptr : engine::AudioClip::FromMp3(bytes, error, name);
        if (!clip) {
            engine::Debug::LogWarning("menu music: cannot read " + songPath + (error.empty() ? "" : " (" + error + ")"));
            return;
        }
        // The default loop is the loudest stretch of the song's first minute or so: its chorus.
        std::vector<float> start = Decode(*clip, clip, 0, MenuMusic::kSearchSeconds, generation);
        if (start.empty()) return;
        from = MenuMusic::LoudestWindow(start, clip->channels(), clip->frequency(), seconds, 8.0);
    }
    std::vector<float> section = Decode(*clip, clip, from, seconds + kSeam, generation);
    if (section.empty()) return;
    auto loop = Loop(std::move(section), clip->channels(), clip->frequency(), name);
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    if (s.generation != generation || !loop) return;
    s.from = from;
    s.seconds = double(loop->samples.size() / size_t(std::max(1, loop->channels))) / double(std::max(1, loop->frequency));
    engine::SfxBus::Get().StartLoop(std::move(loop), MenuMusic::kGain);
}

void Launch(std::shared_ptr<const engine::AudioClip> clip, std::string songPath, double from, double seconds, std::string name) {
    State& s = TheState();
    uint64_t generation;
    {
        std::lock_guard lock(s.mutex);
        if (s.wanted == name && !name.empty() && engine::SfxBus::Get().loopName() == name) return;  // already playing
        generation = ++s.generation;
        s.wanted = name;
    }
    // Without a device nothing would be heard: nothing to decode.
    if (!engine::SfxBus::Get().hasOpener()) return;
    std::thread(Prepare, std::move(clip), std::move(songPath), from, seconds, std::move(name), generation).detach();
}

}  // namespace

double MenuMusic::LoudestWindow(const std::vector<float>& samples, int channels, int frequency, double seconds, double after) {
    if (channels <= 0 || frequency <= 0) return 0;
    const size_t block = size_t(frequency / 2) * size_t(channels);  // half a second
    std::vector<double> energy;
    for (size_t at = 0; at + block <= samples.size(); at += block) {
        double e = 0;
        for (size_t i = at; i < at + block; ++i) e += double(samples[i]) * samples[i];
        energy.push_back(e);
    }
    const size_t window = size_t(seconds * 2), skip = size_t(after * 2);
    if (energy.size() < skip + window) return std::max(0.0, double(energy.size()) / 2 - seconds);
    double sum = 0, best = -1;
    size_t bestAt = skip;
    for (size_t i = skip; i < energy.size(); ++i) {
        sum += energy[i];
        if (i >= skip + window) sum -= energy[i - window];
        if (i + 1 >= skip + window && sum > best) {
            best = sum;
            bestAt = i + 1 - window;
        }
    }
    return double(bestAt) / 2;
}

void MenuMusic::SetDefaultSong(std::string mp3Path) {
    std::lock_guard lock(TheState().mutex);
    TheState().defaultSong = std::move(mp3Path);
}

void MenuMusic::StartDefault() {
    std::string path;
    {
        std::lock_guard lock(TheState().mutex);
        path = TheState().defaultSong;
    }
    if (path.empty()) return;
    Launch(nullptr, path, 0, kLoopSeconds, "menu loop");
}

void MenuMusic::Start(std::shared_ptr<const engine::AudioClip> clip, double fromSeconds, double seconds, std::string name) {
    if (!clip) return;
    if (name.empty()) name = clip->name().empty() ? "preview" : clip->name();
    Launch(std::move(clip), "", std::max(0.0, fromSeconds), std::max(1.0, seconds), std::move(name));
}

void MenuMusic::Stop() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    ++s.generation;
    s.wanted.clear();
    s.from = -1;
    engine::SfxBus::Get().StopLoop();
}

bool MenuMusic::Playing(double& fromSeconds, double& loopSeconds) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    if (s.from < 0 || !engine::SfxBus::Get().loopPlaying()) return false;
    fromSeconds = s.from;
    loopSeconds = s.seconds;
    return true;
}

void MenuMusic::Duck(float level) { engine::SfxBus::Get().SetLoopLevel(level); }

std::string MenuMusic::wanted() {
    std::lock_guard lock(TheState().mutex);
    return TheState().wanted;
}

}  // namespace sfx
