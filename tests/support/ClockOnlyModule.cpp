// A window module that knows the game only through Frontend.h and the engine's headers: no window,
// fixed frames, and one line of what it read of the game. The binary must load it and play
// through it as through the real window.
#include "app/Frontend.h"
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <ostream>

namespace {

class ClockOnlyWindow final : public cadence::WindowFrontend {
public:
    explicit ClockOnlyWindow(const cadence::WindowOptions& options) : options_(options) {}

    bool Open(std::string& error) override {
        if (!options_.game) {
            error = "no game clock handed to the window";
            return false;
        }
        return true;
    }
    void Close() override {}
    bool BeginFrame(double& dt) override {
        dt = options_.fixedStep > 0 ? options_.fixedStep : 1.0 / 60;
        return true;
    }
    void EndFrame() override {
        const cadence::PlayClock& game = *options_.game;
        if (!game.InLevel()) return;
        paused_ = paused_ || game.Paused();
        if (!game.InProgress()) return;
        ++gameFrames_;
        timer_ = std::max(timer_, double(game.Timer()));
        beats_ = std::max(beats_, game.Beats().size());
        if (engine::AudioSource* song = game.Song(); song && song->isPlaying()) heard_ = song->heardTime();
    }

    size_t pendingScreenshots() const override { return 0; }
    double nextScreenshotAt() const override { return -1; }
    bool screenshotFailed() const override { return false; }
    bool closedByPlayer() const override { return false; }
    void PrintSummary(std::ostream& out) const override {
        out << "clock-only window: " << gameFrames_ << " frames in a game, clock to " << timer_ << " s, song heard to "
            << heard_ << " s, " << beats_ << " beats, " << (paused_ ? "paused" : "never paused") << "\n";
    }

private:
    cadence::WindowOptions options_;
    long long gameFrames_ = 0;
    double timer_ = 0, heard_ = 0;
    size_t beats_ = 0;
    bool paused_ = false;
};

bool Available(std::string&) { return true; }
cadence::WindowFrontend* Create(const cadence::WindowOptions& options) { return new ClockOnlyWindow(options); }
const cadence::FrontendModule kModule{cadence::kFrontendModuleVersion, &Available, &Create};

}  // namespace

extern "C" __attribute__((visibility("default"))) const cadence::FrontendModule* cadence_frontend_module() { return &kModule; }
