#pragma once
#include "app/App.h"

namespace cadence {

int RunPlaySubcommand(const PlayOptions& opts, bool explicitPlay);
int RunChartSubcommand(const std::string& file, const std::string& tab, bool json);
int RunCourseSubcommand(const std::string& level, const std::string& chart, bool json);
int RunConsoleSubcommand(const std::string& line);
int RunCheckSubcommand();

}  // namespace cadence
