#pragma once
// The beat as the game shows it: the world's lights (ground, lane paint, scenery lamps) and the HUD
// pulse on every beat of the course's beat list, the beats an obstacle or reward stands on more than
// the others. Everything that pulses reads this one function at the game clock (`BattleManager::timer`,
// which follows the heard song in the window and stands still while paused), so the world and the HUD
// flash together and on the music:
//
//     const BeatPulse p = PulseAt(controller->Course()->lstBeatInfo, controller->timer);
//     scale = 1 + 0.1f * p.light;
#include "level/SpawnInfo.h"

#include <vector>

struct BeatPulse {
    // The light to show: the last beat's strength on the beat, falling away towards 0 before the next.
    float light = 0;
    // The last beat's weight: kStrongBeat on a beat an obstacle or reward claims, kWeakBeat on the
    // others; 0 before the first beat.
    float strength = 0;
    // Where the clock stands between the last beat (0) and the next (1); 0 before the first beat and
    // after the last.
    float phase = 0;
    // Seconds since the last beat; negative before the first.
    float sinceBeat = -1;

    static constexpr float kStrongBeat = 1.0f;
    static constexpr float kWeakBeat = 0.6f;
    // How fast the light falls after its beat (per second): at a quarter second a fifth of it is left.
    static constexpr float kFall = 6.5f;
};

// The pulse at `songTime` over `beats`, in time order (the spawner's list).
BeatPulse PulseAt(const std::vector<BeatInfo>& beats, float songTime);
