#pragma once
// The game in a window: SDL2 with an OpenGL 3.3 context, the 3D course from the game camera, the
// interface over it, the developer console (Dear ImGui) over both, the song through the sound card and
// the mouse or finger as the pointer. The play session steps the world through it.
#include "app/Frontend.h"
#include "gameplay/SongFollower.h"

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct GameSettings;

namespace cadence {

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
    // Frame rate during games in progress, the heard song's gap from the game clock once a second of
    // song and at each game's end, one line each.
    void PrintSummary(std::ostream& out) const;

private:
    struct Impl;
    void Render();
    // Fullscreen, vsync and the frame-rate display as the player's settings say.
    void ApplySettings(const GameSettings& settings);
    void TakeScreenshot(const std::string& file);
    void Measure(double frameSeconds);
    void SampleDrift();
    double FollowSong(double frameSeconds);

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

    // Following the song: the clock is steered toward the heard position while the song plays on a
    // device (never with fixed steps, which ask for the frame clock).
    SongFollower follower_;
    bool following_ = false;
    double divergence_ = 0;  // how far the time scale has set the clock apart from the song since it started
    double frameHeard_ = 0;  // the heard position (less the offset) when this frame began
    bool frameFollowed_ = false;
    bool stalled_ = false;
    int nextSyncSecond_ = 0;
    bool syncOver_ = false;  // the last frame's gap was over 20 ms
    struct SyncSample {
        double clock, gap, latency;
    };
    std::vector<SyncSample> syncSamples_;
};

}  // namespace cadence
