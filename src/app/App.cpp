#include "app/App.h"

#include "app/CalibrateCommand.h"
#include "app/ExitCodes.h"
#include "app/HeadlessLoop.h"
#include "app/ImportCommand.h"
#include "app/ManPage.h"
#include "app/Modules.h"
#include "app/Startup.h"
#include "app/Version.h"
#include "data/GameSettings.h"
#include "data/PlayerLibrary.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/MaskCredentials.h"
#include "platform/PlayerPrefs.h"
#include "platform/Resources.h"
#include "platform/World.h"
#include "platform/Screen.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/SfxBus.h"
#include "platform/sdk/SdkCommon.h"
#include "sfx/MenuMusic.h"
#include "sfx/Sfx.h"

#include <CLI/CLI.hpp>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace cadence {
namespace {
// Both hold default values until SetUpEnvironment fills them, so Options() and Env() are of use
// only after it.
CommonOptions g_options;
Environment g_env;
// Handle of the listener that feeds the mixer, kept so that TearDownEnvironment can remove it.
int g_settingsListener = 0;
}  // namespace

const CommonOptions& Options() { return g_options; }
const Environment& Env() { return g_env; }

// The first source that is set wins: the given path, XDG_DATA_HOME, HOME, then the current
// directory. With XDG_DATA_HOME unset and HOME=/home/u the result is
// /home/u/.local/share/cadencerun. A variable that is set but empty counts as unset.
std::string ResolveDataDir(const std::string& given) {
    if (!given.empty()) return given;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return (fs::path(xdg) / "cadencerun").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".local" / "share" / "cadencerun").string();
    return (fs::current_path() / ".cadencerun").string();
}

namespace {
// The line as typed, each word that holds a space in quotes.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        std::string w = argv[i];
        // Quotes already inside a word aren't escaped, so the result is for reading, not for
        // feeding back to a shell.
        if (w.find_first_of(" \t\"") != std::string::npos) w = "\"" + w + "\"";
        line += (i ? " " : "") + w;
    }
    return line;
}

std::string UtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Every run starts its lines in the log and in the analytics journal with when, which build and what was
// asked, so one run's lines can be told from the next one's.
void WriteRunHeaders(const std::string& commandLine) {
    const std::string when = UtcNow();
    engine::Debug::WriteToFile("==== run " + when + " cadencerun " + VersionText() + ": " + commandLine);
    // Which copy of the content the run reads: the installed one, a checkout, or only --assets folders.
    engine::Debug::WriteToFile("shipped assets: " + (g_env.shippedAssets.empty() ? std::string("none") : g_env.shippedAssets));
    nlohmann::ordered_json header;
    header["run"] = when;
    header["version"] = engine::Application::version();
    if (!BuildCommit().empty()) header["commit"] = BuildCommit();
    header["commandLine"] = commandLine;
    engine::sdk::AnalyticsJournal::WriteRunHeader(header);
}
}  // namespace

// The folder holding the shipped assets/ and cdn/: CADENCE_ROOT when set; else the installed game's
// (share/cadencerun of the prefix the binary is installed in); else, for a run from the build folder, the
// checkout the binary was built from. Empty when neither is there: then only --assets holds content.
static std::string ShippedRoot() {
    if (const char* r = std::getenv("CADENCE_ROOT"); r && *r) return r;
    std::error_code ec;
    const auto holdsContent = [&ec](const fs::path& root) { return fs::exists(root / "assets" / "BuildScenes.json", ec); };
    if (const std::string bin = BinaryFolder(); !bin.empty()) {
        const fs::path installed = fs::path(bin).parent_path() / kInstalledDataFolder;
        if (holdsContent(installed)) return installed.string();
    }
    if (holdsContent(CADENCE_SOURCE_DIR)) return CADENCE_SOURCE_DIR;
    return {};
}

bool SetUpEnvironment(const CommonOptions& opts) {
    RegisterComponents();
    g_options = opts;
    engine::Debug::SetStderrLevel(opts.logLevel);
    g_env.dataDir = ResolveDataDir(opts.dataDir);
    std::error_code ec;
    fs::create_directories(g_env.dataDir, ec);
    if (ec) {
        std::cerr << "cadencerun: cannot create the data directory " << g_env.dataDir << ": " << ec.message() << "\n";
        return false;
    }
    engine::Debug::SetFileSink((fs::path(g_env.dataDir) / "cadencerun.log").string());
    const std::string root = ShippedRoot();
    std::vector<std::string> roots = opts.assetDirs;
    if (!root.empty()) {
        g_env.shippedAssets = (fs::path(root) / "assets").string();
        g_env.shippedCdn = "file://" + fs::absolute(fs::path(root) / "cdn").generic_string() + "/";
        sfx::MenuMusic::SetDefaultSong((fs::path(root) / "cdn" / "OdeToJoy.mp3").string());  // the first level's song
        roots.push_back(g_env.shippedAssets);
    } else if (opts.assetDirs.empty()) {
        std::cerr << "cadencerun: the game's content is not installed: no " << kInstalledDataFolder
                  << "/assets beside the binary's folder and no checkout at " << CADENCE_SOURCE_DIR
                  << "; set CADENCE_ROOT or give --assets DIR\n";
        return false;
    }
    engine::Resources::SetSearchRoots(roots);
    auto& world = engine::World::Get();
    PlayerLibrary::SetDataDir(g_env.dataDir);
    world.sceneBuilder = [](const std::string& name) {
        const std::string own = PlayerLibrary::SceneFile(name);
        return own.empty() ? engine::ContentBuilder::LoadSceneFile(name) : engine::ContentBuilder::LoadSceneFromFile(own);
    };
    if (!world.LoadBuildSceneList()) return false;
    RegisterEngineModules();
    engine::InstallEngineSystems(g_env.dataDir);
    // The mixer takes the music volume from the settings, now and whenever they change.
    g_settingsListener = GameSettings::AddListener([](const GameSettings& s) {
        engine::AudioOutput::SetMusicGain(s.MusicGain());
        engine::SfxBus::SetGain(s.SfxGain());
    });
    GameSettings::Load();  // the preferences store is open now
    sfx::InstallClickSound();
    ConfigureRun();
    return true;
}

void TearDownEnvironment() {
    // The listener goes first, so no settings change during the shutdown reaches the mixer.
    // Components are then told of the quit while the world and the engine systems still stand. The
    // log file is let go last, which leaves it open for whatever the earlier steps write.
    GameSettings::RemoveListener(g_settingsListener);
    g_settingsListener = 0;
    auto& world = engine::World::Get();
    world.SendApplicationQuit();
    world.Reset();
    engine::ShutdownEngineSystems();
    engine::Debug::SetFileSink("");
}

// Why writes to standard error fail: a pipe whose reader has gone reports an error condition.
static std::string StderrFailure() {
    pollfd p{2, POLLOUT, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & POLLERR)) return std::strerror(EPIPE);
    return "write failed";
}

// Stream formatting drops trailing zeros, which suits messages: 0.5 stays "0.5" and 3600 is
// "3600", where std::to_string would give "3600.000000". From a million on it turns to "1e+06".
static std::string FormatNumber(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

static void ApplySettingOverrides(const PlayOptions& play) {
    if (std::isnan(play.audioOffsetMs) && std::isnan(play.visualOffsetMs) && std::isnan(play.volume) && std::isnan(play.sfxVolume))
        return;
    GameSettings s = GameSettings::Current();
    if (!std::isnan(play.audioOffsetMs)) s.audioOffsetMs = int(std::lround(play.audioOffsetMs));
    if (!std::isnan(play.visualOffsetMs)) s.visualOffsetMs = int(std::lround(play.visualOffsetMs));
    if (!std::isnan(play.volume)) s.musicVolume = int(std::lround(play.volume));
    if (!std::isnan(play.sfxVolume)) s.sfxVolume = int(std::lround(play.sfxVolume));
    GameSettings::Apply(s, /*store=*/false);
}

namespace {

// A number in [lo, hi]; "nan", "inf" and words are refused with a plain message.
CLI::Validator NumberIn(double lo, double hi) {
    // A CLI11 validator returns the complaint, or an empty text to accept the value.
    return CLI::Validator(
        [lo, hi](std::string& text) -> std::string {
            errno = 0;
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            // The whole text has to be used up: "0.5x" stops at the x and is refused. The finite
            // test has to precede the range test, because NaN compares false with both bounds and
            // would pass it. An overflowing "1e999" reads as infinity and is refused here too.
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
                return "expected a number, got \"" + text + "\"";
            if (v < lo || v > hi) return "must be between " + FormatNumber(lo) + " and " + FormatNumber(hi) + ", got " + text;
            return {};
        },
        "NUMBER in [" + FormatNumber(lo) + ", " + FormatNumber(hi) + "]");
}

// A whole number of at least `lo`.
CLI::Validator WholeAtLeast(long long lo) {
    return CLI::Validator(
        [lo](std::string& text) -> std::string {
            // strtoll sets errno on overflow but doesn't clear it on success, so an old ERANGE
            // would refuse a good number. Without the ERANGE test an overflowing number would be
            // accepted as the largest long long.
            errno = 0;
            char* end = nullptr;
            const long long v = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE)
                return "expected a whole number, got \"" + text + "\"";
            if (v < lo) return "must be at least " + std::to_string(lo) + ", got " + text;
            return {};
        },
        "INTEGER >= " + std::to_string(lo));
}

// Any finite number (the range is the option's own check, with its own words).
const CLI::Validator kFiniteNumber(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) return "expected a number, got \"" + text + "\"";
        return {};
    },
    "NUMBER");

// A seed: a whole number from 0 to 18446744073709551615 (a minus sign would wrap round, not refuse).
const CLI::Validator kSeed(
    [](std::string& text) -> std::string {
        errno = 0;
        char* end = nullptr;
        const bool digits = !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
        std::strtoull(text.c_str(), &end, 10);
        if (!digits || end != text.c_str() + text.size()) return "expected a whole number from 0, got \"" + text + "\"";
        if (errno == ERANGE) return "must be at most 18446744073709551615, got " + text;
        return {};
    },
    "INTEGER >= 0");

// A folder that is there: assets searched in a folder that does not exist would quietly be the shipped ones.
const CLI::Validator kFolderThere(
    [](std::string& text) -> std::string {
        std::error_code ec;
        if (text.empty()) return "must not be empty";
        if (!fs::is_directory(text, ec)) return (fs::exists(text, ec) ? "is not a folder: " : "no such folder: ") + text;
        return {};
    },
    "DIR");

// An empty value would quietly mean the default (for --data-dir, the player's own data directory).
const CLI::Validator kNotEmpty(
    [](std::string& text) -> std::string { return text.empty() ? "must not be empty" : std::string(); }, "TEXT");

// A file that is there; a directory or a missing file is a usage error, not a silent default.
const CLI::Validator kFileThere(
    [](std::string& text) -> std::string {
        // The error code keeps the file checks from throwing; a path that can't be examined is
        // reported as missing.
        std::error_code ec;
        if (text.empty()) return "must not be empty";
        if (!fs::exists(text, ec)) return "no such file: " + text;
        if (fs::is_directory(text, ec)) return "is a directory, not a file: " + text;
        return {};
    },
    "FILE");

// --tab NAME: a difficulty by the player's name or the chart's tab name; anything else is a usage error
// that says what is accepted.
template <class Tab>
CLI::Option* AddTabOption(CLI::App& cmd, Tab& tab, const std::string& help) {
    return cmd
        .add_option_function<std::string>(
            "--tab",
            [&tab](const std::string& text) {
                NoteTab t = NoteTab::Easy;
                ParseDifficulty(text, t);
                tab = t;
            },
            help + ": " + kDifficultyChoices + " (the chart's tab names work too)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                NoteTab t{};
                if (ParseDifficulty(text, t)) return {};
                return "unknown difficulty \"" + text + "\"; the difficulties are " + kDifficultyChoices;
            },
            ""))
        ->type_name("NAME");
}

}  // namespace

static void AddCommon(CLI::App& app, CommonOptions& o) {
    app.add_option("--assets", o.assetDirs, "Assets folder searched before the shipped assets (repeatable)")->check(kFolderThere);
    app.add_option("--cdn", o.cdn, "Base address of the content-delivery server")->check(kNotEmpty);
    app.add_option("--data-dir", o.dataDir, "Where progress, logs and analytics go")->check(kNotEmpty);
    app.add_option("--settings", o.settingsFile, "Settings file")->check(kFileThere);
    app.add_option("--sdk-scenario", o.sdkScenario, "Scenario file that drives the stand-in SDKs")->check(kFileThere);
    app.add_option("--seed", o.seed, "Seed of every random choice")->check(kSeed)->each([&o](const std::string&) { o.seedGiven = true; });
    app.add_option("--log-level", o.logLevel, "Least severity shown on stderr: log, warning, assert, exception, error, none")
        ->check(CLI::IsMember({"log", "warning", "assert", "exception", "error", "none"}));
}

// Returns the complaint, or an empty text when all is well. With no size given, the window size in
// play stays as it is.
std::string TakeWindowOptions(const std::vector<std::string>& files, const std::vector<double>& times,
                              const std::string& size, PlayOptions& play) {
    // Files and times are paired by position, the first file with the first time, wherever they
    // stand on the command line. Two files with one time are refused.
    if (files.size() != times.size())
        return "every --screenshot needs its --screenshot-at (got " + std::to_string(files.size()) + " file(s) and " +
               std::to_string(times.size()) + " time(s))";
    play.screenshots.clear();
    for (size_t i = 0; i < files.size(); ++i) play.screenshots.emplace_back(times[i], files[i]);
    if (!size.empty()) {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        // Exactly three conversions must succeed. "540x960" gives three, "540" one, and "540x960p"
        // four because the extra character catches the tail.
        if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 90 ||
            h < 160 || w > 16384 || h > 16384)
            return "--window-size " + size + ": expected WIDTHxHEIGHT, at least 90x160";
        play.windowWidth = w;
        play.windowHeight = h;
    }
    return {};
}

static int RunCommandLine(int argc, char** argv) {
    CLI::App app{"Cadence Run: a runner set to music"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "cadencerun " + VersionText(), "Print the version and the commit it was built from");
    app.footer(HelpFooter());
    // The build writes the manual page with this (so the page and --help are one table).
    bool manPage = false;
    app.add_flag("--man-page", manPage, "Print the manual page (roff)")->group("");
    CommonOptions common;
    PlayOptions play;
    AddCommon(app, common);

    auto* playCmd = app.add_subcommand("play", "Play levels (headless or in a window)");
    playCmd->add_option("--level", play.level, "Level name (catalogue key), or random: a seeded pick per visit of the main screen")
        ->check(kNotEmpty);
    AddTabOption(*playCmd, play.tab, "Difficulty of every level played (default: the one picked on the song list, Easy until one is)");
    playCmd->add_flag("--headless", play.headless, "No window: fixed frame time, null audio");
    playCmd->add_flag("--autoplay", play.autoplay, "The built-in player collects every reward it can");
    playCmd->add_option("--autoplay-miss", play.autoplayMiss, "Share of rewards the autoplayer lets pass (0..1)")
        ->check(NumberIn(0.0, 1.0));
    playCmd->add_option("--input", play.inputFile, "Play back a recorded input file")->check(kNotEmpty);
    playCmd->add_option("--record", play.recordFile, "Record the input to a file")->check(kNotEmpty);
    playCmd->add_option("--games", play.games, "Number of games to play")->check(WholeAtLeast(1));
    playCmd->add_option("--then", play.then, "After a game: retry, revive, home or random (a seeded pick per game)")
        ->check(CLI::IsMember({"retry", "revive", "home", "random"}));
    playCmd->add_option("--linger", play.linger, "Seconds the last screen keeps running after the last game")
        ->check(NumberIn(0.0, 3600.0));
    playCmd->add_option("--pause-at", play.pauseAt, "Press the game's pause button when its clock reaches SECONDS (every game)")
        ->check(NumberIn(0.0, 1e6));
    playCmd->add_option("--pause-then", play.pauseThen, "What the pause popup's press is a second later: resume, restart or songs")
        ->check(CLI::IsMember({"resume", "restart", "songs"}));
    playCmd->add_option("--pause-by", play.pauseBy, "How --pause-at pauses: button (default), escape, or focus (the window loses it a second)")
        ->check(CLI::IsMember({"button", "escape", "focus"}));
    playCmd->add_option("--fps", play.fps, "Frames per second of the headless clock")->check(NumberIn(1.0, 1000.0));
    playCmd->add_option("--frames", play.frames, "Stop after this many frames")->check(WholeAtLeast(0));
    playCmd->add_flag("--json", play.json, "Print the result summary as one JSON object");
    playCmd->add_option("--trace", play.traceFile, "Write one JSON object per line for every notable event")->check(kNotEmpty);
    std::vector<std::string> shotFiles;
    std::vector<double> shotTimes;
    std::string windowSize;
    playCmd->add_option("--screenshot", shotFiles, "Save a PNG of the window (repeatable, each with its --screenshot-at)");
    playCmd->add_option("--screenshot-at", shotTimes, "Seconds into the run for the screenshot")->check(NumberIn(0.0, 1e6));
    playCmd->add_flag("--no-vsync", play.noVsync, "Window: draw as fast as possible (reports the frame rate)");
    playCmd->add_flag("--fixed-step", play.fixedStep, "Window: every frame advances the game by 1/fps seconds");
    playCmd->add_option("--window-size", windowSize, "Window size in pixels for this run, WIDTHxHEIGHT (default: the size the window was left at, first 1280x720; a phone's shape is 540x960)")->check(kNotEmpty);
    playCmd->add_option("--audio-offset", play.audioOffsetMs,
                        "Milliseconds the beat is placed after the song's own time, -500..500 (this run; the stored setting otherwise)")
        ->check(kFiniteNumber);
    playCmd->add_option("--visual-offset", play.visualOffsetMs,
                        "Window: milliseconds the picture is placed ahead for a display that lags, -500..500 (this run; the stored setting otherwise)")
        ->check(kFiniteNumber);
    playCmd->add_option("--volume", play.volume, "Music volume in percent, 0..100 (this run; the stored setting otherwise)")
        ->check(kFiniteNumber);
    playCmd->add_option("--sfx-volume", play.sfxVolume,
                        "Sound effects' volume in percent, 0..100 (this run; the stored setting otherwise)")
        ->check(kFiniteNumber);
    // Tests only: one window frame stalls for half a second once the game clock passes this.
    playCmd->add_option("--test-stall-at", play.stallAt)->group("");
    AddCommon(*playCmd, common);

    std::string courseLevel, courseChart;
    bool courseJson = false;
    double courseReviveAt = -1;
    auto* courseCmd = app.add_subcommand("course", "Lay a level's course and print it");
    courseCmd->add_option("--level", courseLevel, "Level name")->required()->check(kNotEmpty);
    NoteTab courseTab = NoteTab::Easy;
    AddTabOption(*courseCmd, courseTab, "Difficulty whose notes the course is laid on (default Easy)");
    courseCmd->add_option("--chart", courseChart, "Use a local chart file instead of the download")->check(kNotEmpty);
    courseCmd->add_flag("--json", courseJson, "Print JSON");
    courseCmd->add_option("--revive-at", courseReviveAt, "Also print where a revive at this checkpoint (game seconds) places the runner")
        ->check(NumberIn(0.0, 1e6));
    AddCommon(*courseCmd, common);

    std::string chartFile, chartTab;
    bool chartJson = false;
    auto* chartCmd = app.add_subcommand("chart", "Read a chart and print its notes and tempo");
    chartCmd->add_option("FILE", chartFile, "Standard MIDI File")->required();
    chartCmd->add_option("--tab", chartTab, "Difficulty tab: SupperEasy, Easy, Medium, Hard, Expert (default: every note)");
    chartCmd->add_flag("--json", chartJson, "Print JSON");
    AddCommon(*chartCmd, common);

    std::string consoleLine;
    auto* consoleCmd = app.add_subcommand("console", "Run one developer-console command headless");
    consoleCmd->add_option("COMMAND", consoleLine, "The command line")->required();
    AddCommon(*consoleCmd, common);

    CalibrateOptions cal;
    auto* calibrateCmd = app.add_subcommand("calibrate", "Measure the audio offset by tapping along to a click track");
    calibrateCmd->add_flag("--headless", cal.headless, "No window (taps from --input)");
    calibrateCmd->add_flag("--visual", cal.visual, "The picture test: tap to a flash for the visual offset");
    calibrateCmd->add_option("--input", cal.inputFile, "Play back a recorded input file (the taps)")->check(kNotEmpty);
    calibrateCmd->add_option("--record", cal.recordFile, "Record the input to a file")->check(kNotEmpty);
    calibrateCmd->add_option("--trace", cal.traceFile, "Write one JSON object per line for every notable event")->check(kNotEmpty);
    calibrateCmd->add_option("--fps", cal.fps, "Frames per second of the headless clock")->check(NumberIn(1.0, 1000.0));
    calibrateCmd->add_option("--volume", cal.volume, "Music volume in percent, 0..100 (this run)")->check(kFiniteNumber);
    AddCommon(*calibrateCmd, common);

    auto* checkCmd = app.add_subcommand("check", "Load every asset and list every problem");
    AddCommon(*checkCmd, common);

    ImportOptions importOpts;
    auto* importCmd = app.add_subcommand("import", "Make a level of a song on disk (MP3, Ogg Vorbis, FLAC, WAV)");
    importCmd->add_option("FILE", importOpts.file, "The song")->check(kNotEmpty);
    importCmd->add_option("--name", importOpts.name, "Level name (letters, digits, _ and -; default: from the file name)")
        ->check(kNotEmpty);
    importCmd->add_option("--title", importOpts.title, "Title on the song list (default: the file name)")->check(kNotEmpty);
    importCmd->add_flag("--replace", importOpts.replace, "Replace a level of your library with the same name");
    importCmd->add_flag("--list", importOpts.list, "List your song library");
    importCmd->add_option("--remove", importOpts.remove, "Remove a level from your song library")->check(kNotEmpty);
    AddCommon(*importCmd, common);

    // Options of `play` given without a subcommand mean `play`, as `cadencerun` alone does: when the top
    // level does not know an option and no subcommand was named, the line is read again after "play".
    bool impliedPlay = false;
    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::ExtrasError&) {
            if (!app.get_subcommands().empty()) throw;
            std::vector<char*> withPlay(argv, argv + argc);
            static char play_word[] = "play";
            withPlay.insert(withPlay.begin() + 1, play_word);
            app.clear();
            impliedPlay = true;
            app.parse(static_cast<int>(withPlay.size()), withPlay.data());
        }
    } catch (const CLI::ParseError& e) {
        // Help is asked for, not an error; every other mistake in the line is a usage error.
        const int code = app.exit(e);
        return code == 0 ? exitcode::kOk : exitcode::kUsage;
    }

    if (manPage) {
        std::cout << ManPage(app);
        return exitcode::kOk;
    }
    if (*chartCmd) return RunChartSubcommand(chartFile, chartTab, chartJson);
    if (*playCmd) {
        std::string problem = TakeWindowOptions(shotFiles, shotTimes, windowSize, play);
        if (problem.empty() && !std::isnan(play.audioOffsetMs)) {
            if (std::string why = GameSettings::CheckAudioOffset(play.audioOffsetMs); !why.empty())
                problem = "--audio-offset " + FormatNumber(play.audioOffsetMs) + ": " + why;
        }
        if (problem.empty() && !std::isnan(play.visualOffsetMs)) {
            if (std::string why = GameSettings::CheckVisualOffset(play.visualOffsetMs); !why.empty())
                problem = "--visual-offset " + FormatNumber(play.visualOffsetMs) + ": " + why;
        }
        if (problem.empty() && !std::isnan(play.volume)) {
            if (std::string why = GameSettings::CheckVolume(play.volume); !why.empty())
                problem = "--volume " + FormatNumber(play.volume) + ": " + why;
        }
        if (problem.empty() && !std::isnan(play.sfxVolume)) {
            if (std::string why = GameSettings::CheckSfxVolume(play.sfxVolume); !why.empty())
                problem = "--sfx-volume " + FormatNumber(play.sfxVolume) + ": " + why;
        }
        if (!problem.empty()) {
            std::cerr << "cadencerun: " << problem << "\n";
            return exitcode::kUsage;
        }
    }

    if (*importCmd) {
        const int asked = (importOpts.file.empty() ? 0 : 1) + (importOpts.list ? 1 : 0) + (importOpts.remove.empty() ? 0 : 1);
        if (asked != 1) {
            std::cerr << "cadencerun: import takes one of FILE, --list or --remove NAME\n";
            return exitcode::kUsage;
        }
    }

    if (*calibrateCmd && !std::isnan(cal.volume)) {
        if (std::string why = GameSettings::CheckVolume(cal.volume); !why.empty()) {
            std::cerr << "cadencerun: --volume " << FormatNumber(cal.volume) << ": " << why << "\n";
            return exitcode::kUsage;
        }
    }
    if (!SetUpEnvironment(common)) return exitcode::kFailed;
    // A --cdn address may carry a password: the header keeps it masked, as the log does.
    WriteRunHeaders(engine::MaskCredentials(CommandLine(argc, argv)));
    if (*playCmd) ApplySettingOverrides(play);
    int rc = 0;
    if (*courseCmd) rc = RunCourseSubcommand(courseLevel, courseChart, courseJson, courseReviveAt, courseTab);
    else if (*consoleCmd) rc = RunConsoleSubcommand(consoleLine);
    else if (*checkCmd) rc = RunCheckSubcommand();
    else if (*importCmd) rc = RunImportSubcommand(importOpts);
    else if (*calibrateCmd) rc = RunCalibrateCommand(cal);
    else rc = RunPlaySubcommand(*playCmd ? play : PlayOptions{}, *playCmd && !impliedPlay);
    // Messages that never reached standard error are a failed run too; the log is the one place left
    // to say so.
    if (std::ferror(stderr)) {
        engine::Debug::WriteToFile(std::string("cadencerun: cannot write to standard error: ") + StderrFailure());
        if (rc == exitcode::kOk) rc = exitcode::kFailed;
    }
    TearDownEnvironment();
    // Progress that never reached the disk is a failed run, however well the games went.
    if (std::string failure = engine::PlayerPrefs::failure(); !failure.empty()) {
        std::cerr << "cadencerun: progress and preferences were not saved: " << failure << "\n";
        if (rc == exitcode::kOk) rc = exitcode::kFailed;
    }
    return rc;
}

int RunApp(int argc, char** argv) {
    // A reader that goes away (a pager that quits) makes a write fail with EPIPE, which the run reports
    // and ends on in its own way, after saving, instead of the process dying mid-write with nothing said.
    std::signal(SIGPIPE, SIG_IGN);
    int rc = RunCommandLine(argc, argv);
    // What was printed is what the user asked for (--json above all): a full disk or a closed pipe
    // behind standard output must not pass for success.
    errno = 0;
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << "cadencerun: cannot write to standard output: " << (errno ? std::strerror(errno) : "write failed")
                  << "\n";
        if (rc == exitcode::kOk) rc = exitcode::kFailed;
    }
    return rc;
}

}  // namespace cadence
