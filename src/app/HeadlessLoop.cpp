#include "app/HeadlessLoop.h"

#include "app/PlaySession.h"

#include "app/ChartCommand.h"
#include "app/ConsoleCommand.h"
#include "app/CourseCommand.h"

#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/net/WebRequest.h"

#include <iostream>
#include <memory>

namespace cadence {


int RunPlaySubcommand(const PlayOptions& given, bool explicitPlay) {
    PlayOptions opts = given;
    if (!explicitPlay) {
        // `cadencerun` alone: the desktop window is not part of this build yet, so the game plays itself
        // headless on the first level and says so.
        std::cerr << "cadencerun: no window front-end in this build; playing the first level headless with the autoplayer\n";
        opts.headless = true;
        opts.autoplay = true;
    } else if (!opts.headless) {
        std::cerr << "cadencerun: no window front-end in this build; running headless\n";
        opts.headless = true;
    }
    // A recorded input file plays the finger; --record writes what the finger did, in the same form.
    if (!opts.inputFile.empty()) {
        auto script = std::make_shared<engine::ScriptedInputSource>();
        std::string error;
        if (!script->Load(opts.inputFile, error)) {
            std::cerr << "cadencerun: " << error << "\n";
            return 1;
        }
        engine::Input::SetSource(script);
    }
    if (!opts.recordFile.empty()) {
        auto recorder = std::make_shared<engine::InputRecorder>();
        std::string error;
        if (!recorder->Open(opts.recordFile, error)) {
            std::cerr << "cadencerun: " << error << "\n";
            return 1;
        }
        engine::Input::SetRecorder(recorder);
    }
    engine::WebRequest::SetLockstep(opts.headless);
    int rc = RunPlaySession(opts);
    engine::WebRequest::SetLockstep(false);
    engine::Input::SetRecorder(nullptr);
    engine::Input::SetSource(nullptr);
    return rc;
}

int RunChartSubcommand(const std::string& file, const std::string& tab, bool json) { return RunChartCommand(file, tab, json); }
int RunCourseSubcommand(const std::string& level, const std::string& chart, bool json) {
    engine::WebRequest::SetLockstep(true);
    int rc = RunCourseCommand(level, chart, json);
    engine::WebRequest::SetLockstep(false);
    return rc;
}
int RunConsoleSubcommand(const std::string& line) { return RunConsoleCommand(line); }

int RunCheckSubcommand() {
    auto problems = engine::ContentBuilder::CheckAll();
    for (const auto& p : problems) std::cout << p << "\n";
    std::cout << (problems.empty() ? "no problems\n" : std::to_string(problems.size()) + " problem(s)\n");
    return problems.empty() ? 0 : 1;
}

}  // namespace cadence
