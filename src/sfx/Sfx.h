#pragma once
// The game's sound effects: every one synthesised by our own code on first use (no sound files), and
// played on the effects' bus (engine::SfxBus) beside the music. The game calls one function where an
// event already happens; nothing here changes gameplay, and headless runs drive the same calls (the bus
// keeps what was asked for and when) without making a sound.
#include "platform/audio/SfxBus.h"

#include <memory>
#include <string_view>
#include <vector>

struct SpawnInfo;

namespace sfx {

enum class Effect {
    RewardTaken,
    RewardMissed,
    Jump,
    Climb,
    Slide,
    Swing,
    Rope,
    Stumble,
    Fall,
    CountdownTick,
    CountdownGo,
    Win,
    Lose,
    Star,
    Button,
    Purchase,
    Unlock,
};
inline constexpr int kEffectCount = int(Effect::Unlock) + 1;

// The name the bus's history gives the effect ("reward", "jump", ...).
const char* NameOf(Effect e);
// The effect's samples (mono, 44.1 kHz), made on first use and kept.
std::shared_ptr<const engine::SfxSound> SoundOf(Effect e);

// Plays an effect now.
void Play(Effect e);

// A reward taken with the streak now at `streak` (1 for the first of a run): the pluck rises a step of
// the major pentatonic scale with each reward, for two octaves, then holds there. Placed on the
// nearest chart note (`notes`, song seconds) within a short reach of `songSeconds`, the moment it was
// taken; else at once.
void RewardTaken(int streak, double songSeconds, const std::vector<float>& notes);
// How much the streak raises the reward's pitch (1 for the first).
float StreakPitch(int streak);
// The effect for an obstacle by its template's name ("Jump", "Climb", "Slide", "Swing", "Rope"; anything
// else is the jump's).
Effect ActionOf(std::string_view obstacle);
// An obstacle's action is heard on its beat, which the game only reaches as the device already plays
// it: so each obstacle's action is cued on its beat a little ahead (CueActions, every frame of a game
// in progress, with the course's placements), and the action itself (ObstacleAction, the placement's
// index) only confirms it, or swaps a cue not yet sounding for a stumble when the runner fails. An
// action with no cue plays on its beat when the beat is near, else at once.
inline constexpr double kCueAhead = 0.25;
void CueActions(double songSeconds, const std::vector<std::shared_ptr<SpawnInfo>>& placements);
void ObstacleAction(bool done, int index, std::string_view obstacle, double beatSeconds, double songSeconds);
// Every cue not yet sounding dropped (a pause, a fall, the game's end); the course cues again from where
// the song is when it goes on.
void CancelCues();
// The end screen's star `index` (0 for the first) as it pops in: a sparkle, each star a step higher.
void StarShown(int index);
// A countdown label as it shows: "3", "2", "1" tick, "Start!" (anything not a number) is the go.
void Countdown(std::string_view label);

// The button sound plays on every click of the interface from now on (the interface's click hook).
void InstallClickSound();

// The runner falls: the cues go, the fall sounds.
void Fall();

// Drops what the bus plays and has asked for (a fresh run in the same process).
void Reset();

}  // namespace sfx
