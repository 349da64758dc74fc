#include "import/LevelMaker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace songimport {

namespace {
// Actions from the shortest to the longest, as the shipped levels mix them.
constexpr const char* kActions[] = {"Jump", "Rope", "Slide", "OldHurdle", "Climb", "Swing"};
// One round of the sequence: rewards on most notes, an action on every fourth, a rest now and then,
// as the shipped levels pace it. "A" stands for the next action that fits.
constexpr const char* kRound[] = {"Reward_C", "Reward_C", "A", "Reward_L", "Reward_R", " ", "Reward_C", "A",
                                  "Reward_L", "Reward_C", "A", "Reward_R", "Reward_C", "A", "Reward_C", " "};
}  // namespace

double SpeedOfTempo(double bpm) { return std::round(std::clamp(5.0 + (bpm - 100) / 40, 5.0, 6.0) * 10) / 10; }

double SpeedOfTempoChange(double firstSpeed, double firstBpm, double bpm) {
    // The power that takes 100 to 140 beats a minute from 5 to 6: inside that band a change gives speeds
    // within a tenth of SpeedOfTempo's, and outside it the same gentle rise.
    static const double kPower = std::log(6.0 / 5.0) / std::log(140.0 / 100.0);
    if (!(bpm > 0) || !(firstBpm > 0)) return firstSpeed;
    const double speed = firstSpeed * std::pow(bpm / firstBpm, kPower);
    return std::round(std::clamp(speed, kSlowestCurveSpeed, kFastestCurveSpeed) * 10) / 10;
}

nlohmann::ordered_json SpeedCurveOf(const std::vector<std::pair<double, double>>& tempo) {
    // Each tempo's speed, neighbours at one speed taken together.
    std::vector<std::pair<double, double>> steps;
    for (const auto& [t, bpm] : tempo) {
        const double speed = steps.empty() ? SpeedOfTempo(bpm) : SpeedOfTempoChange(SpeedOfTempo(tempo[0].second), tempo[0].second, bpm);
        if (steps.empty() || speed != steps.back().second) steps.emplace_back(t, speed);
    }
    nlohmann::ordered_json knots = nlohmann::ordered_json::array();
    if (steps.size() < 2) return knots;
    // The runner changes speed over a second around the beat where the new tempo settles (less where the
    // tempos are closer together than four seconds), not in one jump.
    for (size_t i = 1; i < steps.size(); ++i) {
        double r = std::min(kSpeedChangeSeconds / 2, (steps[i].first - steps[i - 1].first) / 4);
        if (i + 1 < steps.size()) r = std::min(r, (steps[i + 1].first - steps[i].first) / 4);
        const double from = std::round((steps[i].first - r) * 1000) / 1000, to = std::round((steps[i].first + r) * 1000) / 1000;
        knots.push_back({from, steps[i - 1].second});
        knots.push_back({to, steps[i].second});
    }
    return knots;
}

SceneCfg MakeSceneCfg(const std::string& name, const std::string& title, const ImportChart& chart,
                      const ObstacleDuration& durationOf) {
    SceneCfg cfg(0, name, title);
    cfg.timerDelayStart = 1.0f;
    cfg.unlockAtStart = true;
    cfg.myUnlockType = UnlockType::Unlocked;
    cfg.unlockCost = 0;
    const size_t notes = chart.tabs[1].size();
    // The same pay as a shipped level of that length: about 25 coins a minute and a half.
    const double seconds = notes > 0 ? chart.tabs[1].back() : 0;
    cfg.currencyReward = std::clamp(static_cast<int>(std::lround(seconds / 4)), 10, 100);

    // An action holds the runner for its duration, and the note after it must come later still: only
    // actions that end before the next Easy note keep every note in play.
    std::vector<std::string> actions;
    for (const char* a : kActions) {
        std::optional<float> d = durationOf(a);
        if (d && *d > 0 && *d <= chart.easySpacing - 0.05) actions.push_back(a);
    }
    if (actions.empty()) {
        std::optional<float> jump = durationOf("Jump");
        if (jump) actions.push_back("Jump");
    }
    size_t nextAction = 0;
    const size_t roundSize = sizeof(kRound) / sizeof(kRound[0]);
    for (size_t i = 0; i < notes + roundSize; ++i) {
        std::string entry = kRound[i % roundSize];
        if (entry == "A") {
            if (actions.empty()) entry = "Reward_C";
            else entry = actions[nextAction++ % actions.size()];
        }
        cfg.lstObstacleStr.push_back(entry);
    }
    FollowOnTimeCfg opening;
    opening.offsetStr = "(0,4,-7)";
    opening.angleStr = "(18,0,0)";
    opening.timer = 0;
    opening.duration = 1.5f;
    cfg.lstFollowOnTime.push_back(opening);
    return cfg;
}

std::string MakeSceneText(const ImportChart& chart) {
    // Revive checkpoints every ten seconds or so, each halfway between two Easy notes so the runner
    // comes back on free road.
    nlohmann::ordered_json revive = nlohmann::ordered_json::array();
    const auto& easy = chart.tabs[1];
    double next = 10;
    for (size_t i = 1; i + 2 < easy.size(); ++i) {
        if (easy[i] < next) continue;
        revive.push_back(std::round((easy[i - 1] + easy[i]) / 2 * 100) / 100);
        next = easy[i] + 10;
    }
    nlohmann::ordered_json controller = {
        {"myPlayMode", 0}, {"baseSpeed", SpeedOfTempo(chart.bpm)}, {"curStamina", 8}, {"lstReviveTime", revive}};
    if (nlohmann::ordered_json curve = SpeedCurveOf(chart.tempo); !curve.empty()) {
        controller["baseSpeed"] = curve[0][1];
        controller["speedCurve"] = std::move(curve);
    }
    nlohmann::ordered_json level = {{"template", "Prefabs/Level"},
                                    {"name", "Level"},
                                    {"overrides", {{"BattleManager:BattleManager", controller}, {"StartPoint", {{"position", {0, 0, 0}}}}}}};
    nlohmann::ordered_json scene = {{"objects", nlohmann::ordered_json::array({level})}};
    return scene.dump(2) + "\n";
}

}  // namespace songimport
