#pragma once
// The level around an imported chart: its catalogue entry (with an obstacle sequence that fits the song's
// tempo) and its scene, built from the shipped level template.
#include "data/SceneCfg.h"
#include "import/ChartMaker.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace songimport {

// Seconds an obstacle's action lasts (what it holds the runner for), or none when there is no such
// obstacle; rewards last 0.
using ObstacleDuration = std::function<std::optional<float>(const std::string& obstacle)>;

// The catalogue entry. Actions are only those that end before the next Easy note.
SceneCfg MakeSceneCfg(const std::string& name, const std::string& title, const ImportChart& chart,
                      const ObstacleDuration& durationOf);

// Faster songs run a little faster, as the shipped levels do: 5 world units a second at 100 beats a
// minute up to 6 at 140, in tenths.
double SpeedOfTempo(double bpm);

// Seconds the runner takes to change from one tempo's speed to the next.
constexpr double kSpeedChangeSeconds = 1.0;

// The runner's speed over a song whose tempo changes, as the level scene's speedCurve knots
// [[time, speed], ...]: each tempo's speed held until the next, changing over kSpeedChangeSeconds around
// the new tempo's first beat. Empty when the song runs at one speed throughout.
nlohmann::ordered_json SpeedCurveOf(const std::vector<std::pair<double, double>>& tempo);

// The level scene's text: the shipped level template with start stamina, speed (one, or a curve that
// follows the tempo) and revive checkpoints.
std::string MakeSceneText(const ImportChart& chart);

}  // namespace songimport
