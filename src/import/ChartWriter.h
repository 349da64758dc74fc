#pragma once
// Writes an imported chart as a Standard MIDI File the game's chart reader takes: format 1, a conductor
// track with the title and the tempo, then one track per difficulty tab named after it.
#include "import/ChartMaker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace songimport {

std::vector<uint8_t> WriteChartFile(const ImportChart& chart, const std::string& title);

}  // namespace songimport
