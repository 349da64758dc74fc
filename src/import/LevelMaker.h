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

// The speeds a curve keeps within. Every placement is met on its note at any speed (the course is laid
// by the curve); these are about how the run looks: the free-road pace stays between the slowest pace an
// obstacle carries the runner at (4 a second on a swing; 5 through a jump, a rope, a slide or a hurdle)
// and twice that, and the camera, which closes 5 % of its way to the runner each frame and so trails it
// by about a third of a second of running, stays within 2.5 units of where it stands at rest.
constexpr double kSlowestCurveSpeed = 4.0, kFastestCurveSpeed = 8.0;

// The speed of a later tempo in a song that changes tempo: the first tempo's speed scaled by the tempo
// ratio to the power that SpeedOfTempo's band rises by (0.54: 1.4 times the tempo, 1.2 times the speed),
// within the bounds above, in tenths. So a song whose tempos all lie below 100 or above 140 still runs
// faster where it is faster.
double SpeedOfTempoChange(double firstSpeed, double firstBpm, double bpm);

// Seconds the runner takes to change from one tempo's speed to the next.
constexpr double kSpeedChangeSeconds = 1.0;

// The runner's speed over a song whose tempo changes, as the level scene's speedCurve knots
// [[time, speed], ...]: the first tempo's SpeedOfTempo, each later one's SpeedOfTempoChange, each held
// until the next, changing over kSpeedChangeSeconds around the new tempo's first beat. Empty when the
// song runs at one speed throughout.
nlohmann::ordered_json SpeedCurveOf(const std::vector<std::pair<double, double>>& tempo);

// The level scene's text: the shipped level template with start stamina, speed (one, or a curve that
// follows the tempo) and revive checkpoints.
std::string MakeSceneText(const ImportChart& chart);

}  // namespace songimport
