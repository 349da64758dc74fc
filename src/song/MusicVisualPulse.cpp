#include "song/MusicVisualPulse.h"

#include <algorithm>
#include <cmath>

BeatPulse PulseAt(const std::vector<BeatInfo>& beats, float songTime) {
    BeatPulse p;
    // The last beat at or before the clock: a frame that lands exactly on a beat shows it at full light.
    const auto next = std::upper_bound(beats.begin(), beats.end(), songTime,
                                       [](float t, const BeatInfo& b) { return t < b.beatTimer; });
    if (next == beats.begin()) return p;
    const BeatInfo& last = *std::prev(next);
    p.sinceBeat = songTime - last.beatTimer;
    p.strength = last.isMain ? BeatPulse::kStrongBeat : BeatPulse::kWeakBeat;
    p.light = p.strength * std::exp(-p.sinceBeat * BeatPulse::kFall);
    if (next != beats.end()) {
        const float gap = next->beatTimer - last.beatTimer;
        p.phase = gap > 0 ? std::clamp(p.sinceBeat / gap, 0.0f, 1.0f) : 0.0f;
    }
    return p;
}
