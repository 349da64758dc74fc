#pragma once
// What differs between a headless run and a windowed one: where frame time comes from, how the
// player's input arrives and what happens once the world has stepped. The play session drives the
// same game through either.
//
// The window lives in its own module (cadencerun-desktop.so, next to the binary), loaded only when a
// window is asked for, so that every other command and every headless run maps none of the window's
// libraries. The binary and the module meet only through the declarations below and the engine.
#include "platform/FrameLoop.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class AudioSource;
}

namespace cadence {

// The game as a window follows and draws it: the game clock, the song it keeps to, the beats and the
// state of the game in progress. The app answers it from the level's controller; the window knows no
// more of the game than this.
class PlayClock {
public:
    virtual ~PlayClock() = default;
    // A level is loaded (its controller exists); everything below is empty or false otherwise.
    virtual bool InLevel() const = 0;
    // The game runs (the clock advances with the song), is paused (or resuming), is past its
    // countdown, was won.
    virtual bool InProgress() const = 0;
    virtual bool Paused() const = 0;
    virtual bool Started() const = 0;
    virtual bool Won() const = 0;
    // The game clock: seconds of song time, negative during the start delay.
    virtual float Timer() const = 0;
    // The song's audio source (its heard position, its device), or none.
    virtual engine::AudioSource* Song() const = 0;
    // The times of the course's beat marks, in song time, in order (empty when there is no course).
    virtual const std::vector<float>& Beats() const = 0;
    // The beat's light at the game clock (0 when there is none): 1 on a strong beat, less on the
    // others, falling away until the next. The same value the HUD pulses by (song/MusicVisualPulse.h).
    virtual float BeatLight() const = 0;
};

// The frame loop's source of frames (engine::FrameLoop): BeginFrame returns false once the player has
// closed the window.
class Frontend : public engine::FrameSource {
public:
    // True when a person plays: the session then follows the player's clicks instead of driving the
    // screens itself, unless it was asked to (--autoplay, --level ...).
    virtual bool Interactive() const { return false; }
};

struct WindowOptions {
    // The window's size for this run (--window-size); 0 x 0: the size and place the player left it at,
    // else landscape 1280 x 720.
    int width = 0;
    int height = 0;
    bool vsync = true;
    double fixedStep = 0;  // > 0: every frame advances the game by this many seconds, whatever the clock says
    std::vector<std::pair<double, std::string>> screenshots;  // (seconds of the run, PNG file)
    // What the window follows and draws of the game; none: a window with no game in it (the clock is
    // the frame clock, the picture shows no beats).
    const PlayClock* game = nullptr;
    double stallAt = -1;  // tests: one frame stalls for half a second once the game clock passes this
    // What the app does with a file dropped on the window, once a frame before the window's events, and
    // before the window closes (the song import: the window knows nothing of it).
    std::function<void(const std::string&)> fileDropped;
    std::function<void()> everyFrame;
    std::function<void()> closing;
};

// The game in a window, as the binary sees it.
class WindowFrontend : public Frontend {
public:
    // Opens the window and hooks drawing, sound and input into the engine. False with the reason.
    virtual bool Open(std::string& error) = 0;
    // Unhooks everything and closes the window (also done by the destructor).
    virtual void Close() = 0;

    // Screenshots asked for that the run has not reached yet.
    virtual size_t pendingScreenshots() const = 0;
    virtual double nextScreenshotAt() const = 0;
    virtual bool screenshotFailed() const = 0;
    virtual bool closedByPlayer() const = 0;
    // Frame rate during games in progress, the heard song's gap from the game clock once a second of
    // song and at each game's end, one line each.
    virtual void PrintSummary(std::ostream& out) const = 0;
};

// What the window module hands the binary from its one exported function. The binary refuses a module
// whose `version` differs from its own kFrontendModuleVersion: both sides share the engine's classes,
// so a module built for another layout of them must never run. Raise the number whenever this header,
// or what the module reaches of the binary, changes shape.
struct FrontendModule {
    int version;
    // True when a window can be opened here (SDL's video start-up succeeds); otherwise why not.
    bool (*DisplayAvailable)(std::string& reason);
    // A window not yet open; the caller owns it (delete through the interface).
    WindowFrontend* (*CreateWindow)(const WindowOptions& options);
};

inline constexpr int kFrontendModuleVersion = 3;
// The module's file name (looked for next to the binary) and its exported function, which returns the
// module's FrontendModule.
inline constexpr const char* kFrontendModuleFile = "cadencerun-desktop.so";
inline constexpr const char* kFrontendModuleEntry = "cadence_frontend_module";
// The environment variable that names the module file instead (tests, an installed layout).
inline constexpr const char* kFrontendModuleVariable = "CADENCERUN_DESKTOP_MODULE";

}  // namespace cadence
