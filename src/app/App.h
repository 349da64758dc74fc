#pragma once
// The cadencerun command line and the set-up shared by every way of running the game.
#include "data/NoteTab.h"

#include <functional>
#include <map>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cadence {

struct CommonOptions {
    std::vector<std::string> assetDirs;  // --assets, searched before the shipped assets
    std::string cdn;                     // --cdn URL
    std::string dataDir;                 // --data-dir
    std::string settingsFile;            // --settings
    std::string sdkScenario;             // --sdk-scenario
    unsigned long long seed = 1;         // --seed
    bool seedGiven = false;
    std::string logLevel = "warning";    // --log-level
};

struct PlayOptions {
    std::string level;
    std::optional<NoteTab> tab;  // --tab: the difficulty every level is played on (none: the song list's choice)
    bool headless = false;
    bool autoplay = false;
    double autoplayMiss = -1;  // share of rewards let pass, -1 when not asked
    std::string inputFile;
    std::string recordFile;
    int games = 1;
    std::string then;  // retry | revive | home | random
    double fps = 60;
    long long frames = -1;  // stop after this many frames (-1: when the run is done)
    bool json = false;
    std::string traceFile;
    // Window runs. Every --screenshot with its --screenshot-at, in the order given.
    std::vector<std::pair<double, std::string>> screenshots;
    bool noVsync = false;    // draw as fast as the machine can (frame-rate measurements)
    bool fixedStep = false;  // each frame advances the game by 1/fps seconds, as headless runs do
    int windowWidth = 0, windowHeight = 0;  // --window-size; 0: the window's remembered size, else 1280x720
    double linger = 0;  // seconds the last screen keeps running after the last game
    // For this run only, over the stored settings (NaN when not asked).
    double audioOffsetMs = std::numeric_limits<double>::quiet_NaN();
    double visualOffsetMs = std::numeric_limits<double>::quiet_NaN();
    double volume = std::numeric_limits<double>::quiet_NaN();
    double sfxVolume = std::numeric_limits<double>::quiet_NaN();
    double stallAt = -1;  // tests: a half-second stall of one window frame once the game clock passes this
    double pauseAt = -1;     // the road presses pause when the game clock reaches this (-1: never)
    std::string pauseThen;   // and then, a second later, resume | restart | songs ("" = resume)
    std::string pauseBy;     // with the pause button, the Escape key or the window's focus going ("" = button)
};

// What the shared set-up resolved.
struct Environment {
    std::string dataDir;
    std::string shippedAssets;
    std::string shippedCdn;  // file:// URL of the repository's cdn/ folder, ending in a slash
};

const CommonOptions& Options();
const Environment& Env();

// Applies the common options: data directory, log sinks, asset roots, build scene list, preferences.
// Returns false (with a message on stderr) when the environment cannot be set up.
bool SetUpEnvironment(const CommonOptions& opts);
void TearDownEnvironment();

// Resolves the data directory: --data-dir, else $XDG_DATA_HOME/cadencerun, else ~/.local/share/cadencerun.
std::string ResolveDataDir(const std::string& given);

// Fills the window options of `play` from the command line's screenshot pairs and window size; the
// problem with them, empty when there is none.
std::string TakeWindowOptions(const std::vector<std::string>& files, const std::vector<double>& times,
                              const std::string& size, PlayOptions& play);

int RunApp(int argc, char** argv);

}  // namespace cadence
