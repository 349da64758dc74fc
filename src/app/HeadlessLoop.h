#pragma once
#include "app/App.h"

#include <memory>

namespace engine {
class InputRecorder;
}

namespace cadence {

// Installs --input (a recorded input file as the finger) and --record (the input written as it comes;
// the recorder is handed back, to be closed and checked at the end). False, with the reason on stderr,
// when either file cannot be had.
bool InstallInputFiles(const std::string& inputFile, const std::string& recordFile,
                       std::shared_ptr<engine::InputRecorder>& recorder);
int RunPlaySubcommand(const PlayOptions& opts, bool explicitPlay);
int RunChartSubcommand(const std::string& file, const std::string& tab, bool json);
int RunCourseSubcommand(const std::string& level, const std::string& chart, bool json, double reviveAt,
                        NoteTab tab = NoteTab::Easy);
int RunConsoleSubcommand(const std::string& line);
int RunCheckSubcommand();

}  // namespace cadence
