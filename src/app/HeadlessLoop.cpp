#include "app/HeadlessLoop.h"

#include "app/LevelPlayClock.h"
#include "app/PlaySession.h"
#include "app/SongDropImport.h"
#include "screens/SongBrowser.h"
#include "app/Modules.h"

#include "app/ChartCommand.h"
#include "app/CheckCommand.h"
#include "app/ConsoleCommand.h"
#include "app/CourseCommand.h"
#include "app/ExitCodes.h"

#include "platform/FrameLoop.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/net/WebRequest.h"

#include <iostream>
#include <memory>

namespace cadence {


namespace {

// Keeps the world running in the window after the session until the asked screenshots are taken (an end
// screen a moment after the last game), for shots due at most a few seconds after the session ended. A
// shot later than that, or after the frame limit asked for, can no longer be taken: the run ends and
// says so.
void FinishScreenshots(WindowFrontend& window, bool frameLimitReached) {
    if (frameLimitReached) return;
    const double ended = engine::Time::unscaledTimeAsDouble;
    engine::FrameLoop loop(0, &window);
    loop.StepWhile([&] {
        return window.pendingScreenshots() > 0 && !window.closedByPlayer() && window.nextScreenshotAt() <= ended + 5.0;
    });
}

}  // namespace

bool InstallInputFiles(const std::string& inputFile, const std::string& recordFile,
                       std::shared_ptr<engine::InputRecorder>& recorder) {
    // A recorded input file plays the finger; --record writes what the finger did, in the same form.
    if (!inputFile.empty()) {
        auto script = std::make_shared<engine::ScriptedInputSource>();
        std::string error;
        if (!script->Load(inputFile, error)) {
            std::cerr << "cadencerun: " << error << "\n";
            return false;
        }
        engine::Input::SetSource(script);
    }
    if (!recordFile.empty()) {
        recorder = std::make_shared<engine::InputRecorder>();
        std::string error;
        if (!recorder->Open(recordFile, error)) {
            std::cerr << "cadencerun: " << error << "\n";
            return false;
        }
        engine::Input::SetRecorder(recorder);
    }
    return true;
}

int RunPlaySubcommand(const PlayOptions& given, bool explicitPlay) {
    PlayOptions opts = given;
    std::string noDisplay;
    // Only a window loads the window module: a headless run maps none of its libraries.
    const FrontendModule* module = nullptr;
    auto displayAvailable = [&] {
        module = LoadFrontendModule(noDisplay);
        return module && module->DisplayAvailable(noDisplay);
    };
    if (!explicitPlay) {
        // `cadencerun` alone: the window when there is a display, else the game plays itself headless.
        if (!displayAvailable()) {
            std::cerr << "cadencerun: no display (" << noDisplay
                      << "); playing the first level headless with the autoplayer\n";
            opts.headless = true;
            opts.autoplay = true;
        }
    } else if (!opts.headless && !displayAvailable()) {
        std::cerr << "cadencerun: cannot open a window: " << noDisplay << " (add --headless to play without one)\n";
        return exitcode::kFailed;
    }
    if (opts.headless && !opts.screenshots.empty()) {
        std::cerr << "cadencerun: --screenshot needs a window (drop --headless)\n";
        return exitcode::kUsage;
    }
    std::shared_ptr<engine::InputRecorder> recorder;
    if (!InstallInputFiles(opts.inputFile, opts.recordFile, recorder)) return exitcode::kFailed;
    int rc = 0;
    if (opts.headless) {
        engine::WebRequest::SetLockstep(true);
        rc = RunPlaySession(opts);
    } else {
        WindowOptions w;
        w.width = opts.windowWidth;
        w.height = opts.windowHeight;
        w.vsync = !opts.noVsync;
        w.fixedStep = opts.fixedStep ? 1.0 / opts.fps : 0.0;
        w.screenshots = opts.screenshots;
        w.stallAt = opts.stallAt;
        w.game = &LevelPlayClock();
        // A music file dropped on the window becomes a level of the player's library.
        w.fileDropped = songdrop::Start;
        // And so does one picked in the song list's "Add song…" browser.
        SongBrowser::onPick = songdrop::Start;
        w.everyFrame = songdrop::Poll;
        w.closing = songdrop::Reset;
        std::unique_ptr<WindowFrontend> created(module->CreateWindow(w));
        WindowFrontend& window = *created;
        std::string error;
        if (!window.Open(error)) {
            std::cerr << "cadencerun: " << error << "\n";
            rc = exitcode::kFailed;
        } else {
            // Fixed steps are for repeatable runs: downloads then land on the same frame every time too.
            engine::WebRequest::SetLockstep(opts.fixedStep);
            rc = RunPlaySession(opts, &window);
            FinishScreenshots(window, opts.frames >= 0 && engine::Time::frameCount >= opts.frames);
            window.PrintSummary(std::cerr);
            if (window.pendingScreenshots() > 0) {
                std::cerr << "cadencerun: the run ended at " << engine::Time::unscaledTimeAsDouble
                          << " s, before the screenshot at " << window.nextScreenshotAt() << " s\n";
                if (rc == 0) rc = exitcode::kUnfinished;
            }
            if (window.screenshotFailed() && rc == 0) rc = exitcode::kFailed;
            window.Close();
        }
    }
    engine::WebRequest::SetLockstep(false);
    engine::Input::SetRecorder(nullptr);
    if (std::string error; recorder && !recorder->Close(&error)) {
        // The recording the user asked for is incomplete: a replay of it would not be this run.
        std::cerr << "cadencerun: " << error << "\n";
        if (rc == exitcode::kOk) rc = exitcode::kFailed;
    }
    engine::Input::SetSource(nullptr);
    return rc;
}

int RunChartSubcommand(const std::string& file, const std::string& tab, bool json) { return RunChartCommand(file, tab, json); }
int RunCourseSubcommand(const std::string& level, const std::string& chart, bool json, double reviveAt, NoteTab tab) {
    engine::WebRequest::SetLockstep(true);
    int rc = RunCourseCommand(level, chart, json, stdout, reviveAt, tab);
    engine::WebRequest::SetLockstep(false);
    return rc;
}
int RunConsoleSubcommand(const std::string& line) { return RunConsoleCommand(line); }

int RunCheckSubcommand() { return RunCheckCommand(); }

}  // namespace cadence
