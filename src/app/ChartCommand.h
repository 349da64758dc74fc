#pragma once
#include <string>

// `cadencerun chart FILE [--tab T] [--json]`: reads a chart the way the game does and prints its tempo and
// notes. An empty `tab` prints every note of the chart. Returns the process exit status.
int RunChartCommand(const std::string& file, const std::string& tab, bool json);
