#include "sfx/Sfx.h"

#include "level/SpawnInfo.h"
#include "platform/ui/UIEvents.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>

namespace sfx {

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr float kPeak = 0.32f;  // every effect's loudest sample: room for a few at once over the music

// ---- a small synthesiser: every effect is a few partials, a sweep or filtered noise under an envelope ----

struct Buffer {
    std::vector<float> s;
    explicit Buffer(double seconds) : s(size_t(seconds * kRate), 0.0f) {}
    size_t frames() const { return s.size(); }
};

// Fast attack, exponential decay: `decay` is the fall per second in nepers.
double Env(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) * decay);
}

// A tone whose frequency glides from f0 to f1 (exponentially) over `seconds`, starting at `at`.
void Tone(Buffer& b, double at, double seconds, double f0, double f1, double gain, double attack, double decay,
          const std::vector<std::pair<double, double>>& partials = {{1.0, 1.0}}) {
    double phase = 0;
    const size_t start = size_t(at * kRate);
    const size_t n = std::min(b.frames() - std::min(b.frames(), start), size_t(seconds * kRate));
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double f = f0 * std::pow(f1 / f0, t / seconds);
        phase += 2 * kPi * f / kRate;
        double x = 0;
        for (const auto& [mult, amp] : partials) x += amp * std::sin(phase * mult);
        // The last 5 ms fade to nothing, so no tone ends on a click.
        const double tail = std::min(1.0, (seconds - t) / 0.005);
        b.s[start + i] += float(gain * x * Env(t, attack, decay) * tail);
    }
}

// Noise through a one-pole low pass whose corner glides from c0 to c1 (Hz), under an attack-release shape.
void Noise(Buffer& b, double at, double seconds, double c0, double c1, double gain, double attack, double release,
           uint32_t seed) {
    uint32_t r = seed;
    double low = 0, lower = 0;
    const size_t start = size_t(at * kRate);
    const size_t n = std::min(b.frames() - std::min(b.frames(), start), size_t(seconds * kRate));
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        r = r * 1664525u + 1013904223u;
        const double white = double(r >> 8) / double(1u << 24) * 2 - 1;
        const double corner = c0 + (c1 - c0) * t / seconds;
        const double k = 1 - std::exp(-2 * kPi * corner / kRate);
        low += k * (white - low);
        lower += k * (low - lower);
        const double shape = t < attack ? t / attack : std::max(0.0, 1 - (t - attack) / std::max(1e-6, seconds - attack));
        b.s[start + i] += float(gain * lower * std::pow(shape, release));
    }
}

std::shared_ptr<const engine::SfxSound> Finish(const char* name, Buffer&& b) {
    float peak = 0;
    for (float x : b.s) peak = std::max(peak, std::fabs(x));
    if (peak > 0)
        for (float& x : b.s) x *= kPeak / peak;
    auto sound = std::make_shared<engine::SfxSound>();
    sound->name = name;
    sound->channels = 1;
    sound->frequency = kRate;
    sound->samples = std::move(b.s);
    return sound;
}

double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// A bell-like pluck: the fundamental with a few inharmonic partials that die away faster.
const std::vector<std::pair<double, double>> kBell = {{1.0, 1.0}, {2.0, 0.35}, {3.01, 0.12}, {4.2, 0.05}};
const std::vector<std::pair<double, double>> kHollow = {{1.0, 1.0}, {3.0, 0.3}, {5.0, 0.12}};

std::shared_ptr<const engine::SfxSound> Make(Effect e) {
    switch (e) {
        case Effect::RewardTaken: {  // E5, bright and short: the streak raises it
            Buffer b(0.28);
            Tone(b, 0, 0.28, Note(7), Note(7), 1.0, 0.002, 14, kBell);
            return Finish("reward", std::move(b));
        }
        case Effect::RewardMissed: {  // a dull falling bonk
            Buffer b(0.3);
            Tone(b, 0, 0.3, 190, 95, 1.0, 0.004, 9, kHollow);
            Noise(b, 0, 0.08, 900, 300, 0.4, 0.002, 2, 7);
            return Finish("miss", std::move(b));
        }
        case Effect::Jump: {  // a springy upward sweep
            Buffer b(0.2);
            Tone(b, 0, 0.2, 280, 900, 1.0, 0.003, 8, kHollow);
            return Finish("jump", std::move(b));
        }
        case Effect::Climb: {  // three grips, each a step higher
            Buffer b(0.36);
            for (int k = 0; k < 3; ++k) {
                Tone(b, 0.11 * k, 0.1, 420 + 90 * k, 470 + 90 * k, 0.8, 0.002, 30, kHollow);
                Noise(b, 0.11 * k, 0.03, 4000, 2000, 0.5, 0.001, 2, 11 + uint32_t(k));
            }
            return Finish("climb", std::move(b));
        }
        case Effect::Slide: {  // a soft whoosh along the ground
            Buffer b(0.45);
            Noise(b, 0, 0.45, 2500, 600, 1.0, 0.06, 1.5, 23);
            return Finish("slide", std::move(b));
        }
        case Effect::Swing: {  // air past the bar, the tone falling as it swings through
            Buffer b(0.4);
            Noise(b, 0, 0.4, 900, 3500, 0.9, 0.15, 1.2, 31);
            Tone(b, 0, 0.4, 620, 310, 0.35, 0.08, 4);
            return Finish("swing", std::move(b));
        }
        case Effect::Rope: {  // the rope's twang
            Buffer b(0.45);
            Tone(b, 0, 0.45, 196, 185, 1.0, 0.002, 7, {{1.0, 1.0}, {2.0, 0.5}, {3.0, 0.3}, {4.0, 0.15}});
            return Finish("rope", std::move(b));
        }
        case Effect::Stumble: {  // a thud and a scuff
            Buffer b(0.25);
            Tone(b, 0, 0.25, 130, 60, 1.0, 0.002, 14);
            Noise(b, 0.01, 0.12, 1500, 400, 0.6, 0.005, 2, 41);
            return Finish("stumble", std::move(b));
        }
        case Effect::Fall: {  // a long fall away
            Buffer b(0.9);
            Tone(b, 0, 0.9, 820, 110, 1.0, 0.01, 2.5, kHollow);
            return Finish("fall", std::move(b));
        }
        case Effect::CountdownTick: {
            Buffer b(0.09);
            Tone(b, 0, 0.09, Note(15), Note(15), 1.0, 0.001, 40);
            return Finish("tick", std::move(b));
        }
        case Effect::CountdownGo: {
            Buffer b(0.3);
            Tone(b, 0, 0.3, Note(27), Note(27), 1.0, 0.001, 10, kBell);
            return Finish("go", std::move(b));
        }
        case Effect::Win: {  // a major arpeggio up to the octave, the last note held
            Buffer b(0.95);
            const int steps[] = {3, 7, 10, 15};
            for (int k = 0; k < 4; ++k) Tone(b, 0.1 * k, k == 3 ? 0.6 : 0.25, Note(steps[k]), Note(steps[k]), 1.0, 0.003, k == 3 ? 4 : 9, kBell);
            return Finish("win", std::move(b));
        }
        case Effect::Lose: {  // three notes falling by semitones
            Buffer b(0.8);
            const int steps[] = {-2, -3, -5};
            for (int k = 0; k < 3; ++k) Tone(b, 0.2 * k, k == 2 ? 0.4 : 0.22, Note(steps[k]), Note(steps[k]) * (k == 2 ? 0.94 : 1.0), 1.0, 0.01, 5, kHollow);
            return Finish("lose", std::move(b));
        }
        case Effect::Star: {  // a sparkle
            Buffer b(0.35);
            Tone(b, 0, 0.35, Note(31), Note(31), 1.0, 0.001, 10, kBell);
            Tone(b, 0.04, 0.3, Note(38), Note(38), 0.6, 0.001, 12, kBell);
            return Finish("star", std::move(b));
        }
        case Effect::Button: {
            Buffer b(0.04);
            Tone(b, 0, 0.04, 1400, 900, 1.0, 0.0005, 80);
            Noise(b, 0, 0.01, 6000, 3000, 0.3, 0.0005, 2, 53);
            return Finish("button", std::move(b));
        }
        case Effect::Purchase: {  // a coin: two quick bright notes
            Buffer b(0.4);
            Tone(b, 0, 0.08, Note(14), Note(14), 0.8, 0.001, 20, kBell);
            Tone(b, 0.07, 0.33, Note(19), Note(19), 1.0, 0.001, 8, kBell);
            return Finish("purchase", std::move(b));
        }
        case Effect::Unlock: {  // a quick rising chord with a shimmer on top
            Buffer b(0.7);
            const int steps[] = {3, 10, 15};
            for (int k = 0; k < 3; ++k) Tone(b, 0.06 * k, 0.6 - 0.06 * k, Note(steps[k]), Note(steps[k]), 0.8, 0.005, 4, kBell);
            Noise(b, 0.1, 0.5, 9000, 6000, 0.15, 0.1, 1.5, 61);
            return Finish("unlock", std::move(b));
        }
    }
    return nullptr;
}

struct Sounds {
    std::once_flag made[kEffectCount];
    std::shared_ptr<const engine::SfxSound> sound[kEffectCount];
};
Sounds& TheSounds() {
    static Sounds s;
    return s;
}

// A taken reward is placed on its note when the note is this near the moment it was taken (the runner
// meets a reward's trigger up to about a seventh of a second before its note).
constexpr double kNoteReach = 0.2;

// The obstacles' cued actions (main thread): by placement index, the bus's id of the cue.
struct Cues {
    const void* course = nullptr;  // the placements cued from (a new level lays new ones)
    size_t next = 0;               // the first placement not yet looked at
    double lastSong = -1e9;
    std::map<int, uint64_t> cued;
};
Cues& TheCues() {
    static Cues c;
    return c;
}

// The note nearest `t` in an ascending list, or a negative value when none is within reach.
double NearestNote(const std::vector<float>& notes, double t) {
    auto it = std::lower_bound(notes.begin(), notes.end(), float(t));
    double best = -1, gap = kNoteReach;
    for (auto c : {it, it == notes.begin() ? it : std::prev(it)}) {
        if (c == notes.end()) continue;
        const double d = std::fabs(double(*c) - t);
        if (d <= gap) {
            gap = d;
            best = *c;
        }
    }
    return best;
}

void ClickSound() { Play(Effect::Button); }

}  // namespace

const char* NameOf(Effect e) {
    static constexpr std::array<const char*, kEffectCount> names = {
        "reward", "miss", "jump", "climb", "slide", "swing", "rope", "stumble", "fall",
        "tick", "go", "win", "lose", "star", "button", "purchase", "unlock"};
    const int i = int(e);
    return i >= 0 && i < kEffectCount ? names[size_t(i)] : "?";
}

std::shared_ptr<const engine::SfxSound> SoundOf(Effect e) {
    const int i = int(e);
    if (i < 0 || i >= kEffectCount) return nullptr;
    Sounds& s = TheSounds();
    std::call_once(s.made[i], [&] { s.sound[i] = Make(e); });
    return s.sound[i];
}

void Play(Effect e) { engine::SfxBus::Get().Play(SoundOf(e)); }

float StreakPitch(int streak) {
    // The major pentatonic: each reward a step up, two octaves at most, so a long streak climbs and stays.
    static constexpr int kSteps[] = {0, 2, 4, 7, 9};
    const int step = std::clamp(streak - 1, 0, 10);
    const int semitones = 12 * (step / 5) + kSteps[step % 5];
    return float(std::pow(2.0, semitones / 12.0));
}

void RewardTaken(int streak, double songSeconds, const std::vector<float>& notes) {
    const double note = NearestNote(notes, songSeconds);
    auto& bus = engine::SfxBus::Get();
    if (note >= 0) bus.PlayAtSong(SoundOf(Effect::RewardTaken), note, 1.0f, StreakPitch(streak));
    else bus.Play(SoundOf(Effect::RewardTaken), 1.0f, StreakPitch(streak));
}

Effect ActionOf(std::string_view obstacle) {
    if (obstacle.find("Climb") != std::string_view::npos) return Effect::Climb;
    if (obstacle.find("Slide") != std::string_view::npos) return Effect::Slide;
    if (obstacle.find("Swing") != std::string_view::npos) return Effect::Swing;
    if (obstacle.find("Rope") != std::string_view::npos) return Effect::Rope;
    return Effect::Jump;
}

void CueActions(double songSeconds, const std::vector<std::shared_ptr<SpawnInfo>>& placements) {
    Cues& c = TheCues();
    if (c.course != placements.data() || songSeconds < c.lastSong - 0.5) {
        // Another course, or the song went back (a revive): cue from here on.
        CancelCues();
        c.course = placements.data();
        c.next = 0;
    }
    c.lastSong = songSeconds;
    while (c.next < placements.size()) {
        const SpawnInfo* p = placements[c.next].get();
        if (p && p->timeMusic > songSeconds + kCueAhead) break;
        ++c.next;
        // Rewards sound as they are taken; a beat already gone is left to the action itself.
        if (!p || p->nonDurationType || p->timeMusic < songSeconds || c.cued.count(p->index)) continue;
        if (const uint64_t id = engine::SfxBus::Get().PlayAtSong(SoundOf(ActionOf(p->strObstacle)), p->timeMusic))
            c.cued[p->index] = id;
    }
}

void ObstacleAction(bool done, int index, std::string_view obstacle, double beatSeconds, double songSeconds) {
    auto& bus = engine::SfxBus::Get();
    Cues& c = TheCues();
    if (auto it = c.cued.find(index); it != c.cued.end()) {
        const uint64_t id = it->second;
        c.cued.erase(it);
        if (done) return;            // heard on its beat already, or about to be
        if (!bus.Cancel(id)) {       // already sounding: the stumble follows it
            bus.Play(SoundOf(Effect::Stumble));
            return;
        }
    }
    const auto sound = SoundOf(done ? ActionOf(obstacle) : Effect::Stumble);
    if (std::fabs(beatSeconds - songSeconds) <= kNoteReach) bus.PlayAtSong(sound, beatSeconds);
    else bus.Play(sound);
}

void CancelCues() {
    Cues& c = TheCues();
    for (const auto& [index, id] : c.cued) engine::SfxBus::Get().Cancel(id);
    c.cued.clear();
    c.next = 0;  // cued again from the song's position as it goes on
}

void Fall() {
    CancelCues();
    Play(Effect::Fall);
}

void StarShown(int index) {
    engine::SfxBus::Get().Play(SoundOf(Effect::Star), 1.0f, float(std::pow(2.0, 2 * std::clamp(index, 0, 4) / 12.0)));
}

void Countdown(std::string_view label) {
    const bool number = !label.empty() && std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
    Play(number ? Effect::CountdownTick : Effect::CountdownGo);
}

void InstallClickSound() { engine::SetClickSound(&ClickSound); }

void Reset() {
    TheCues() = Cues{};
    engine::SfxBus::Get().Reset();
}

}  // namespace sfx
