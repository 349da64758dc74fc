#pragma once
// The level around an imported chart: its catalogue entry (with an obstacle sequence that fits the song's
// tempo) and its scene, built from the shipped level template.
#include "data/SceneCfg.h"
#include "import/ChartMaker.h"

#include <functional>
#include <optional>
#include <string>

namespace songimport {

// Seconds an obstacle's action lasts (what it holds the runner for), or none when there is no such
// obstacle; rewards last 0.
using ObstacleDuration = std::function<std::optional<float>(const std::string& obstacle)>;

// The catalogue entry. Actions are only those that end before the next Easy note.
SceneCfg MakeSceneCfg(const std::string& name, const std::string& title, const ImportChart& chart,
                      const ObstacleDuration& durationOf);

// The level scene's text: the shipped level template with start stamina, speed and revive checkpoints.
std::string MakeSceneText(const ImportChart& chart);

}  // namespace songimport
