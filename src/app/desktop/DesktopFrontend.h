#pragma once
// The game in a window: SDL2 with an OpenGL 3.3 context, the 3D course from the game camera, the
// interface over it, the developer console (Dear ImGui) over both, the song through the sound card and
// the mouse or finger as the pointer. The play session steps the world through it.
#include "app/Frontend.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace cadence {

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool vsync = true;
    double fixedStep = 0;  // > 0: every frame advances the game by this many seconds, whatever the clock says
    std::vector<std::pair<double, std::string>> screenshots;  // (seconds of the run, PNG file)
};

// True when a window can be opened here (SDL's video start-up succeeds); otherwise why not.
bool DisplayAvailable(std::string& reason);

class DesktopFrontend final : public Frontend {
public:
    explicit DesktopFrontend(WindowOptions options);
    ~DesktopFrontend() override;
    DesktopFrontend(const DesktopFrontend&) = delete;
    DesktopFrontend& operator=(const DesktopFrontend&) = delete;

    // Opens the window and hooks drawing, sound and input into the engine. False with the reason.
    bool Open(std::string& error);
    // Unhooks everything and closes the window (also done by the destructor).
    void Close();

    bool BeginFrame(double& dt) override;
    void EndFrame() override;
    bool Interactive() const override { return true; }

    // Screenshots asked for that the run has not reached yet.
    size_t pendingScreenshots() const { return options_.screenshots.size() - nextShot_; }
    double nextScreenshotAt() const;
    bool screenshotFailed() const { return shotFailed_; }
    bool closedByPlayer() const { return closed_; }
    // Frame rate during games in progress and the song's drift from the game clock, one line each.
    void PrintSummary(std::ostream& out) const;

private:
    struct Impl;
    void Render();
    void TakeScreenshot(const std::string& file);
    void Measure(double frameSeconds);
    void SampleDrift();

    WindowOptions options_;
    std::unique_ptr<Impl> impl_;
    size_t nextShot_ = 0;
    bool shotFailed_ = false;
    bool closed_ = false;
    bool first_ = true;
    bool limiter_ = false;
    int probeFrames_ = 0;
    double probeSeconds_ = 0;
    std::chrono::steady_clock::time_point lastStart_{};

    // Measurements.
    double audioOpeningSeconds_ = 0;
    long long playFrames_ = 0;
    double playSeconds_ = 0;
    bool wasPlaying_ = false;
    bool haveDrift_ = false;
    double lastSongTime_ = 0, lastClock_ = 0;
    struct GameEnd {
        double clock, song;
    };
    std::vector<GameEnd> gameEnds_;
};

}  // namespace cadence
