#pragma once
// What differs between a headless run and a windowed one: where frame time comes from, how the
// player's input arrives and what happens once the world has stepped. The play session drives the
// same game through either.
//
// The window lives in its own module (cadencerun-desktop.so, next to the binary), loaded only when a
// window is asked for, so that every other command and every headless run maps none of the window's
// libraries. The binary and the module meet only through the declarations below.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace cadence {

class Frontend {
public:
    virtual ~Frontend() = default;
    // Called before every frame. Returns false once the player has closed the window (the run ends);
    // otherwise sets `dt` to the unscaled frame time to step the world by.
    virtual bool BeginFrame(double& dt) = 0;
    // Called after the world has stepped (drawing happens inside the step, in its render phase).
    virtual void EndFrame() {}
    // True when a person plays: the session then follows the player's clicks instead of driving the
    // screens itself, unless it was asked to (--autoplay, --level ...).
    virtual bool Interactive() const { return false; }
};

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool vsync = true;
    double fixedStep = 0;  // > 0: every frame advances the game by this many seconds, whatever the clock says
    std::vector<std::pair<double, std::string>> screenshots;  // (seconds of the run, PNG file)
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

inline constexpr int kFrontendModuleVersion = 1;
// The module's file name (looked for next to the binary) and its exported function, which returns the
// module's FrontendModule.
inline constexpr const char* kFrontendModuleFile = "cadencerun-desktop.so";
inline constexpr const char* kFrontendModuleEntry = "cadence_frontend_module";
// The environment variable that names the module file instead (tests, an installed layout).
inline constexpr const char* kFrontendModuleVariable = "CADENCERUN_DESKTOP_MODULE";

}  // namespace cadence
