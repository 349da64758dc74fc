#pragma once
// The game in a window: SDL2 with an OpenGL 3.3 context, the 3D course from the game camera, the
// interface over it, the developer console (Dear ImGui) over both, the song through the sound card and
// the mouse or finger as the pointer. The play session steps the world through it.
#include "app/Frontend.h"
#include "platform/audio/SongFollower.h"
#include "platform/desktop/DisplayDelay.h"

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct GameSettings;

namespace cadence {

// FrontendModule::DisplayAvailable.
bool DisplayAvailable(std::string& reason);

class DesktopFrontend final : public WindowFrontend {
public:
    explicit DesktopFrontend(WindowOptions options);
    ~DesktopFrontend() override;
    DesktopFrontend(const DesktopFrontend&) = delete;
    DesktopFrontend& operator=(const DesktopFrontend&) = delete;

    bool Open(std::string& error) override;
    void Close() override;

    bool BeginFrame(double& dt) override;
    void EndFrame() override;
    bool Interactive() const override { return true; }

    size_t pendingScreenshots() const override { return options_.screenshots.size() - nextShot_; }
    double nextScreenshotAt() const override;
    bool screenshotFailed() const override { return shotFailed_; }
    bool closedByPlayer() const override { return closed_; }
    void PrintSummary(std::ostream& out) const override;

private:
    struct Impl;
    void Render();
    // Fullscreen, vsync and the frame-rate display as the player's settings say.
    void ApplySettings(const GameSettings& settings);
    // The window's size and place, noted as the player moves or sizes it, stored when it closes.
    void RememberPlace();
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
    long long menuFrames_ = 0;  // frames with no game in progress (the song list, the end screen)
    double menuSeconds_ = 0;
    bool wasPlaying_ = false;
    bool haveDrift_ = false;
    double lastSongTime_ = 0, lastClock_ = 0;
    struct GameEnd {
        double clock, song;
    };
    std::vector<GameEnd> gameEnds_;

    // Following the song: the clock is steered toward the heard position while the song plays on a
    // device (never with fixed steps, which ask for the frame clock).
    engine::SongFollower follower_;
    bool following_ = false;
    double divergence_ = 0;  // how far the time scale has set the clock apart from the song since it started
    double frameHeard_ = 0;  // the heard position (less the offset) when this frame began
    // The picture's way to the screen, from a frame's start to the return of its buffer swap, over the
    // last frames; the clock leads the heard song by this frame's estimate of it (frameDisplay_) and the
    // player's visual offset (frameLead_ holds both).
    engine::desktop::DisplayDelay display_;
    double frameDisplay_ = 0;
    double frameLead_ = 0;
    // The longest the estimate may be: two of the display's refresh periods (the swap may wait one for
    // the display, and the picture takes up to one to make at the frame rate asked for).
    double DisplayBound() const;
    double frameShown_ = 0;  // when this frame's swap returned, seconds of the monotonic clock
    bool shotThisFrame_ = false;
    bool frameFollowed_ = false;
    bool stalled_ = false;
    int nextSyncSecond_ = 0;
    bool syncOver_ = false;  // the last frame's gap was over 20 ms
    struct SyncSample {
        double clock, gap, latency, display;
        std::string source;
    };
    std::vector<SyncSample> syncSamples_;
};

}  // namespace cadence
