#pragma once
// The music under the menus: a quiet loop on the effects' bus, ducked under every effect and muted with
// the music setting (it follows the music's gain).
//
// How to use it:
//   MenuMusic::StartDefault();                       the song list's loop: a shipped song's chorus
//   MenuMusic::Start(clip, fromSeconds, seconds);    a song's preview instead (a section of its clip,
//                                                    looped with a crossfade), replacing what plays
//   MenuMusic::Duck(0.3f); ... MenuMusic::Duck(1);   hold it lower (a popup that talks), then back
//   MenuMusic::Stop();                               fade it out (a level starts)
// Starting is cheap for the caller: the section is decoded on a worker thread and fades in when ready;
// a later Start or Stop overrides an earlier one still decoding. Headless nothing is decoded (there is
// nothing to hear); what was asked is kept (`wanted`).
#include "platform/audio/AudioClip.h"

#include <memory>
#include <string>

namespace sfx {

class MenuMusic {
public:
    // The loop's level against the music volume: quiet, under the menus.
    static constexpr float kGain = 0.4f;
    // The default loop's length in seconds, and how much of the song's start is looked through for it.
    static constexpr double kLoopSeconds = 16;
    static constexpr double kSearchSeconds = 75;

    // The song file (MP3) the default loop is cut from (start-up sets the first shipped song).
    static void SetDefaultSong(std::string mp3Path);
    static void StartDefault();
    static void Start(std::shared_ptr<const engine::AudioClip> clip, double fromSeconds, double seconds, std::string name = "");
    static void Stop();
    static void Duck(float level);
    // What was last asked for: the loop's name ("" when stopped).
    static std::string wanted();
    // The stretch of its song the loop that plays is (from where, how long); false while none plays.
    static bool Playing(double& fromSeconds, double& loopSeconds);

    // Tests: the loudest `seconds` window (in whole half-seconds) of interleaved samples, from `after` on.
    static double LoudestWindow(const std::vector<float>& samples, int channels, int frequency, double seconds, double after);
};

}  // namespace sfx
