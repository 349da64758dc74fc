#include "app/CalibrateCommand.h"

#include "app/ExitCodes.h"
#include "app/HeadlessLoop.h"
#include "app/LevelPlayClock.h"
#include "app/Modules.h"
#include "data/GameSettings.h"
#include "platform/FrameLoop.h"
#include "platform/Input.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/net/WebRequest.h"
#include "screens/PopupCalibration.h"
#include "screens/PopupManager.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

namespace cadence {

int RunCalibrateCommand(const CalibrateOptions& opts) {
    std::string noDisplay;
    const FrontendModule* module = opts.headless ? nullptr : LoadFrontendModule(noDisplay);
    if (!opts.headless && !(module && module->DisplayAvailable(noDisplay))) {
        std::cerr << "cadencerun: cannot open a window: " << noDisplay << " (add --headless and --input to calibrate without one)\n";
        return exitcode::kFailed;
    }
    if (!std::isnan(opts.volume)) {
        GameSettings s = GameSettings::Current();
        s.musicVolume = int(std::lround(opts.volume));
        GameSettings::Apply(s, /*store=*/false);
    }
    auto resetInput = [] {
        engine::Input::SetRecorder(nullptr);
        engine::Input::SetSource(nullptr);
    };
    std::shared_ptr<engine::InputRecorder> recorder;
    if (!InstallInputFiles(opts.inputFile, opts.recordFile, recorder)) {
        resetInput();
        return exitcode::kFailed;
    }
    if (!opts.traceFile.empty()) {
        std::string error;
        if (!engine::Trace::Open(opts.traceFile, &error)) {
            std::cerr << "cadencerun: cannot write the trace " << opts.traceFile << ": " << error << "\n";
            resetInput();
            return exitcode::kFailed;
        }
    }

    std::unique_ptr<WindowFrontend> window;
    if (!opts.headless) {
        WindowOptions w;
        w.game = &LevelPlayClock();
        window.reset(module->CreateWindow(w));
        std::string error;
        if (!window->Open(error)) {
            std::cerr << "cadencerun: " << error << "\n";
            if (!opts.traceFile.empty()) engine::Trace::Close();
            resetInput();
            return exitcode::kFailed;
        }
    }
    engine::WebRequest::SetLockstep(opts.headless);
    engine::Time::Reset();
    if (opts.headless) engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });

    engine::World::Get().LoadScene(0);
    engine::FrameLoop loop(1.0 / opts.fps, window.get());
    auto step = [&] { return loop.Step(); };
    // The start-up scene first: the popup stands on its popup root.
    for (int i = 0; i < 600 && !PopupManager::instance() && step(); ++i) {
    }
    std::optional<PopupCalibration::Result> result;
    const auto kind = opts.visual ? PopupCalibration::Kind::Visual : PopupCalibration::Kind::Audio;
    PopupCalibration* popup =
        loop.closed() ? nullptr : PopupCalibration::Open([&](const PopupCalibration::Result& r) { result = r; }, kind);
    if (popup) {
        // Headless or from a recorded input: until the result. A player in the window: until they close
        // the popup after reading it (or the picture test it offers, opened from it).
        const bool player = window && opts.inputFile.empty();
        const long long limit = (long long)(opts.fps * (PopupCalibration::ClickTime(PopupCalibration::ClickCount()) + 10));
        for (long long f = 0; (player ? bool(PopupCalibration::instance) : !result) && (window || f < limit) && step(); ++f) {
        }
    }

    engine::Time::SetRealtimeClock(nullptr);
    engine::WebRequest::SetLockstep(false);
    resetInput();
    if (!opts.traceFile.empty()) engine::Trace::Close();
    if (window) window->Close();
    if (std::string error; recorder && !recorder->Close(&error)) {
        std::cerr << "cadencerun: " << error << "\n";
        return exitcode::kFailed;
    }

    if (!popup) {
        std::cerr << "cadencerun: the calibration could not be opened" << (loop.closed() ? " (the window was closed)" : "") << "\n";
        return exitcode::kFailed;
    }
    if (!result) {
        std::cerr << "cadencerun: calibration ended before the last beat; the offset stays at "
                  << (opts.visual ? GameSettings::Current().visualOffsetMs : GameSettings::Current().audioOffsetMs) << " ms\n";
        return exitcode::kUnfinished;
    }
    if (!result->ok) {
        std::cerr << "cadencerun: calibration: " << result->taps - result->dropped << " steady taps of the "
                  << PopupCalibration::kLeastTaps << " needed; the offset stays at " << result->offsetMs << " ms\n";
        return exitcode::kUnfinished;
    }
    std::cout << (result->kind == PopupCalibration::Kind::Visual ? "visual offset " : "audio offset ")
              << (result->offsetMs > 0 ? "+" : "") << result->offsetMs << " ms (median of " << result->taps - result->dropped
              << " taps, " << result->dropped << " dropped), saved\n";
    return exitcode::kOk;
}

}  // namespace cadence
