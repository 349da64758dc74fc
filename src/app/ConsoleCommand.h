#pragma once
// `cadencerun console "COMMAND LINE"`: runs one developer-console command on a started game, headless,
// and prints the text it answers.
#include <string>

namespace cadence {

// Starts the start-up scene (when the build has scenes and none is loaded yet), runs the line as the
// console's command line would and prints the result on standard output. Returns 0 on success; 1 with
// "ERROR: " and the reason on standard error for an unknown command, parameters that match no
// overload or a command that failed.
int RunConsoleCommand(const std::string& line);

}  // namespace cadence
