// The game in a real window: the binary opens it (on the display there is, else under Xvfb), plays a
// level through its screens, and the screenshots it writes show the main screen, a game and the end
// screen; on SDL's disk driver the game clock stays on the heard song. Without any display the window
// tests are skipped, and say why; the calibration's headless runs need none.
#include "support/ClickTrack.h"
#include "support/E2E.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/SongFollower.h"
#include "platform/PlayerPrefs.h"
#include "platform/gfx/PngFile.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace e2e;
using engine::SongFollower;

bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// How to reach a display: the one we are given, else a private Xvfb; empty when there is none.
std::string DisplayPrefix(std::string& why, const std::string& screen = "1024x1280") {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return " ";
    if (OnPath("xvfb-run")) return "xvfb-run -a -s '-screen 0 " + screen + "x24' ";
    why = "no DISPLAY and no xvfb-run (Debian package xvfb)";
    return "";
}

// Runs the binary in a window. Mesa's software renderer keeps a few allocations until exit; only those
// libraries' leaks are suppressed. The sound goes to SDL's dummy device: test machines have no sound
// card, and the system's sound plug-ins (loaded and unloaded again by ALSA) would leave leaks no
// suppression can name. Mesa's software renderer draws on the main thread (LP_NUM_THREADS=0) and keeps
// no shader cache thread: the small pictures need no more, the two-core CI machine is spared, and no
// driver thread is left running while the leak checker stops the process at exit.
// `audio`: SDL's audio driver and its settings ("disk ..." paces a real device thread by the clock).
// `command`: another command to run on the display in place of the binary with `args`.
RunResult RunWindow(const std::string& prefix, const std::string& args, const fs::path& dir, const std::string& audio = "dummy",
                    const std::string& command = "") {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string env = "SDL_AUDIODRIVER=" + audio + " LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true LSAN_OPTIONS=suppressions=" +
                            std::string(CADENCE_TEST_DIR) + "/lsan.supp ";
    const std::string run = command.empty() ? std::string(CADENCE_BINARY) + " " + args : command;
    const std::string cmd = env + prefix + run + " >" + out.string() + " 2>" + err.string();
    RunResult r;
    // Tests run side by side: two xvfb-run may pick the same free display at once, and the loser's
    // server fails to start. Try again then. The same for the sanitizer build's leak checker when its own
    // tracer crashes while stopping the window's threads at exit ("LeakSanitizer has encountered a fatal
    // error"): that is the checker failing, not a leak found (a leak is reported as such and still fails).
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int status = std::system(cmd.c_str());
        r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        const bool noServer = r.err.find("Xvfb failed to start") != std::string::npos;
        const bool checkerFailed = r.err.find("LeakSanitizer has encountered a fatal error") != std::string::npos;
        if (!noServer && !checkerFailed) break;
        ::usleep(300000 * useconds_t(attempt + 1));
    }
    return r;
}

size_t DistinctColours(const engine::gfx::RgbImage& img) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < img.pixels.size(); i += 3)
        colours.insert(uint32_t(img.pixels[i]) << 16 | uint32_t(img.pixels[i + 1]) << 8 | img.pixels[i + 2]);
    return colours.size();
}

// Share of pixels that differ clearly between two pictures of the same size.
double ChangedShare(const engine::gfx::RgbImage& a, const engine::gfx::RgbImage& b) {
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.pixels.size(); i += 3) {
        int d = 0;
        for (size_t k = 0; k < 3; ++k) d += std::abs(int(a.pixels[i + k]) - int(b.pixels[i + k]));
        if (d > 48) ++changed;
    }
    return double(changed) / double(a.pixels.size() / 3);
}

engine::gfx::RgbImage Load(const fs::path& p) {
    engine::gfx::RgbImage img;
    std::string error;
    EXPECT_TRUE(engine::gfx::ReadPng(p.string(), img, error)) << error;
    return img;
}

TEST(WindowE2E, PlaysALevelThroughItsScreensAndPhotographsEach) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    // Fixed steps make the timeline that of a headless run, so "8 s" is mid-game on any machine: the
    // autoplayer lets every reward pass, the runner runs out of stamina at about 16 s of game, and the end
    // screen follows.
    const std::string args = "play --level OdeToJoy --autoplay-miss 1 --fixed-step --fps 30 --no-vsync --window-size 270x480"
                             " --linger 4 --log-level error --data-dir " + (dir / "data").string() +
                             " --trace " + (dir / "trace.jsonl").string() +
                             " --screenshot " + (dir / "main.png").string() + " --screenshot-at 0.3" +
                             " --screenshot " + (dir / "game.png").string() + " --screenshot-at 8" +
                             " --screenshot " + (dir / "end.png").string() + " --screenshot-at 19.5";
    RunResult r = RunWindow(prefix, args, dir.path());
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("fps (vsync off, 270 x 480)"), std::string::npos) << r.err;
    // Whatever sound device there is or is not, the sound system's own complaints stay off the terminal.
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;

    // The end screen had been switched to before its picture was taken.
    bool endShown = false;
    for (const auto& e : TraceEvents(dir / "trace.jsonl", "result_shown")) endShown = endShown || e.contains("count");
    EXPECT_TRUE(endShown);

    const auto main = Load(dir / "main.png"), game = Load(dir / "game.png"), end = Load(dir / "end.png");
    for (const auto* img : {&main, &game, &end}) {
        ASSERT_EQ(img->width, 270);
        ASSERT_EQ(img->height, 480);
        // Shaded shapes and anti-aliased text give a picture hundreds of colours; a blank one has one.
        EXPECT_GT(DistinctColours(*img), 150u);
    }
    EXPECT_GT(ChangedShare(main, game), 0.4);  // the 3D course replaced the list
    EXPECT_GT(ChangedShare(game, end), 0.4);   // and the end screen the course
}

// Pixels that pass a colour test: how a test finds an obstacle's own paint in a picture.
template <class Pred>
size_t CountPixels(const engine::gfx::RgbImage& img, Pred pred) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < img.pixels.size(); i += 3) n += pred(int(img.pixels[i]), int(img.pixels[i + 1]), int(img.pixels[i + 2]));
    return n;
}

TEST(WindowE2E, EachObstacleKindIsOnScreenAndMovingAtItsActionMoment) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    // A level with every kind; unlocked by a first headless run (the autoplayer watches its ad), then
    // played headless again to learn when the runner enters each obstacle: with fixed steps the window
    // runs the same timeline, so its pictures can be taken in the middle of each action.
    const std::string data = " --data-dir " + (dir / "data").string() + " --log-level error";
    ASSERT_EQ(Cadence("play --headless --level CanonInD --autoplay --frames 600" + data, dir.path()).rc, 0);
    ASSERT_EQ(Cadence("play --headless --level CanonInD --autoplay --frames 2420 --trace " + (dir / "h.jsonl").string() + data,
                     dir.path())
                  .rc,
              0);
    struct Kind {
        const char* name;
        double into;  // seconds after entering: the middle of the action
        std::function<bool(int, int, int)> paint;
    };
    const std::vector<Kind> kinds = {
        {"Slide", 0.6, [](int r, int g, int b) { return r > 170 && g > 120 && b < 70 && r - g < 90; }},  // hazard yellow
        {"Jump", 0.4, [](int r, int g, int b) { return r > 170 && g < 90 && b < 90; }},                  // hurdle red
        {"Rope", 0.4, [](int r, int g, int b) { return b > 150 && r > 80 && g < 110 && b - g > 70; }},    // rope posts purple
        {"Climb", 0.6, [](int r, int g, int b) { return r > 130 && g > 60 && g < 120 && b < 100 && r - g > 45; }},  // brick
        {"Swing", 0.6, [](int r, int g, int b) { return r > 150 && g < 80 && b < 80; }},                 // the weight
    };
    std::string shots;
    std::vector<double> at;
    for (const auto& k : kinds) {
        double enter = -1;
        for (const auto& e : TraceEvents(dir / "h.jsonl", "zone_enter"))
            if (e.value("name", "") == k.name) {
                enter = e.value("t", -1.0);
                break;
            }
        ASSERT_GT(enter, 0) << k.name << " never entered";
        at.push_back(enter + k.into);
        for (const char* when : {"before", "at"}) {
            // Half a frame before each frame time, so the two pictures fall on two frames in a row.
            const double t = at.back() - (std::string(when) == "at" ? 0.5 : 1.5) / 60;
            shots += " --screenshot " + (dir / (std::string(k.name) + "_" + when + ".png")).string() + " --screenshot-at " +
                     std::to_string(t);
        }
    }
    RunResult r = RunWindow(prefix,
                            "play --level CanonInD --autoplay --fixed-step --no-vsync --window-size 270x480 --frames " +
                                std::to_string(int(at.back() * 60) + 10) + data + shots,
                            dir.path());
    ASSERT_EQ(r.rc, 0) << r.err;
    for (const auto& k : kinds) {
        const auto before = Load(dir / (std::string(k.name) + "_before.png"));
        const auto now = Load(dir / (std::string(k.name) + "_at.png"));
        ASSERT_EQ(now.width, 270) << k.name;
        // Its own paint is in the picture, and the picture moves: the runner is acting, not frozen.
        EXPECT_GT(CountPixels(now, k.paint), 80u) << k.name;
        EXPECT_GT(ChangedShare(before, now), 0.002) << k.name;
        EXPECT_GT(DistinctColours(now), 150u) << k.name;
    }
}

TEST(WindowE2E, DrawsTheDeveloperConsoleOnlyWhenTheBuildSettingsSwitchItOn) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    // The same build settings with the tool switched on, in an assets folder searched first.
    std::string settings = Slurp(fs::path(CADENCE_SOURCE_DIR) / "assets/BuildGame/BuildSetting.json");
    const auto at = settings.find("\"enable_gm_tool\": false");
    ASSERT_NE(at, std::string::npos);
    settings.replace(at, std::string("\"enable_gm_tool\": false").size(), "\"enable_gm_tool\": true");
    fs::create_directories(dir / "assets/BuildGame");
    WriteFile(dir / "assets/BuildGame/BuildSetting.json", settings);

    auto shoot = [&](const std::string& name, const std::string& extra) {
        const std::string args = "play --level OdeToJoy --autoplay --fixed-step --no-vsync --window-size 270x480 --frames 20"
                                 " --log-level error" +
                                 extra + " --data-dir " + (dir / ("data_" + name)).string() + " --screenshot " +
                                 (dir / (name + ".png")).string() + " --screenshot-at 0.3";
        RunResult r = RunWindow(prefix, args, dir.path());
        EXPECT_EQ(r.rc, 0) << r.err;
        return Load(dir / (name + ".png"));
    };
    const auto off = shoot("off", "");
    const auto on = shoot("on", " --assets " + (dir / "assets").string());
    ASSERT_EQ(off.pixels.size(), on.pixels.size());
    // The closed console is a small box at (80, 40), 75 x 50 picture pixels; besides it only the
    // developer marks differ: the beat strip along the bottom and the two dots by the progress.
    auto developerMark = [](int x, int y) { return (y >= 418 && y < 452) || (x >= 218 && x < 254 && y >= 38 && y < 60); };
    size_t inBox = 0, outside = 0;
    for (int y = 0; y < on.height; ++y)
        for (int x = 0; x < on.width; ++x) {
            const size_t i = (size_t(y) * size_t(on.width) + size_t(x)) * 3;
            const bool differs = std::abs(int(on.pixels[i]) - int(off.pixels[i])) + std::abs(int(on.pixels[i + 1]) - int(off.pixels[i + 1])) +
                                     std::abs(int(on.pixels[i + 2]) - int(off.pixels[i + 2])) > 24;
            if (!differs || developerMark(x, y)) continue;
            (x >= 78 && x < 157 && y >= 38 && y < 92 ? inBox : outside)++;
        }
    EXPECT_GT(inBox, 75u * 50u / 2);
    EXPECT_LT(outside, 50u);
}

TEST(WindowE2E, AScreenshotAfterTheFrameLimitEndsTheRunUnfinished) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    RunResult r = RunWindow(prefix,
                            "play --level OdeToJoy --autoplay --fixed-step --no-vsync --window-size 270x480 --frames 20 --log-level error"
                            " --data-dir " + (dir / "data").string() + " --screenshot " + (dir / "late.png").string() +
                                " --screenshot-at 600",
                            dir.path());
    EXPECT_EQ(r.rc, 3) << r.err;
    EXPECT_NE(r.err.find("before the screenshot at 600 s"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "late.png"));
}

TEST(WindowE2E, WithoutADisplayPlayFailsClearlyAndABareRunPlaysHeadless) {
    TempDir dir;
    const std::string data = " --data-dir " + (dir / "data").string();
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ";
    // `cadencerun` alone falls back to the headless autoplay and says so.
    RunResult bare = RunWindow(noDisplay, "--log-level error" + data, dir.path());
    EXPECT_EQ(bare.rc, 0) << bare.err;
    EXPECT_NE(bare.err.find("no display"), std::string::npos) << bare.err;
    EXPECT_NE(bare.err.find("playing the first level headless with the autoplayer"), std::string::npos) << bare.err;
    // Left to choose for itself, SDL settles for its invisible "offscreen" window: that is no display
    // either (it used to open one and play on unattended for ever).
    RunResult unforced = RunWindow("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ", "--log-level error" + data,
                                   dir.path());
    EXPECT_EQ(unforced.rc, 0) << unforced.err;
    EXPECT_NE(unforced.err.find("playing the first level headless with the autoplayer"), std::string::npos)
        << unforced.err;

    // An explicit window request cannot be met: a clear error, not a silent headless run.
    RunResult play = RunWindow(noDisplay, "play --level OdeToJoy --autoplay --frames 5" + data, dir.path());
    EXPECT_EQ(play.rc, 1);
    EXPECT_NE(play.err.find("cannot open a window"), std::string::npos) << play.err;
    EXPECT_NE(play.err.find("--headless"), std::string::npos) << play.err;

    RunResult shot = RunWindow(noDisplay, "play --headless --level OdeToJoy --screenshot x.png --screenshot-at 1" + data,
                               dir.path());
    EXPECT_EQ(shot.rc, 2);
    EXPECT_NE(shot.err.find("--screenshot needs a window"), std::string::npos) << shot.err;

    RunResult unpaired = RunWindow(noDisplay, "play --level OdeToJoy --screenshot a.png --screenshot b.png --screenshot-at 1" + data,
                                   dir.path());
    EXPECT_EQ(unpaired.rc, 2);
    EXPECT_NE(unpaired.err.find("needs its --screenshot-at"), std::string::npos) << unpaired.err;
}

}  // namespace

// ---- the game clock on the heard song, the audio offset and its calibration ----

// A recorded input that taps (pointer down, then up) `lateMs` after each tap beat of the calibration,
// at 1000 frames a second, from the frame the click track started on; `wild` beats are tapped 250 ms
// late, `missed` ones not at all.
std::string TapsAfterClicks(int startFrame, double lateMs, const std::set<int>& wild = {}, const std::set<int>& missed = {}) {
    std::string lines;
    for (int k = 4; k < 20; ++k) {
        if (missed.count(k)) continue;
        const double click = 0.5 + 0.6 * k;
        const int frame = startFrame + int(std::lround((click + (wild.count(k) ? 0.25 : lateMs / 1000.0)) * 1000.0));
        lines += "{\"frame\":" + std::to_string(frame) + ",\"pointer\":[360,640],\"held\":true}\n";
        lines += "{\"frame\":" + std::to_string(frame + 1) + ",\"held\":false}\n";
    }
    return lines;
}

// Runs a headless calibration with the taps made by `taps(startFrame)`; the start frame comes from a
// first run without taps (which measures nothing and says so).
RunResult Calibrate(const fs::path& dir, const fs::path& data, const std::function<std::string(int)>& taps,
                    const std::string& extra = "") {
    const std::string common = " --headless --fps 1000 --log-level error --data-dir " + data.string() + extra;
    RunResult dry = Cadence("calibrate" + common + " --trace " + (dir / "dry.jsonl").string(), dir);
    EXPECT_EQ(dry.rc, 3) << dry.err;
    EXPECT_NE(dry.err.find("0 steady taps of the 8 needed; the offset stays at"), std::string::npos) << dry.err;
    const auto start = TraceEvents(dir / "dry.jsonl", "calibration_start");
    EXPECT_EQ(start.size(), 1u);
    const int startFrame = start.empty() ? 0 : start[0].value("startFrame", 0);
    WriteFile(dir / "taps.jsonl", taps(startFrame));
    return Cadence("calibrate" + common + " --input " + (dir / "taps.jsonl").string(), dir);
}

int StoredOffset(const fs::path& data, const char* key = "audioOffsetMs") {
    engine::PlayerPrefs::Open(data.string());
    const Json s = Json::parse(engine::PlayerPrefs::GetString("gameSettingsKey", "{}"), nullptr, false);
    engine::PlayerPrefs::Close();
    return s.is_object() ? s.value(key, -9999) : -9999;
}

// Taps read at 60 frames a second, each in the first frame after it came and carrying how long before
// that frame it happened (as the window's input dates a press): the offset is the taps' own, not the
// frames'.
TEST(Calibration, TapsDatedBeforeTheirFrameSaveTheirOwnOffset) {
    TempDir dir;
    const std::string common = " --headless --fps 60 --log-level error --data-dir " + (dir / "data").string();
    RunResult dry = Cadence("calibrate" + common + " --trace " + (dir / "dry.jsonl").string(), dir.path());
    const auto start = TraceEvents(dir / "dry.jsonl", "calibration_start");
    ASSERT_EQ(start.size(), 1u) << dry.err;
    const int startFrame = start[0].value("startFrame", 0);
    std::string lines;
    for (int k = 4; k < 20; ++k) {
        const double tap = 0.5 + 0.6 * k + 0.030 + 0.004 * (k % 3);  // 30, 34 or 38 ms late: median 34
        const int after = int(std::ceil(tap * 60.0 + 1e-9));
        const double lead = after / 60.0 - tap;
        char line[160];
        std::snprintf(line, sizeof line, "{\"frame\":%d,\"pointer\":[360,640],\"held\":true,\"lead\":{\"pointer\":%.6f}}\n",
                      startFrame + after, lead);
        lines += line;
        lines += "{\"frame\":" + std::to_string(startFrame + after + 1) + ",\"held\":false,\"lead\":{}}\n";
    }
    WriteFile(dir / "taps.jsonl", lines);
    RunResult r = Cadence("calibrate" + common + " --input " + (dir / "taps.jsonl").string() + " --trace " +
                              (dir / "taps-trace.jsonl").string(),
                          dir.path());
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NEAR(StoredOffset(dir / "data"), 34, 1) << r.out;
    for (const auto& tap : TraceEvents(dir / "taps-trace.jsonl", "calibration_tap")) EXPECT_GT(tap.value("ago", 0.0), 0.0);
}

// The window's calibration tapped by the X test extension 30 ms after each click as the game hears it
// (the disk driver, whose heard position the click-track test measures from outside), and its picture
// test 30 ms after each flash reaches the screen: each press is dated by the X server's time of it,
// within a few milliseconds of when it was sent, and the stored offset is the taps' own delay (30 ms,
// more if the tapper woke late), not the frames'.
TEST(Calibration, TapsSentByTheXTestExtensionAreDatedWhenTheyCame) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    if (!OnPath("python3")) GTEST_SKIP() << "python3 is not installed";
    if (void* xtst = ::dlopen("libXtst.so.6", RTLD_LAZY)) ::dlclose(xtst);
    else GTEST_SKIP() << "no X test extension library (Debian package libxtst6)";
    for (const bool visual : {false, true}) {
        SCOPED_TRACE(visual ? "picture test: flashes" : "audio: clicks");
        TempDir dir;
        const fs::path trace = dir / "trace.jsonl", sent = dir / "sent.json";
        const std::string tapper = "python3 " + std::string(CADENCE_TEST_DIR) + "/xtest_taps.py " + trace.string() + " " +
                                   sent.string() + " 30" + (visual ? " visual" : "");
        // The game and the tapper on one X server; the game's window is the only one.
        const std::string game = std::string(CADENCE_BINARY) + " calibrate" + (visual ? " --visual" : "") +
                                 " --log-level error --trace " + trace.string() + " --data-dir " + (dir / "data").string();
        auto r = RunWindow(prefix, "", dir.path(), "disk SDL_DISKAUDIOFILE=/dev/null",
                           "sh -c '" + game + " & " + tapper + "; wait $!'");
        ASSERT_EQ(r.rc, 0) << r.err;
        const Json presses = Json::parse(Slurp(sent), nullptr, false);
        const auto taps = TraceEvents(trace, "calibration_tap");
        ASSERT_TRUE(presses.is_array()) << r.err;
        ASSERT_GE(taps.size(), presses.size());
        // The game's time of each press against when it was sent; how long before its frame it came; how
        // long after its click it really went (30 ms, and more when the tapper woke late), all ms.
        std::vector<double> error, ago, delay;
        for (size_t i = 0; i < presses.size(); ++i) {
            error.push_back((taps[i]["pressed"].get<double>() - presses[i]["sent"].get<double>()) * 1000);
            ago.push_back(taps[i]["ago"].get<double>() * 1000);
            delay.push_back(presses[i]["delay"].get<double>());
        }
        std::sort(error.begin(), error.end());
        std::sort(ago.begin(), ago.end());
        std::sort(delay.begin(), delay.end());
        ASSERT_EQ(error.size(), 16u);
        const double trueDelay = (delay[7] + delay[8]) / 2;  // the median, as the calibration takes it
        const int stored = StoredOffset(dir / "data", visual ? "visualOffsetMs" : "audioOffsetMs");
        std::cout << (visual ? "picture test: " : "audio: ") << "press dated minus sent, ms: min " << error.front()
                  << ", median " << error[8] << ", max " << error.back() << "; dated before the frame read it: median "
                  << ago[8] << ", max " << ago.back() << "; true delay " << trueDelay << ", stored " << stored << " ms\n";
        EXPECT_NEAR(error[8], 0, 3);
        // Alone the stored offset is within a millisecond of the true delay; with the suite beside it on a
        // loaded machine the heard position the game reads (the disk driver's thread waking late) wanders
        // by a few milliseconds between the clicks the tapper times by and the taps.
        EXPECT_NEAR(stored, trueDelay, visual ? 3 : 5) << r.out;
        // Each test stores its own offset only (a visual offset of 0 is not written).
        EXPECT_EQ(StoredOffset(dir / "data", visual ? "audioOffsetMs" : "visualOffsetMs"), visual ? 0 : -9999);
    }
}

TEST(Calibration, TapsFortyMillisecondsLateSaveAFortyMillisecondOffsetWildTapsAside) {
    struct Case {
        const char* what;
        std::set<int> wild, missed;
        int rc, stored;
    };
    const Case cases[] = {
        {"steady taps", {}, {}, 0, 40},
        {"three taps far off, dropped", {5, 11, 17}, {}, 0, 40},
        {"too few steady taps: nothing stored", {4, 5}, {6, 7, 8, 9, 10, 11, 12, 13}, 3, -9999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunResult r = Calibrate(dir.path(), dir / "data", [&](int start) { return TapsAfterClicks(start, 40, c.wild, c.missed); });
        EXPECT_EQ(r.rc, c.rc) << r.err;
        if (c.rc == 0) {
            EXPECT_NE(r.out.find("audio offset +40 ms"), std::string::npos) << r.out;
        }
        EXPECT_NEAR(StoredOffset(dir / "data"), c.stored, 2);
    }
}

// The picture test headless: the flashes come on frames as the clock says (no screen to wait for), and
// taps 40 ms after each store a visual offset of 40 ms and leave the audio offset alone.
TEST(Calibration, ThePictureTestStoresTheVisualOffsetFromTapsAfterEachFlash) {
    TempDir dir;
    RunResult r = Calibrate(dir.path(), dir / "data", [](int start) { return TapsAfterClicks(start, 40, {7}); }, " --visual");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("visual offset +40 ms (median of 15 taps, 1 dropped), saved"), std::string::npos) << r.out;
    EXPECT_NEAR(StoredOffset(dir / "data", "visualOffsetMs"), 40, 1);
    EXPECT_EQ(StoredOffset(dir / "data", "audioOffsetMs"), 0);
}

TEST(Calibration, OutOfRangeValuesAreUsageErrorsOrReportedFromADamagedStore) {
    TempDir dir;
    for (const char* args : {"play --headless --audio-offset 501", "play --headless --audio-offset -900", "play --headless --volume 101",
                             "play --headless --volume -1", "calibrate --headless --volume 200",
                             "play --headless --visual-offset 501"}) {
        SCOPED_TRACE(args);
        RunResult r = Cadence(std::string(args) + " --data-dir " + (dir / "data").string(), dir.path());
        EXPECT_EQ(r.rc, 2);
        EXPECT_TRUE(r.err.find("must be between -500 and 500 ms") != std::string::npos ||
                    r.err.find("must be a percentage from 0 to 100") != std::string::npos)
            << r.err;
    }
    // Stored out of range: said once at start, the default used, the game goes on.
    engine::PlayerPrefs::Open((dir / "data").string());
    engine::PlayerPrefs::SetString("gameSettingsKey", R"({"audioOffsetMs":900,"musicVolume":-3,"visualOffsetMs":"late"})");
    engine::PlayerPrefs::Close();
    RunResult r = Cadence("calibrate --headless --log-level error --data-dir " + (dir / "data").string(), dir.path());
    EXPECT_EQ(r.rc, 3);
    EXPECT_NE(r.err.find("member \"audioOffsetMs\" is 900"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("member \"musicVolume\" is -3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("member \"visualOffsetMs\" is \"late\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the offset stays at 0 ms"), std::string::npos) << r.err;
}

// The whole first game of OdeToJoy on SDL's disk driver with the real clock: the autoplayer lets every
// reward pass, so the runner falls at about 16 s of game, after five obstacles; a frame stalls for half a
// second at 6 s.
// The sync tests hold a real-time process to millisecond bounds. Under the sanitizers every frame costs
// several times its optimised price and a loaded machine starves the disk driver's thread for longer than
// the bounds allow, so there they would measure the instrumentation, not the game; the optimised build
// runs them, and scripts/window-figures.sh gives the figures.
bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

struct SyncRun {
    RunResult r;
    std::vector<Json> sync, zones;
};
SyncRun PlayOnTheDiskDriver(const std::string& prefix, const fs::path& dir, const fs::path& data, const std::string& extra) {
    SyncRun s;
    const fs::path trace = dir / "sync.jsonl";
    s.r = RunWindow(prefix,
                    "play --level OdeToJoy --autoplay-miss 1 --window-size 270x480 --log-level error --data-dir " + data.string() +
                        " --trace " + trace.string() + extra,
                    dir, "disk SDL_DISKAUDIOFILE=/dev/null");
    s.sync = TraceEvents(trace, "song_sync");
    for (auto& z : TraceEvents(trace, "zone_enter"))
        if (z.contains("heard")) s.zones.push_back(z);
    return s;
}

// Each obstacle's entry stands `offset` after its game clock on the heard song, less the picture's lead
// (the visual offset): within 10 ms, but for an entry that a loaded
// test machine catches just after the disk driver's thread woke late (the device really fell behind for
// a moment, and steering is still taking it in): those stay within the steering bound, and there are
// few of them.
void ExpectEntriesOnTheHeardSong(const SyncRun& s, double offset) {
    const auto& zones = s.zones;
    std::vector<double> leads;
    for (const auto& e : s.sync)
        if (e.value("sample", false)) leads.push_back(e["lead"].get<double>());
    ASSERT_FALSE(leads.empty());
    std::sort(leads.begin(), leads.end());
    const double lead = leads[leads.size() / 2];
    EXPECT_GE(lead, 0.0);
    EXPECT_LT(lead, 0.1);
    EXPECT_GE(zones.size(), 3u);
    size_t close = 0;
    for (const auto& z : zones) {
        const double off = std::fabs(z["heard"].get<double>() - z["timer"].get<double>() - offset + lead);
        EXPECT_LE(off, SongFollower::kJumpAbove) << z.dump();
        if (off <= 0.010) ++close;
        else std::cerr << "entry off by " << off * 1000 << " ms: " << z.dump() << "\n";
    }
    EXPECT_GE(close + 1, zones.size());  // one may be caught by a hiccup
}

TEST(WindowE2E, GameClockFollowsTheHeardSongAndRecoversFromAStall) {
    if (SanitizedBuild()) GTEST_SKIP() << "real-time bounds: run in the optimised build";
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    SyncRun s = PlayOnTheDiskDriver(prefix, dir.path(), dir / "data", " --test-stall-at 6");
    ASSERT_EQ(s.r.rc, 0) << s.r.err;
    EXPECT_NE(s.r.err.find("cadencerun: window: song sync: game clock"), std::string::npos) << s.r.err;

    // Every obstacle is entered with the listener where the clock says.
    ExpectEntriesOnTheHeardSong(s, 0.0);

    // Once a second: locked on (the typical gap within 5 ms), nine samples in ten within 20 ms, none
    // beyond what steering absorbs. (A test machine under load starves the disk driver's thread now and
    // then, and the device really is late for a moment; scripts/window-figures.sh gives the figures.)
    std::vector<double> gaps;
    for (const auto& e : s.sync)
        if (e.value("sample", false)) gaps.push_back(std::fabs(e["gap"].get<double>()));
    ASSERT_GE(gaps.size(), 10u);
    for (double g : gaps) EXPECT_LE(g, SongFollower::kJumpAbove + 0.010);
    EXPECT_GE(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g <= 0.020; }) * 10, long(gaps.size()) * 9);
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    EXPECT_LE(gaps[gaps.size() / 2], 0.005);

    // The stall shows as one frame far behind the song; the gap is back under 20 ms within 0.2 s of song.
    auto hitch = std::find_if(s.sync.begin(), s.sync.end(), [](const Json& e) { return std::fabs(e["gap"].get<double>()) > 0.1; });
    ASSERT_NE(hitch, s.sync.end());
    EXPECT_GE((*hitch)["timer"].get<double>(), 6.0);
    auto back = std::find_if(hitch, s.sync.end(), [](const Json& e) { return std::fabs(e["gap"].get<double>()) < 0.020; });
    ASSERT_NE(back, s.sync.end());
    EXPECT_LT((*back)["heard"].get<double>() - (*hitch)["heard"].get<double>(), 0.2);
}

TEST(WindowE2E, ACalibratedFortyMillisecondOffsetMeetsEveryObstacleFortyMillisecondsLater) {
    if (SanitizedBuild()) GTEST_SKIP() << "real-time bounds: run in the optimised build";
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    RunResult cal = Calibrate(dir.path(), dir / "data", [](int start) { return TapsAfterClicks(start, 40); });
    ASSERT_EQ(cal.rc, 0) << cal.err;
    SyncRun s = PlayOnTheDiskDriver(prefix, dir.path(), dir / "data", "");
    ASSERT_EQ(s.r.rc, 0) << s.r.err;
    ExpectEntriesOnTheHeardSong(s, 0.040);
}

namespace {

// The first song_sync sample (one a second of song) after the game went on from a pause.
const Json* FirstSampleAfter(const std::vector<Json>& syncs, long long frame) {
    for (const auto& s : syncs)
        if (s["frame"].get<long long>() > frame && s.value("sample", false)) return &s;
    return nullptr;
}

}  // namespace

// Escape and the window's focus going pause a game in the window: the picture stands still while the
// popup shows, Resume counts down and the song goes on within a frame of the clock. Songs leaves for the
// song list with the progress as it was.
TEST(WindowE2E, PauseByEscapeAndByFocusLossAndResumeFollowsTheClock) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    struct Case {
        const char* by;
        const char* expected;
    };
    for (const Case c : {Case{"escape", "key"}, Case{"focus", "focus"}}) {
        SCOPED_TRACE(c.by);
        const auto trace = dir / (std::string(c.by) + ".jsonl");
        auto r = RunWindow(prefix,
                           "play --level OdeToJoy --autoplay --pause-at 2 --pause-by " + std::string(c.by) +
                               " --window-size 720x1280 --frames 700 --log-level error --trace " + trace.string() + " --data-dir " +
                               (dir / c.by).string(),
                           dir.path());
        ASSERT_EQ(r.rc, 0) << r.err;
        auto pauses = TraceEvents(trace, "pause");
        auto resumes = TraceEvents(trace, "resume");
        ASSERT_EQ(pauses.size(), 1u);
        ASSERT_EQ(resumes.size(), 1u);
        EXPECT_EQ(pauses[0]["by"], c.expected);
        EXPECT_EQ(resumes[0]["timer"], pauses[0]["timer"]);
        const auto syncs = TraceEvents(trace, "song_sync");
        const Json* sample = FirstSampleAfter(syncs, resumes[0]["frame"].get<long long>());
        ASSERT_TRUE(sample) << "no song sample after the resume";
        EXPECT_LE(std::abs((*sample)["gap"].get<double>()), 1.0 / 60) << sample->dump();
    }
}

TEST(WindowE2E, PausedPictureStandsStillAndSongsReturnsToTheListWithTheProgressAsItWas) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    // Where the pause falls: the same frames headless and in a window with fixed steps.
    auto probe = Cadence("play --headless --level OdeToJoy --autoplay --pause-at 2 --pause-then songs --log-level error --trace " +
                             (dir / "probe.jsonl").string() + " --data-dir " + (dir / "probe").string(),
                         dir.path());
    ASSERT_EQ(probe.rc, 0) << probe.err;
    auto pauses = TraceEvents(dir / "probe.jsonl", "pause");
    ASSERT_EQ(pauses.size(), 1u);
    const double t = pauses[0]["t"].get<double>();
    const auto trace = dir / "songs.jsonl";
    auto r = RunWindow(prefix,
                       "play --level OdeToJoy --autoplay --pause-at 2 --pause-then songs --fixed-step --window-size 720x1280 "
                       "--log-level error --trace " +
                           trace.string() + " --data-dir " + (dir / "d").string() + " --screenshot " + (dir / "p1.png").string() +
                           " --screenshot-at " + std::to_string(t + 0.4) + " --screenshot " + (dir / "p2.png").string() +
                           " --screenshot-at " + std::to_string(t + 0.8),
                       dir.path());
    ASSERT_EQ(r.rc, 0) << r.err;
    auto a = Load(dir / "p1.png"), b = Load(dir / "p2.png");
    ASSERT_EQ(a.width, b.width);
    EXPECT_GT(DistinctColours(a), 8u);
    EXPECT_LT(ChangedShare(a, b), 0.001) << "the picture moved while paused";
    EXPECT_TRUE(TraceEvents(trace, "game_end").empty());
    EXPECT_GE(TraceEvents(trace, "song_list").size(), 2u);
    Json progress = StoredProgress(dir / "d");
    EXPECT_EQ(progress.value("myCurrency", 0), 0);
}

// The settings popup's changes are stored and read at the next start; F11 switches to fullscreen (the
// window grows to the screen) and that is stored too.
TEST(WindowE2E, SettingsSurviveARestartAndF11TogglesFullscreen) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    // Taps in the 720 x 1280 picture (origin bottom-left): the top bar's settings button, Music "-",
    // Sound; then F11.
    WriteFile(dir / "first.jsonl",
              "{\"frame\":30,\"pointer\":[60,1220]}\n{\"frame\":31,\"held\":true}\n{\"frame\":32,\"held\":false}\n"
              "{\"frame\":60,\"pointer\":[500,1020]}\n{\"frame\":61,\"held\":true}\n{\"frame\":62,\"held\":false}\n"
              "{\"frame\":70,\"pointer\":[360,925]}\n{\"frame\":71,\"held\":true}\n{\"frame\":72,\"held\":false}\n"
              "{\"frame\":100,\"keys\":[\"F11\"]}\n{\"frame\":102,\"keys\":[]}\n");
    const std::string common = " --window-size 720x1280 --fixed-step --log-level error --data-dir " + (dir / "d").string();
    auto first = RunWindow(prefix,
                           "play --input " + (dir / "first.jsonl").string() + " --frames 140" + common + " --trace " +
                               (dir / "first.trace").string() + " --screenshot " + (dir / "w.png").string() +
                               " --screenshot-at 1.5 --screenshot " + (dir / "f.png").string() + " --screenshot-at 2.2",
                           dir.path());
    ASSERT_EQ(first.rc, 0) << first.err;
    auto modes = TraceEvents(dir / "first.trace", "window_mode");
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_TRUE(modes[0]["fullscreen"].get<bool>());
    const auto windowed = Load(dir / "w.png"), full = Load(dir / "f.png");
    EXPECT_EQ(windowed.width, 720);
    EXPECT_GT(full.width, windowed.width) << "F11 did not make the window fullscreen";

    // The next start: fullscreen from the first frame, and the popup's next press starts from 90 % muted.
    WriteFile(dir / "second.jsonl",
              "{\"frame\":30,\"pointer\":[60,1220]}\n{\"frame\":31,\"held\":true}\n{\"frame\":32,\"held\":false}\n"
              "{\"frame\":60,\"pointer\":[360,925]}\n{\"frame\":61,\"held\":true}\n{\"frame\":62,\"held\":false}\n");
    auto second = RunWindow(prefix,
                            "play --input " + (dir / "second.jsonl").string() + " --frames 80" + common + " --trace " +
                                (dir / "second.trace").string() + " --screenshot " + (dir / "s.png").string() + " --screenshot-at 0.3",
                            dir.path());
    ASSERT_EQ(second.rc, 0) << second.err;
    EXPECT_EQ(Load(dir / "s.png").width, full.width);
    auto changes = TraceEvents(dir / "second.trace", "settings_changed");
    ASSERT_EQ(changes.size(), 1u);
    const Json& s = changes[0]["settings"];
    EXPECT_EQ(s["musicVolume"], 90);
    EXPECT_FALSE(s["mute"].get<bool>());  // it was muted: this press unmuted
    EXPECT_TRUE(s["fullscreen"].get<bool>());
}

// A desktop's window: landscape the first time, the world filling it (the interface's portrait column
// over it), and the size and place it was left at the next time.
TEST(WindowE2E, OpensLandscapeFullOfTheWorldAndReopensWhereItWasLeft) {
    std::string why;
    const std::string prefix = DisplayPrefix(why, "1920x1200");
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const fs::path data = dir / "d";
    const std::string common = " --level OdeToJoy --autoplay --fixed-step --no-vsync --log-level error --data-dir " + data.string();
    auto first = RunWindow(prefix, "play --frames 560" + common + " --screenshot " + (dir / "game.png").string() + " --screenshot-at 8",
                           dir.path());
    ASSERT_EQ(first.rc, 0) << first.err;
    const auto game = Load(dir / "game.png");
    ASSERT_EQ(game.width, 1280);
    ASSERT_EQ(game.height, 720);
    const size_t black = CountPixels(game, [](int r, int g, int b) { return std::max({r, g, b}) < 10; });
    EXPECT_LT(double(black) / double(game.width * game.height), 0.02);
    // The sides, beyond the interface's column, show the world: shaded shapes, not a flat fill.
    std::set<uint32_t> side;
    for (int y = 0; y < game.height; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint8_t* p = &game.pixels[(size_t(y) * size_t(game.width) + size_t(x)) * 3];
            side.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    EXPECT_GT(side.size(), 100u);

    // It closed where it opened; the player then leaves it elsewhere, at another size.
    ASSERT_TRUE(engine::PlayerPrefs::Open(data.string()));
    const Json stored = Json::parse(engine::PlayerPrefs::GetString("gameSettingsKey", "{}"));
    EXPECT_EQ(stored.value("windowWidth", 0), 1280) << stored.dump();
    EXPECT_EQ(stored.value("windowHeight", 0), 720) << stored.dump();
    engine::PlayerPrefs::SetString("gameSettingsKey", R"({"windowWidth":900,"windowHeight":700,"windowX":200,"windowY":100})");
    engine::PlayerPrefs::Save();
    engine::PlayerPrefs::Close();
    auto second = RunWindow(prefix, "play --frames 30" + common + " --screenshot " + (dir / "again.png").string() + " --screenshot-at 0.3",
                            dir.path());
    ASSERT_EQ(second.rc, 0) << second.err;
    const auto again = Load(dir / "again.png");
    EXPECT_EQ(again.width, 900);
    EXPECT_EQ(again.height, 700);
    ASSERT_TRUE(engine::PlayerPrefs::Open(data.string()));
    const Json kept = Json::parse(engine::PlayerPrefs::GetString("gameSettingsKey", "{}"));
    engine::PlayerPrefs::Close();
    EXPECT_EQ(kept.value("windowX", -1), 200) << kept.dump();
    EXPECT_EQ(kept.value("windowY", -1), 100) << kept.dump();
}

namespace {

// The frame of a recording a listener hears at `t`, given when it grew (seconds, frames from then on):
// each piece is heard from the moment it lands, at the device's rate. -1 before the first piece.
double HeardAtSteps(const std::vector<std::pair<double, size_t>>& steps, double t, double rate) {
    auto after = std::upper_bound(steps.begin(), steps.end(), t, [](double x, const auto& s) { return x < s.first; });
    if (after == steps.begin()) return -1;
    const auto& step = *std::prev(after);
    const double before = after - steps.begin() >= 2 ? double(std::prev(after, 2)->second) : 0.0;
    return std::min(before + (t - step.first) * rate, double(step.second));
}

// What reached SDL's disk-driver file, and when: the file's size as another thread of the test saw it
// grow (on the system's monotonic clock, which the game's trace also gives its frames on). The driver
// writes through a stdio buffer of 8 KB: a stereo device buffer of 1024 frames is exactly one, so each
// hand-over lands in the file whole, as it is written.
struct FileGrowth {
    std::vector<std::pair<double, size_t>> steps;  // (seconds, frames in the file from then on)
    std::atomic<bool> stop{false};
    std::thread watcher;
    FileGrowth(const fs::path& file, size_t channels) {
        watcher = std::thread([this, file, channels] {
            size_t last = 0;
            while (!stop) {
                std::error_code ec;
                const auto bytes = fs::file_size(file, ec);
                const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
                if (!ec && bytes / sizeof(float) / channels != last) {
                    last = size_t(bytes / sizeof(float) / channels);
                    steps.emplace_back(now, last);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(250));
            }
        });
    }
    ~FileGrowth() { Stop(); }
    void Stop() {
        stop = true;
        if (watcher.joinable()) watcher.join();
    }
    double HeardAt(double t, double rate) const { return HeardAtSteps(steps, t, rate); }
};

// A song decoded as the game decodes it (interleaved), and SDL's disk-driver file as written.
std::vector<float> DecodeSong(const fs::path& mp3, double& rate, int& channels) {
    const std::string bytes = Slurp(mp3);
    std::string error;
    auto clip = engine::AudioClip::FromMp3(std::vector<uint8_t>(bytes.begin(), bytes.end()), error);
    if (!clip) return {};
    rate = clip->frequency();
    channels = clip->channels();
    std::vector<float> song(size_t(clip->samplesPerChannel()) * size_t(channels));
    engine::AudioClip::Reader reader(clip);
    size_t got = 0;
    while (got * size_t(channels) < song.size())
        if (const size_t n = reader.Read(song.data() + got * size_t(channels), song.size() / size_t(channels) - got)) got += n;
        else break;
    song.resize(got * size_t(channels));
    return song;
}

std::vector<float> ReadRaw(const fs::path& file) {
    std::error_code ec;
    std::vector<float> x(fs::file_size(file, ec) / sizeof(float));
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(x.data()), std::streamsize(x.size() * sizeof(float)));
    return x;
}

// The frame of `file` the song's first loud frame lands on, found where the song's own samples stand in
// it unchanged (an effect over them changes some); -1 when nowhere.
long SongStartIn(const std::vector<float>& file, const std::vector<float>& song, int ch) {
    size_t first = 0;
    while (first * size_t(ch) < song.size() && std::fabs(song[first * size_t(ch)]) < 0.05f) ++first;
    const size_t span = 4096;
    if ((first + span) * size_t(ch) > song.size()) return -1;
    for (size_t c = 0; (c + span) * size_t(ch) <= file.size(); ++c) {
        if (file[c * size_t(ch)] != song[first * size_t(ch)]) continue;
        size_t same = 0;
        for (size_t i = 0; i < span * size_t(ch); ++i) same += file[c * size_t(ch) + i] == song[first * size_t(ch) + i];
        if (same * 10 >= span * size_t(ch) * 9) return long(c) - long(first);
    }
    return -1;
}

// The clicks of a stereo recording (the first loud frame of each, a beat apart), in frames.
std::vector<size_t> ClickOnsets(const std::vector<float>& x, double rate) {
    std::vector<size_t> at;
    for (size_t i = 0; 2 * i < x.size(); ++i)
        if (std::fabs(x[2 * i]) > 0.25f && (at.empty() || double(i - at.back()) > 0.3 * rate)) at.push_back(i);
    return at;
}

// An imported click track (stereo, 24 s at `rate`) in a data folder of its own; the song as the game
// decodes it.
struct ImportedClicks {
    fs::path data;
    std::vector<float> song;
    double rate = 0;
};
ImportedClicks ImportClicks(const fs::path& dir, int rate) {
    ImportedClicks c;
    clicktrack::Spec spec;
    spec.seconds = 24;
    spec.sampleRate = rate;
    spec.channels = 2;
    clicktrack::WriteWav((dir / "clicks.wav").string(), spec);
    c.data = dir / "data";
    RunResult imported = Cadence("import " + (dir / "clicks.wav").string() + " --name Clicks --log-level error --data-dir " + c.data.string(), dir);
    EXPECT_EQ(imported.rc, 0) << imported.err;
    for (const auto& f : fs::recursive_directory_iterator(c.data))
        if (f.path().filename() == "song.mp3") {
            int channels = 0;
            c.song = DecodeSong(f.path(), c.rate, channels);
            EXPECT_EQ(channels, 2);
        }
    return c;
}

// What was heard against the picture, measured from outside the game: where each click of the song
// landed in the recording places the song in it (each click maps the song from there on, so a gap the
// device filled with silence is no error of the clock), `heardFrames(t)` says how much of the recording
// had been heard at a moment of the monotonic clock, and each frame's `song_sync` line gives the return
// of its buffer swap (`shown`: when its picture reached the screen) and its game clock. Heard then minus
// the clock, once a second of song; `atStart` the same at the frame's start (`at`), for comparison.
struct OutsideGaps {
    std::vector<double> atShown, atStart;
    size_t clicks = 0;
    double mapSpread = 0;  // frames: how far the clicks' places of the song's start lie apart
};
OutsideGaps MeasureFromOutside(const fs::path& trace, const ImportedClicks& c, const std::vector<float>& heard,
                               const std::function<double(double)>& heardFrames) {
    OutsideGaps g;
    const std::vector<size_t> inSong = ClickOnsets(c.song, c.rate), inFile = ClickOnsets(heard, c.rate);
    EXPECT_GE(inSong.size(), 20u);
    EXPECT_GE(inFile.size(), 20u);
    g.clicks = std::min(inSong.size(), inFile.size());
    if (g.clicks == 0) return g;
    std::vector<double> starts;  // the recording's frame the song's start lands on, by each click
    for (size_t k = 0; k < g.clicks; ++k) starts.push_back(double(inFile[k]) - double(inSong[k]));
    g.mapSpread = *std::max_element(starts.begin(), starts.end()) - *std::min_element(starts.begin(), starts.end());
    auto songAt = [&](double frames) {
        size_t k = 0;
        while (k + 1 < g.clicks && double(inFile[k + 1]) <= frames) ++k;
        return (frames - starts[k]) / c.rate;
    };
    for (const auto& e : TraceEvents(trace, "song_sync")) {
        if (!e.value("sample", false) || !e.contains("shown")) continue;
        const double shown = heardFrames(e["shown"].get<double>()), start = heardFrames(e["at"].get<double>());
        if (shown < 0 || start < 0) continue;
        const double gap = songAt(shown) - e["clock"].get<double>();
        g.atShown.push_back(gap);
        g.atStart.push_back(songAt(start) - e["clock"].get<double>());
        if (std::fabs(gap) > 0.020) std::cerr << "heard " << gap * 1000 << " ms from the clock: " << e.dump() << "\n";
    }
    return g;
}

double MedianOf(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The figures and the bounds: the median within 5 ms; every second within 20 ms but for one in ten (a
// loaded machine now and then holds up the device's thread or a frame after the estimate was made).
void ExpectOnTheClock(const OutsideGaps& g, const std::string& what) {
    ASSERT_GE(g.atShown.size(), 15u) << what;
    std::vector<double> sorted = g.atShown;
    std::sort(sorted.begin(), sorted.end());
    const double median = MedianOf(g.atShown);
    const long within = std::count_if(sorted.begin(), sorted.end(), [](double x) { return std::fabs(x) <= 0.020; });
    std::cerr << what << ": heard minus game clock from outside at the frame's display: median " << median * 1000 << " ms, "
              << sorted.front() * 1000 << " to " << sorted.back() * 1000 << " ms, " << within << " of " << sorted.size()
              << " seconds within 20 ms; at the frame's start: median " << MedianOf(g.atStart) * 1000 << " ms; the clicks' places of the song agree to "
              << g.mapSpread << " frames\n";
    EXPECT_LE(std::fabs(median), 0.005) << what << ": median " << median * 1000 << " ms";
    EXPECT_GE(within * 10, long(sorted.size()) * 9) << what;
}

}  // namespace

// Measured from outside the game: an imported click track played in the window on SDL's disk driver.
// Where each click landed in the file places the song in it; when the file grew says what was heard
// when; each frame's swap is in the trace. Heard when the picture reached the screen minus the frame's
// game clock. (The game's own song_sync figure is computed from its own idea of the latency and of the
// picture's way to the screen, so it alone could not show this.)
TEST(WindowE2E, TheHeardClickTrackMeetsTheGameClockMeasuredFromOutside) {
    if (SanitizedBuild()) GTEST_SKIP() << "real-time bounds: run in the optimised build";
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const ImportedClicks clicks = ImportClicks(dir.path(), 22050);
    ASSERT_GT(clicks.rate, 0) << "no imported song under " << clicks.data;

    const fs::path raw = dir / "heard.raw", trace = dir / "sync.jsonl";
    FileGrowth growth(raw, 2);
    RunResult r = RunWindow(prefix,
                            "play --level Clicks --autoplay --sfx-volume 0 --window-size 270x480 --log-level error --data-dir " +
                                clicks.data.string() + " --trace " + trace.string(),
                            dir.path(), "disk SDL_DISKAUDIOFILE=" + raw.string());
    growth.Stop();
    ASSERT_EQ(r.rc, 0) << r.err;
    const OutsideGaps g =
        MeasureFromOutside(trace, clicks, ReadRaw(raw), [&](double t) { return growth.HeardAt(t, clicks.rate); });
    // The file holds the song whole: every click places it at the same frame (nothing dropped or doubled).
    EXPECT_LE(g.mapSpread, 2.0);
    ExpectOnTheClock(g, "disk driver");
}

namespace {

// A PulseAudio server of the test's own, playing into a null sink; none when pulseaudio is missing.
struct PrivatePulse {
    TempDir dir{"cadence-pulse"};
    long pid = 0;
    std::string why;
    PrivatePulse() {
        if (!OnPath("pulseaudio")) {
            why = "no pulseaudio (scripts/setup.sh installs it)";
            return;
        }
        const std::string run = (dir / "run").string();
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
        const std::string cmd = "XDG_RUNTIME_DIR=" + run + " pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:" +
                                (dir / "pulse.log").string() +
                                " --load=module-native-protocol-unix '--load=module-null-sink sink_name=cadence_null rate=44100 channels=2' "
                                "--load=module-always-sink >/dev/null 2>&1 & echo $! >" + (dir / "pid").string();
        if (std::system(cmd.c_str()) != 0) {
            why = "pulseaudio did not start";
            return;
        }
        pid = std::atol(Slurp(dir / "pid").c_str());
        for (int i = 0; i < 100 && !fs::exists(fs::path(run) / "pulse" / "native"); ++i) ::usleep(50000);
        if (!fs::exists(fs::path(run) / "pulse" / "native")) why = "pulseaudio did not start: " + Slurp(dir / "pulse.log");
    }
    ~PrivatePulse() {
        if (pid > 0) ::kill(pid_t(pid), SIGTERM);
    }
    std::string Env() const { return "XDG_RUNTIME_DIR=" + (dir / "run").string(); }
    // Another client holding the sink at 2 ms (its process id; 0 when it did not start).
    long HoldAtTwoMilliseconds(const fs::path& pidFile) const {
        const std::string cmd = Env() + " pacat --latency-msec=2 --raw /dev/zero >/dev/null 2>&1 & echo $! >" + pidFile.string();
        if (std::system(cmd.c_str()) != 0) return 0;
        ::usleep(300000);
        return std::atol(Slurp(pidFile).c_str());
    }
};

// What the private server's null sink played, recorded from its monitor (tests/e2e_window/
// monitor_record.py: float stereo at the sink's 44,100 Hz, read 2 ms at a time), and when: after each
// read, the moment the frame just reached was played, on the monotonic clock, from the read's moment less
// the record stream's latency as the server gives it.
struct MonitorRecording {
    fs::path raw, times, pidFile;
    long pid = 0;
    std::vector<float> samples;
    std::vector<std::pair<double, double>> played;  // (seconds, the recording's frame played then)
    MonitorRecording(const PrivatePulse& pulse, const fs::path& dir) : raw(dir / "monitor.raw"), times(dir / "monitor.times"), pidFile(dir / "monitor.pid") {
        fs::remove(pidFile);
        const std::string cmd = pulse.Env() + " sh -c 'echo $$ >" + pidFile.string() + "; exec python3 " + std::string(CADENCE_TEST_DIR) +
                                "/monitor_record.py cadence_null.monitor " + raw.string() + " " + times.string() + "' >/dev/null 2>&1 &";
        if (std::system(cmd.c_str()) != 0) return;
        for (int i = 0; i < 100 && pid <= 0; ++i, ::usleep(20000)) pid = std::atol(Slurp(pidFile).c_str());
        for (int i = 0; i < 100 && !fs::exists(times); ++i) ::usleep(20000);
        ::usleep(200000);
    }
    ~MonitorRecording() { Stop(); }
    void Stop() {
        if (pid <= 0) return;
        ::kill(pid_t(pid), SIGTERM);
        for (int i = 0; i < 200 && ::kill(pid_t(pid), 0) == 0; ++i) ::usleep(20000);  // its files closed
        pid = 0;
        samples = ReadRaw(raw);
        std::ifstream in(times);
        double t = 0, f = 0;
        while (in >> t >> f) played.emplace_back(t, f);
    }
    // The recording's frame played at `t`; -1 before the recording.
    double HeardAt(double t) const {
        auto after = std::upper_bound(played.begin(), played.end(), t, [](double x, const auto& p) { return x < p.first; });
        if (after == played.begin()) return -1;
        const auto& p = *std::prev(after);
        const double at = p.second + (t - p.first) * 44100;
        return after == played.end() ? at : std::min(at, after->second);
    }
};

// The display to play the sync tests on with the private server's sink; empty, and why, when they
// cannot run here.
std::string PulsePrefix(const PrivatePulse& pulse, std::string& why) {
    if (SanitizedBuild()) {
        why = "real-time bounds: run in the optimised build";
        return "";
    }
    const std::string prefix = DisplayPrefix(why);
    if (!prefix.empty() && !pulse.why.empty()) {
        why = pulse.why;
        return "";
    }
    return prefix;
}

}  // namespace

// The same from outside on a PulseAudio null sink, alone on it and with another client holding it at
// 2 ms: what was heard is what the sink's monitor recorded, dated by the server's own account of it.
TEST(WindowE2E, OnAPulseAudioSinkTheHeardClickTrackMeetsTheGameClockMeasuredFromItsMonitor) {
    PrivatePulse pulse;
    std::string why;
    const std::string prefix = PulsePrefix(pulse, why);
    if (prefix.empty()) GTEST_SKIP() << why;
    if (!OnPath("pacat")) GTEST_SKIP() << "no pacat (Debian package pulseaudio-utils)";
    TempDir dir;
    const ImportedClicks clicks = ImportClicks(dir.path(), 44100);
    ASSERT_GT(clicks.rate, 0) << "no imported song under " << clicks.data;
    for (const bool held : {false, true}) {
        const std::string what = held ? "PulseAudio, the sink held at 2 ms" : "PulseAudio, alone on the sink";
        SCOPED_TRACE(what);
        const long holder = held ? pulse.HoldAtTwoMilliseconds(dir / "pacat.pid") : 0;
        if (held) {
            ASSERT_GT(holder, 0);
        }
        const fs::path trace = dir / (held ? "held.jsonl" : "alone.jsonl");
        MonitorRecording monitor(pulse, dir.path());
        ASSERT_GT(monitor.pid, 0) << "the monitor's recorder (python3 monitor_record.py) did not start";
        RunResult r = RunWindow(prefix,
                                "play --level Clicks --autoplay --sfx-volume 0 --window-size 270x480 --log-level error --data-dir " +
                                    clicks.data.string() + " --trace " + trace.string(),
                                dir.path(), "pulseaudio " + pulse.Env());
        monitor.Stop();
        if (holder > 0) ::kill(pid_t(holder), SIGTERM);
        ASSERT_EQ(r.rc, 0) << r.err;
        ExpectOnTheClock(MeasureFromOutside(trace, clicks, monitor.samples, [&](double t) { return monitor.HeardAt(t); }), what);
    }
}

namespace {

// Where `piece` (mono) stands in `song` (mono), searched from frame `from` to `to`: the frame of the
// song its first frame matches best, by normalised cross-correlation (a coarse pass on every fourth
// frame, then to the frame), and how well (1: the same up to a gain).
std::pair<long, double> Locate(const std::vector<float>& song, const std::vector<float>& piece, long from, long to) {
    const long n = long(piece.size());
    from = std::max(0L, from);
    to = std::min(to, long(song.size()) - n);
    auto ncc = [&](long at, long step) {
        double sp = 0, ss = 0, pp = 0;
        for (long i = 0; i < n; i += step) {
            sp += double(song[size_t(at + i)]) * piece[size_t(i)];
            ss += double(song[size_t(at + i)]) * song[size_t(at + i)];
            pp += double(piece[size_t(i)]) * piece[size_t(i)];
        }
        return ss > 0 && pp > 0 ? sp / std::sqrt(ss * pp) : 0.0;
    };
    long best = from;
    double score = -2;
    for (long at = from; at <= to; at += 4)
        if (const double c = ncc(at, 4); c > score) score = c, best = at;
    const long coarse = best;
    score = -2;
    for (long at = std::max(from, coarse - 8); at <= std::min(to, coarse + 8); ++at)
        if (const double c = ncc(at, 1); c > score) score = c, best = at;
    return {best, score};
}

std::vector<float> Channel0(const std::vector<float>& stereo, size_t from, size_t frames) {
    std::vector<float> x;
    for (size_t i = from; i < from + frames && 2 * i < stereo.size(); ++i) x.push_back(stereo[2 * i]);
    return x;
}

}  // namespace

// A pause at 30 s on a PulseAudio null sink held at 2 ms by another client (so the sink renders next to
// nothing ahead of its clock, and its monitor is what a listener hears), recorded from its monitor: the
// quarter second heard before the pause's silence and the one heard after it, each found in the song by
// cross-correlation, meet where the song left off: nothing of it is heard twice and nothing is skipped.
// (Closing the stream alone let the server play on what SDL passed it while closing, about 35 ms that the
// resume repeated: the server is asked to drop the stream first.)
TEST(WindowE2E, APauseOnPulseAudioRepeatsNothingOfTheSong) {
    PrivatePulse pulse;
    std::string why;
    const std::string prefix = PulsePrefix(pulse, why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    double rate = 0;
    int channels = 0;
    // (A mono song: the server plays it on both of the sink's channels.)
    const std::vector<float> decoded = DecodeSong(fs::path(CADENCE_SOURCE_DIR) / "cdn" / "OdeToJoy.mp3", rate, channels);
    ASSERT_EQ(rate, 44100);
    const std::vector<float> song = channels == 2 ? Channel0(decoded, 0, decoded.size() / 2) : decoded;
    const fs::path trace = dir / "pause.jsonl";
    const long holder = pulse.HoldAtTwoMilliseconds(dir / "pacat.pid");
    ASSERT_GT(holder, 0);
    MonitorRecording monitor(pulse, dir.path());
    ASSERT_GT(monitor.pid, 0) << "the monitor's recorder (python3 monitor_record.py) did not start";
    RunResult r = RunWindow(prefix,
                            "play --level OdeToJoy --autoplay --sfx-volume 0 --pause-at 30 --frames 2700 --window-size 270x480 "
                            "--log-level error --data-dir " + (dir / "data").string() + " --trace " + trace.string(),
                            dir.path(), "pulseaudio " + pulse.Env());
    monitor.Stop();
    ::kill(pid_t(holder), SIGTERM);
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto pauses = TraceEvents(trace, "pause"), resumes = TraceEvents(trace, "resume");
    ASSERT_EQ(pauses.size(), 1u);
    ASSERT_EQ(resumes.size(), 1u);

    // The pause is the last long silence (half a second and more of nothing) that sound follows: the
    // song list's music and the countdown come before it, the end of the run after.
    const std::vector<float> heard = Channel0(monitor.samples, 0, monitor.samples.size() / 2);
    const size_t quiet = size_t(0.5 * rate), piece = size_t(0.25 * rate);
    size_t stop = 0, resume = 0;
    for (size_t i = 0, run = 0, first = 0; i < heard.size(); ++i) {
        if (std::fabs(heard[i]) < 1e-4f) {
            if (run++ == 0) first = i;
        } else {
            if (run >= quiet && first >= piece && i + piece <= heard.size()) stop = first, resume = i;
            run = 0;
        }
    }
    ASSERT_GT(resume, stop) << "no pause's silence in the recording";

    // Where the song stood as it stopped, and where it went on: searched around the pause's clock.
    const double at = pauses[0]["timer"].get<double>();
    const long from = long((at - 1.5) * rate), to = long((at + 1.0) * rate);
    const auto [before, fitBefore] = Locate(song, std::vector<float>(heard.begin() + long(stop - piece), heard.begin() + long(stop)), from, to);
    const auto [after, fitAfter] = Locate(song, std::vector<float>(heard.begin() + long(resume), heard.begin() + long(resume + piece)), from, to);
    const double stoppedAt = double(before + long(piece)) / rate, wentOnAt = double(after) / rate;
    const double repeated = (stoppedAt - wentOnAt) * 1000;
    std::cerr << "pause at game clock " << at << " s: heard up to " << stoppedAt << " s of song (fit " << fitBefore
              << "), went on from " << wentOnAt << " s (fit " << fitAfter << "): " << repeated
              << " ms heard twice (negative: skipped)\n";
    EXPECT_GT(fitBefore, 0.9);
    EXPECT_GT(fitAfter, 0.9);
    // The measure spreads by about ±3 ms from run to run (more under load); a queue played out after the
    // pause repeats 30 ms or more, so 8 ms tells the two apart without failing on the spread.
    EXPECT_LE(repeated, 8.0) << "the song is heard twice around the pause";
    EXPECT_GE(repeated, -20.0) << "the song skips at the resume";
}

// On a PulseAudio null sink the window takes the latency from the server, alone on the sink and with
// another client holding the sink at 2 ms, and the clock stays on the song so heard.
TEST(WindowE2E, OnPulseAudioTheLatencyComesFromTheServer) {
    PrivatePulse pulse;
    std::string why;
    const std::string prefix = PulsePrefix(pulse, why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "sink held at 2 ms" : "alone on the sink");
        const long holder = held ? pulse.HoldAtTwoMilliseconds(dir / "pacat.pid") : 0;
        if (held) {
            ASSERT_GT(holder, 0);
        }
        const fs::path trace = dir / (held ? "held.jsonl" : "alone.jsonl");
        RunResult r = RunWindow(prefix,
                                "play --level OdeToJoy --autoplay-miss 1 --window-size 270x480 --frames 700 --log-level error --data-dir " +
                                    (dir / (held ? "held" : "alone")).string() + " --trace " + trace.string(),
                                dir.path(), "pulseaudio " + pulse.Env());
        if (holder > 0) ::kill(pid_t(holder), SIGTERM);
        ASSERT_EQ(r.rc, 0) << r.err;
        std::vector<double> gaps;
        for (const auto& e : TraceEvents(trace, "song_sync")) {
            if (!e.value("sample", false) || e["clock"].get<double>() < 1.5) continue;
            EXPECT_EQ(e["latency_source"], "pulseaudio stream") << e.dump();
            EXPECT_GT(e["latency"].get<double>(), 0.0) << e.dump();
            EXPECT_LT(e["latency"].get<double>(), 0.5) << e.dump();
            gaps.push_back(std::fabs(e["gap"].get<double>()));
        }
        ASSERT_GE(gaps.size(), 5u);
        std::sort(gaps.begin(), gaps.end());
        EXPECT_LE(gaps[gaps.size() / 2], 0.005);
    }
}

// `play --level X` at a window is a person playing one level: the road opens it, nobody steers, the
// runner falls, and the end screen stays up for as long as the window is open (here until the asked
// frame limit), instead of the session ending with the game.
TEST(WindowE2E, ALevelAskedForAtTheWindowKeepsItsEndScreenUp) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string args = "play --level OdeToJoy --fixed-step --fps 30 --no-vsync --window-size 270x480 --frames 1300"
                             " --log-level error --data-dir " + (dir / "data").string() + " --trace " + (dir / "trace.jsonl").string();
    RunResult r = RunWindow(prefix, args, dir.path());
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto shown = TraceEvents(dir / "trace.jsonl", "result_shown");
    ASSERT_EQ(shown.size(), 1u);
    const auto screens = TraceEvents(dir / "trace.jsonl", "screen");
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back()["screen"], "EndScreen");
    const auto end = TraceEvents(dir / "trace.jsonl", "session_end");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]["frames"], 1300);
    EXPECT_GT(end[0]["frame"].get<int>() - shown[0]["frame"].get<int>(), 100) << "the end screen stayed up";
}

// ---- the world's pulse and the reward burst --------------------------------------------------------

namespace {

using namespace e2e;

// A data directory whose stored progress holds enough coins to buy any shipped level.
void SeedCoins(const fs::path& data, int coins) {
    fs::create_directories(data);
    ASSERT_TRUE(engine::PlayerPrefs::Open(data.string()));
    engine::PlayerPrefs::SetString("userDataKey", Json{{"myCurrency", coins}, {"dicSceneData", Json::object()}}.dump());
    engine::PlayerPrefs::Save();
    engine::PlayerPrefs::Close();
}

// Mean brightness (0..255, the sum of the channels over three) of a band of rows and columns, in
// shares of the picture.
double MeanBrightness(const engine::gfx::RgbImage& img, double x0, double x1, double y0, double y1) {
    double sum = 0;
    size_t n = 0;
    for (int y = int(y0 * img.height); y < int(y1 * img.height); ++y)
        for (int x = int(x0 * img.width); x < int(x1 * img.width); ++x) {
            const size_t i = (size_t(y) * size_t(img.width) + size_t(x)) * 3;
            sum += (img.pixels[i] + img.pixels[i + 1] + img.pixels[i + 2]) / 3.0;
            ++n;
        }
    return n ? sum / double(n) : 0;
}

// The run's seconds at a moment of the game clock, from the headless trace of the same run.
double RunSecondsAt(const fs::path& trace, double gameSeconds) {
    const auto starts = TraceEvents(trace, "song_start");
    if (starts.empty()) return -1;
    return starts[0].value("t", 0.0) + gameSeconds - starts[0].value("timer", 0.0);
}

TEST(WindowE2E, TheGroundAndSceneryBrightenOnEveryBeatInEveryWorld) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    // One level of each world. With fixed steps the window runs the headless timeline, so the frames
    // just before and just after a beat of the course's beat list are known; on each beat the ground
    // (the lower band, the road and the ground beside it) and the scenery (the sides above the
    // horizon's band: trees, columns, towers and their lights) are brighter than a moment before.
    for (const std::string level : {"OdeToJoy", "Greensleeves", "CanonInD", "TwinkleStar"}) {
        TempDir dir;
        // A first headless run buys (or, for an advertised level, unlocks) the level; then the trace run
        // and the window run both start from it owned, and keep one timeline.
        const std::string data = " --data-dir " + (dir / "data").string();
        SeedCoins(dir / "data", 1000);
        const std::string common = " --level " + level + " --autoplay --log-level error" + data;
        ASSERT_EQ(Cadence("play --headless --frames 600" + common, dir.path()).rc, 0) << level;
        ASSERT_EQ(Cadence("play --headless --frames 700 --trace " + (dir / "h.jsonl").string() + common, dir.path()).rc, 0) << level;
        RunResult course = Cadence("course --json --level " + level, dir.path());
        ASSERT_EQ(course.rc, 0) << level << course.err;
        // Three beats a little into the song, each well after the one before it (so its light has
        // fallen), some claimed by an obstacle or reward and some not.
        std::vector<double> beats;
        double last = -1;
        const Json laid = Json::parse(course.out);
        for (const auto& b : laid["beatList"]) {
            const double t = b.value("beatTimer", 0.0);
            if (t > 2.5 && t - last > 0.3 && beats.size() < 3) beats.push_back(t);
            last = t;
        }
        ASSERT_EQ(beats.size(), 3u) << level;
        std::string shots;
        for (size_t i = 0; i < beats.size(); ++i) {
            const double at = RunSecondsAt(dir / "h.jsonl", beats[i]);
            ASSERT_GT(at, 0) << level;
            for (const auto& [tag, frames] : {std::pair{"off", -2.5}, std::pair{"on", 0.5}})
                shots += " --screenshot " + (dir / (tag + std::to_string(i) + ".png")).string() + " --screenshot-at " +
                         std::to_string(at + frames / 60);
        }
        RunResult r = RunWindow(prefix, "play --fixed-step --no-vsync --window-size 270x480 --frames 700" + common + shots, dir.path());
        ASSERT_EQ(r.rc, 0) << level << r.err;
        for (size_t i = 0; i < beats.size(); ++i) {
            const auto off = Load(dir / ("off" + std::to_string(i) + ".png")), on = Load(dir / ("on" + std::to_string(i) + ".png"));
            ASSERT_EQ(on.width, 270) << level;
            const double ground = MeanBrightness(on, 0, 1, 0.62, 0.84) - MeanBrightness(off, 0, 1, 0.62, 0.84);
            const double scenery = (MeanBrightness(on, 0, 0.3, 0.2, 0.5) + MeanBrightness(on, 0.7, 1, 0.2, 0.5)) -
                                   (MeanBrightness(off, 0, 0.3, 0.2, 0.5) + MeanBrightness(off, 0.7, 1, 0.2, 0.5));
            EXPECT_GT(ground, 4.0) << level << " beat at " << beats[i] << " s";
            EXPECT_GT(scenery, 4.0) << level << " beat at " << beats[i] << " s";
        }
    }
}

TEST(WindowE2E, ATakenRewardsBurstIsOnScreenAfterTheTake) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    // The same run twice with fixed steps: as shipped, and with the rewards' bursts emptied (an
    // --assets copy). A tenth of a second after the fourth take the two pictures differ where the
    // burst's particles are, and only there: the burst's object stayed on after the take.
    const fs::path quiet = dir / "quiet" / "Resources" / "Prefabs" / "Obstacle";
    fs::create_directories(quiet);
    for (const char* side : {"L", "C", "R"}) {
        const std::string name = std::string("Reward_") + side + ".json";
        Json reward = Json::parse(Slurp(fs::path(CADENCE_SOURCE_DIR) / "assets/Resources/Prefabs/Obstacle" / name));
        bool emptied = false;
        for (auto& child : reward["children"])
            for (auto& c : child["components"])
                if (c.value("type", "") == "ParticleSystem") c["burstCount"] = 0, emptied = true;
        ASSERT_TRUE(emptied) << name << " has no burst";
        WriteFile(quiet / name, reward.dump(2));
    }
    const std::string common = " --level OdeToJoy --autoplay --log-level error --frames 480";
    ASSERT_EQ(Cadence("play --headless --trace " + (dir / "h.jsonl").string() + " --data-dir " + (dir / "h").string() + common,
                      dir.path())
                  .rc,
              0);
    const auto takes = TraceEvents(dir / "h.jsonl", "reward_eaten");
    ASSERT_GE(takes.size(), 4u);
    const std::string at = std::to_string(takes[3].value("t", 0.0) + 0.1);
    for (const std::string run : {"shipped", "quiet"}) {
        const std::string assets = run == "quiet" ? " --assets " + (dir / "quiet").string() : "";
        RunResult r = RunWindow(prefix,
                                "play --fixed-step --no-vsync --window-size 270x480 --data-dir " + (dir / run).string() + assets +
                                    common + " --screenshot " + (dir / (run + ".png")).string() + " --screenshot-at " + at,
                                dir.path());
        ASSERT_EQ(r.rc, 0) << run << r.err;
    }
    const auto shipped = Load(dir / "shipped.png"), plain = Load(dir / "quiet.png");
    ASSERT_EQ(shipped.width, plain.width);
    // Forty sparks a few pixels each: well over a hundred pixels changed, but a small share of the picture.
    const double changed = ChangedShare(shipped, plain) * shipped.width * shipped.height;
    EXPECT_GT(changed, 100) << "the burst is not on screen";
    EXPECT_LT(changed, 0.1 * shipped.width * shipped.height);
}

}  // namespace

// The same with the player's own presses (a recorded input): Play on the first card, nothing steered,
// the end screen up from about 36 s, Home pressed at 41 s; the song list follows then (after the
// interstitial the way home shows) and not before.
TEST(WindowE2E, TheEndScreenOfALevelAskedForStaysUntilThePlayerPressesHome) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    // Taps in the 270 x 480 picture (origin bottom-left): the first card's Play, the end screen's Home.
    WriteFile(dir / "taps.jsonl",
              "{\"frame\":30,\"pointer\":[210,336]}\n{\"frame\":31,\"held\":true}\n{\"frame\":32,\"held\":false}\n"
              "{\"frame\":1250,\"pointer\":[199,34]}\n{\"frame\":1251,\"held\":true}\n{\"frame\":1252,\"held\":false}\n");
    const std::string args = "play --level OdeToJoy --input " + (dir / "taps.jsonl").string() +
                             " --fixed-step --fps 30 --no-vsync --window-size 270x480 --frames 1800 --log-level error --data-dir " +
                             (dir / "data").string() + " --trace " + (dir / "trace.jsonl").string();
    RunResult r = RunWindow(prefix, args, dir.path());
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto shown = TraceEvents(dir / "trace.jsonl", "result_shown");
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_LT(shown[0]["frame"].get<int>(), 1200);
    int endScreenLeft = -1;
    for (const auto& e : TraceEvents(dir / "trace.jsonl", "screen"))
        if (e["from"] == "EndScreen") endScreenLeft = e["frame"].get<int>();
    EXPECT_GE(endScreenLeft, 1250) << "the end screen stayed up until Home";
    const auto screens = TraceEvents(dir / "trace.jsonl", "screen");
    EXPECT_EQ(screens.back()["screen"], "MainScreen");
    EXPECT_EQ(TraceEvents(dir / "trace.jsonl", "session_end")[0]["frames"], 1800);
}

// The difficulty picked on a song card is the one the game is laid on: two presses on the first card's
// picker (Easy, Normal, Hard), then its Play.
TEST(WindowE2E, TheDifficultyPickedOnTheSongListIsTheOnePlayed) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    // Taps in the 270 x 480 picture (origin bottom-left): the picker twice, then Play.
    WriteFile(dir / "taps.jsonl",
              "{\"frame\":30,\"pointer\":[210,368]}\n{\"frame\":31,\"held\":true}\n{\"frame\":32,\"held\":false}\n"
              "{\"frame\":45,\"pointer\":[210,368]}\n{\"frame\":46,\"held\":true}\n{\"frame\":47,\"held\":false}\n"
              "{\"frame\":60,\"pointer\":[210,330]}\n{\"frame\":61,\"held\":true}\n{\"frame\":62,\"held\":false}\n");
    const std::string args = "play --input " + (dir / "taps.jsonl").string() +
                             " --fixed-step --fps 30 --no-vsync --window-size 270x480 --frames 200 --log-level error --data-dir " +
                             (dir / "data").string() + " --trace " + (dir / "trace.jsonl").string();
    RunResult r = RunWindow(prefix, args, dir.path());
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto chosen = TraceEvents(dir / "trace.jsonl", "tab_chosen");
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1]["tab"], "Hard");
    EXPECT_FALSE(TraceEvents(dir / "trace.jsonl", "preview").empty()) << "the picked card's song plays";
    const auto prepared = TraceEvents(dir / "trace.jsonl", "prepare");
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0]["level"], "OdeToJoy");
    EXPECT_EQ(prepared[0].value("tab", ""), "Hard");
}

// The first game teaches with a card over its start; the next game, from the same saved state, shows
// the same picture without it. Fixed steps give both the same timeline, so only the card differs.
TEST(WindowE2E, TheFirstRunCardAppearsOnTheFirstGameAndNotAgain) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    auto shoot = [&](const std::string& name) {
        const std::string args = "play --level OdeToJoy --autoplay --fixed-step --fps 30 --no-vsync --window-size 270x480 --frames 120"
                                 " --log-level error --data-dir " + (dir / "data").string() + " --screenshot " +
                                 (dir / (name + ".png")).string() + " --screenshot-at 3.0";
        RunResult r = RunWindow(prefix, args, dir.path());
        EXPECT_EQ(r.rc, 0) << r.err;
        return Load(dir / (name + ".png"));
    };
    const auto first = shoot("first"), second = shoot("second");
    ASSERT_EQ(first.pixels.size(), second.pixels.size());
    // The card: 640 x 430 units about (0, 220) of the 720 x 1280 screen, here x 15..255, y 77..238.
    size_t in = 0, inChanged = 0, out = 0, outChanged = 0;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x) {
            const size_t i = (size_t(y) * size_t(first.width) + size_t(x)) * 3;
            int d = 0;
            for (size_t k = 0; k < 3; ++k) d += std::abs(int(first.pixels[i + k]) - int(second.pixels[i + k]));
            const bool card = x >= 20 && x < 250 && y >= 95 && y < 227;
            const bool edge = x >= 10 && x < 260 && y >= 72 && y < 244;
            if (card) {
                ++in;
                inChanged += d > 48;
            } else if (!edge) {
                ++out;
                outChanged += d > 48;
            }
        }
    EXPECT_GT(double(inChanged) / double(in), 0.5) << "the first game's card";
    EXPECT_LT(double(outChanged) / double(out), 0.03) << "and nothing else differs";
}

// "Add song…" in the window: the browser opens at the home folder, its Music shortcut lists the WAV,
// a press on it imports it behind the progress popup and it joins the list as the fifth song; the list
// scrolled down, its "Remove" and the question's Yes take it off again.
TEST(WindowE2E, AddSongImportsAWavPickedInTheBrowserAndRemoveTakesItOff) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    fs::create_directories(dir / "home/Music");
    clicktrack::WriteWav((dir / "home/Music/window song.wav").string(), clicktrack::Spec{});
    // Taps in the 270 x 480 picture (origin bottom-left): Add song…, Music, the song's row; then the
    // wheel over the list, the new card's Remove and the question's Yes.
    auto tap = [](int frame, int x, int y) {
        return "{\"frame\":" + std::to_string(frame) + ",\"pointer\":[" + std::to_string(x) + "," + std::to_string(y) + "]}\n" +
               "{\"frame\":" + std::to_string(frame + 1) + ",\"held\":true}\n{\"frame\":" + std::to_string(frame + 2) +
               ",\"held\":false}\n";
    };
    WriteFile(dir / "taps.jsonl", tap(30, 199, 37) + tap(50, 214, 382) + tap(70, 135, 354) +
                                      "{\"frame\":400,\"pointer\":[135,240],\"wheel\":-3}\n{\"frame\":401,\"wheel\":0}\n" +
                                      tap(450, 152, 104) + tap(480, 86, 187));
    const std::string args = "play --input " + (dir / "taps.jsonl").string() +
                             " --fixed-step --fps 30 --no-vsync --window-size 270x480 --frames 540 --log-level error --data-dir " +
                             (dir / "data").string() + " --trace " + (dir / "trace.jsonl").string();
    RunResult r = RunWindow(prefix, args, dir.path(), "dummy HOME=" + (dir / "home").string());
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto done = TraceEvents(dir / "trace.jsonl", "import_done");
    ASSERT_EQ(done.size(), 1u) << r.err;
    EXPECT_TRUE(done[0]["ok"].get<bool>()) << done[0].dump();
    EXPECT_EQ(done[0]["name"], "WindowSong");
    bool listed = false;
    for (const auto& e : TraceEvents(dir / "trace.jsonl", "song_list"))
        for (const auto& l : e["levels"]) listed = listed || l["sceneName"] == "WindowSong";
    EXPECT_TRUE(listed) << "the imported song was on the list";
    const auto removed = TraceEvents(dir / "trace.jsonl", "song_removed");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]["level"], "WindowSong");
    const auto lists = TraceEvents(dir / "trace.jsonl", "song_list");
    for (const auto& l : lists.back()["levels"]) EXPECT_NE(l["sceneName"], "WindowSong");
    EXPECT_FALSE(fs::exists(dir / "data/library/WindowSong"));
    EXPECT_TRUE(fs::exists(dir / "home/Music/window song.wav"));
}

// A controller alone, through its recorded events: the D-pad shows the focus (an outline drawn round
// the first card's Play) and A plays that level; Start pauses the game, whose popup comes up focused on
// Resume, the D-pad walks it down to Songs and A takes the player back to the song list.
TEST(WindowE2E, AControllerAloneWalksTheSongListPlaysAndLeavesThroughThePausePopup) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    auto press = [](int frame, const char* button) {
        return "{\"frame\":" + std::to_string(frame) + ",\"pad\":[\"" + button + "\"]}\n{\"frame\":" + std::to_string(frame + 1) +
               ",\"pad\":[]}\n";
    };
    WriteFile(dir / "pad.jsonl", "{\"frame\":10,\"padConnected\":true}\n" + press(30, "DpadDown") + press(45, "A") +
                                     press(300, "Start") + press(320, "DpadDown") + press(330, "DpadDown") + press(345, "A"));
    const std::string args = "play --input " + (dir / "pad.jsonl").string() +
                             " --fixed-step --fps 30 --no-vsync --window-size 270x480 --frames 420 --log-level error --data-dir " +
                             (dir / "data").string() + " --trace " + (dir / "trace.jsonl").string() + " --screenshot " +
                             (dir / "before.png").string() + " --screenshot-at 0.8 --screenshot " + (dir / "focused.png").string() +
                             " --screenshot-at 1.3";
    RunResult r = RunWindow(prefix, args, dir.path());
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto trace = dir / "trace.jsonl";
    std::vector<std::string> focus, clicks;
    for (const auto& e : TraceEvents(trace, "ui_focus")) focus.push_back(e["object"]);
    for (const auto& e : TraceEvents(trace, "ui_click")) clicks.push_back(e["object"]);
    EXPECT_EQ(clicks, (std::vector<std::string>{"PlayBtn", "SongsBtn"}));
    // Back on the list the focus, still shown, starts on the first card's Play again.
    EXPECT_EQ(focus, (std::vector<std::string>{"PlayBtn", "ResumeBtn", "RestartBtn", "SongsBtn", "PlayBtn"}));
    const auto prepared = TraceEvents(trace, "prepare");
    ASSERT_EQ(prepared.size(), 1u);
    const auto lists = TraceEvents(trace, "song_list");
    ASSERT_GE(lists.size(), 2u) << "back on the song list";
    std::string first;
    for (const auto& l : lists[0]["levels"])
        if (first.empty() && l["unlockType"] == 2) first = l["sceneName"].get<std::string>();
    EXPECT_EQ(prepared[0]["level"], first) << "A played the first card's level";
    const auto pauses = TraceEvents(trace, "pause");
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0]["by"], "key");
    EXPECT_TRUE(TraceEvents(trace, "game_end").empty());
    // The outline: pixels of its colour that the list had not before the D-pad's press.
    auto outlined = [](const engine::gfx::RgbImage& img) {
        size_t n = 0;
        for (size_t i = 0; i + 2 < img.pixels.size(); i += 3)
            n += std::abs(int(img.pixels[i]) - 255) + std::abs(int(img.pixels[i + 1]) - 219) + std::abs(int(img.pixels[i + 2]) - 61) < 40;
        return n;
    };
    EXPECT_GT(outlined(Load(dir / "focused.png")), outlined(Load(dir / "before.png")) + 150);
}

// The sound effects heard from outside: the first level played in the window on SDL's disk driver twice,
// with the effects on and with them muted. The muted file is the song alone, sample for sample; the
// other less the song is the effects alone, and it sounds at every reward taken or missed and at every
// obstacle's action of the trace. Effects placed on a beat (a reward taken ahead of its note, an
// obstacle's cued action) start on it: the first sample that is not the song's is their onset.
TEST(WindowE2E, EffectsSoundAtEveryRewardMissAndActionOnTheirBeatsAndNotAtAllWhenMuted) {
    if (SanitizedBuild()) GTEST_SKIP() << "real-time bounds: run in the optimised build";
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    double rate = 0;
    int ch = 0;
    const std::vector<float> song = DecodeSong(fs::path(CADENCE_SOURCE_DIR) / "cdn" / "OdeToJoy.mp3", rate, ch);
    ASSERT_GT(rate, 0);
    // Most of a minute of song, a quarter of the rewards let pass.
    auto run = [&](int sfx) {
        const fs::path raw = dir / ("heard" + std::to_string(sfx) + ".raw");
        RunResult r = RunWindow(prefix,
                                "play --level OdeToJoy --autoplay-miss 0.25 --seed 5 --frames 3000 --window-size 270x480 --log-level error"
                                " --sfx-volume " + std::to_string(sfx) + " --data-dir " + (dir / ("data" + std::to_string(sfx))).string() +
                                    " --trace " + (dir / ("t" + std::to_string(sfx) + ".jsonl")).string(),
                                dir.path(), "disk SDL_DISKAUDIOFILE=" + raw.string());
        EXPECT_TRUE(r.rc == 0 || r.rc == 3) << r.err;  // 3: the frame limit came first, as asked
        return ReadRaw(raw);
    };
    const std::vector<float> on = run(100), muted = run(0);
    const long startOn = SongStartIn(on, song, ch), startMuted = SongStartIn(muted, song, ch);
    ASSERT_GE(startOn, 0);
    ASSERT_GE(startMuted, 0);

    // Muted: the song and nothing else, from its first sample to where the run stopped it (the last
    // second left out: the song's device goes as the run ends).
    const size_t frames =
        std::min(on.size() / size_t(ch) - size_t(startOn), muted.size() / size_t(ch) - size_t(startMuted)) - size_t(rate);
    ASSERT_GT(frames, size_t(20 * rate));
    float notSong = 0;
    for (size_t i = 0; i < std::min(frames, song.size() / size_t(ch)) * size_t(ch); ++i)
        notSong = std::max(notSong, std::fabs(muted[size_t(startMuted) * size_t(ch) + i] - song[i]));
    EXPECT_EQ(notSong, 0.0f) << "something but the song was written with the effects muted";

    // The effects alone (the left channel; every effect is in both).
    std::vector<float> fx(frames);
    for (size_t i = 0; i < frames; ++i)
        fx[i] = on[(size_t(startOn) + i) * size_t(ch)] - muted[(size_t(startMuted) + i) * size_t(ch)];
    auto at = [&](double seconds) { return size_t(std::clamp(seconds * rate, 0.0, double(frames - 1))); };
    auto loudest = [&](double from, double to) {
        float m = 0;
        for (size_t i = at(from); i < at(to); ++i) m = std::max(m, std::fabs(fx[i]));
        return m;
    };

    // The notes (song seconds), for the rewards placed on them.
    RunResult course = Cadence("course --level OdeToJoy --json --log-level error", dir.path());
    ASSERT_EQ(course.rc, 0) << course.err;
    std::vector<double> notes;
    const Json laid = Json::parse(course.out);
    for (const auto& b : laid["beatList"]) notes.push_back(b["beatTimer"].get<double>());
    ASSERT_GE(notes.size(), 20u) << course.out.substr(0, 300);
    auto nearest = [&](double t) {
        double best = -1;
        for (double n : notes)
            if (std::fabs(n - t) <= 0.2 && (best < 0 || std::fabs(n - t) < std::fabs(best - t))) best = n;
        return best;
    };

    const double heardUntil = double(frames) / rate - 0.3;
    int taken = 0, missed = 0, actions = 0;
    std::vector<double> onsetsMs;
    // The first sample that is not the song's, from a little before the beat, after a silent stretch.
    auto onset = [&](double beat) -> std::optional<double> {
        if (loudest(beat - 0.06, beat - 0.02) != 0) return std::nullopt;  // another effect still sounding
        for (size_t i = at(beat - 0.02); i < at(beat + 0.05); ++i)
            if (fx[i] != 0) return (double(i) / rate - beat) * 1000;
        return std::nullopt;
    };
    for (const auto& e : TraceEvents(dir / "t100.jsonl")) {
        const std::string kind = e["event"];
        if (kind != "reward_eaten" && kind != "reward_missed" && kind != "stamina_hook") continue;
        const double timer = e["timer"].get<double>();
        double beat = kind == "stamina_hook" ? e["beat"].get<double>() : timer;
        bool placed = kind == "stamina_hook";
        if (kind == "reward_eaten") {
            const double note = nearest(timer);
            if (note >= 0) beat = note;
            placed = note >= 0 && note - timer >= 0.05;  // taken before its note was handed to the device
        }
        if (std::min(beat, timer) < 0.1 || std::max(beat, timer) > heardUntil) continue;
        (kind == "reward_eaten" ? taken : kind == "reward_missed" ? missed : actions) += 1;
        EXPECT_GT(loudest(std::min(beat, timer) - 0.05, std::max(beat, timer) + 0.15), 0.01f)
            << "no effect heard for " << e.dump();
        if (!placed) {
            if (kind == "reward_eaten") std::cerr << "reward taken after its note was handed on: " << e.dump() << " (note " << beat << ")\n";
            continue;
        }
        if (auto ms = onset(beat)) onsetsMs.push_back(*ms);
        else
            std::cerr << "not measured (" << (loudest(beat - 0.06, beat - 0.02) != 0 ? "another effect sounding" : "no onset near")
                      << "): " << e.dump() << "\n";
    }
    std::vector<double> sorted = onsetsMs;
    std::sort(sorted.begin(), sorted.end());
    std::cerr << "effects over " << double(frames) / rate << " s of song: " << taken << " rewards taken, " << missed << " missed, "
              << actions << " obstacle actions, each heard; on a beat, onset minus beat";
    if (!sorted.empty())
        std::cerr << " median " << sorted[sorted.size() / 2] << " ms, " << sorted.front() << " to " << sorted.back() << " ms";
    std::cerr << " over " << sorted.size() << " effects\n";
    EXPECT_GE(taken, 8);
    EXPECT_GE(missed, 2);
    EXPECT_GE(actions, 4);
    EXPECT_GE(onsetsMs.size(), 8u);
    for (double ms : onsetsMs) EXPECT_LE(std::fabs(ms), 5.0) << "an effect on a beat started " << ms << " ms from it";
}

// The window carries the game's icon: read back through X (SDL cannot tell), the window's _NET_WM_ICON
// holds the shipped 64 px picture, pixel for pixel.
TEST(WindowE2E, TheWindowCarriesTheGamesIcon) {
    std::string why;
    const std::string prefix = DisplayPrefix(why);
    if (prefix.empty()) GTEST_SKIP() << why;
    if (!OnPath("xprop") || !OnPath("xwininfo")) GTEST_SKIP() << "no xprop or xwininfo (Debian package x11-utils)";
    TempDir dir;
    const fs::path icon = dir / "icon.txt";
    // The game, and beside it a look for its window until its icon can be read.
    WriteFile(dir / "look.sh",
              std::string(CADENCE_BINARY) + " play --frames 400 --window-size 270x480 --log-level error --data-dir " + (dir / "data").string() +
                  " &\n"
                  "for i in $(seq 150); do\n"
                  "  id=$(xwininfo -root -tree | awk '/\"Cadence Run\"/ {print $1; exit}')\n"
                  "  if [ -n \"$id\" ] && xprop -id \"$id\" -f _NET_WM_ICON 32c _NET_WM_ICON > " + icon.string() + " 2>&1 &&\n"
                  "     grep -q ' = ' " + icon.string() + "; then break; fi\n"
                  "  sleep 0.1\n"
                  "done\n"
                  "wait $!\n");
    RunResult r = RunWindow(prefix, "", dir.path(), "dummy", "sh " + (dir / "look.sh").string());
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string text = Slurp(icon);
    const auto eq = text.find(" = ");
    ASSERT_NE(eq, std::string::npos) << "no icon on the window: " << text;
    std::vector<uint64_t> v;
    for (const char* p = text.c_str() + eq + 3; *p;) {
        char* end = nullptr;
        v.push_back(std::strtoull(p, &end, 10));
        if (end == p) break;
        p = end;
        while (*p == ',' || *p == ' ' || *p == '\n') ++p;
    }
    engine::gfx::RgbImage png;
    std::string error;
    ASSERT_TRUE(engine::gfx::ReadPng(std::string(CADENCE_SOURCE_DIR) + "/packaging/icons/64x64/cadencerun.png", png, error, true)) << error;
    ASSERT_EQ(png.alpha, true);
    ASSERT_GE(v.size(), 2u);
    ASSERT_EQ(v[0], uint64_t(png.width));
    ASSERT_EQ(v[1], uint64_t(png.height));
    ASSERT_EQ(v.size(), 2u + size_t(png.width * png.height));
    size_t same = 0, opaque = 0;
    for (size_t i = 0; i < size_t(png.width * png.height); ++i) {
        const uint8_t* p = &png.pixels[i * 4];
        const uint64_t argb = uint64_t(p[3]) << 24 | uint64_t(p[0]) << 16 | uint64_t(p[1]) << 8 | p[2];
        same += v[2 + i] == argb;
        opaque += p[3] == 255;
    }
    EXPECT_EQ(same, size_t(png.width * png.height));
    EXPECT_GT(opaque, size_t(png.width * png.height) / 4);  // a picture, not an empty square
}

// At the desktop's shape the song list is a column over a living world: the window is not black, the
// sides beyond the column show shaded scenery, and the world moves on behind the list.
TEST(WindowE2E, TheSongListStandsOverAMovingWorldAtTheDesktopsShape) {
    std::string why;
    const std::string prefix = DisplayPrefix(why, "1920x1200");
    if (prefix.empty()) GTEST_SKIP() << why;
    TempDir dir;
    std::string args = "play --frames 300 --fixed-step --no-vsync --window-size 1280x720 --log-level error --data-dir " +
                       (dir / "data").string() + " --screenshot " + (dir / "a.png").string() + " --screenshot-at 1" +
                       " --screenshot " + (dir / "b.png").string() + " --screenshot-at 3";
    // Over more than a beat of the menu's music (120 a minute), for its light.
    constexpr int kBeatShots = 12;
    for (int i = 0; i < kBeatShots; ++i)
        args += " --screenshot " + (dir / ("beat" + std::to_string(i) + ".png")).string() + " --screenshot-at " + std::to_string(4.0 + 0.05 * i);
    RunResult r = RunWindow(prefix, args, dir.path());
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto a = Load(dir / "a.png"), b = Load(dir / "b.png");
    ASSERT_EQ(a.width, 1280);
    ASSERT_EQ(a.height, 720);
    const size_t black = CountPixels(a, [](int r, int g, int b) { return std::max({r, g, b}) < 10; });
    EXPECT_LT(double(black) / double(a.width * a.height), 0.02);
    // Beside the column (the left 300 pixels under the top bar): the world's shaded shapes, moving.
    std::set<uint32_t> side;
    size_t moved = 0, looked = 0;
    for (int y = 100; y < a.height; ++y)
        for (int x = 0; x < 300; ++x) {
            const size_t i = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
            side.insert(uint32_t(a.pixels[i]) << 16 | uint32_t(a.pixels[i + 1]) << 8 | a.pixels[i + 2]);
            int d = 0;
            for (size_t k = 0; k < 3; ++k) d += std::abs(int(a.pixels[i + k]) - int(b.pixels[i + k]));
            moved += d > 24;
            ++looked;
        }
    EXPECT_GT(side.size(), 200u);
    EXPECT_GT(double(moved) / double(looked), 0.02) << "the world behind the list stands still";
    // The world's light pulses with the music: the sides brighten on a beat and fall away after it.
    std::vector<double> light;
    for (int i = 0; i < kBeatShots; ++i) {
        const auto img = Load(dir / ("beat" + std::to_string(i) + ".png"));
        double sum = 0;
        for (int y = 360; y < img.height; ++y)
            for (int x = 0; x < 300; ++x)
                for (size_t k = 0; k < 3; ++k) sum += img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * 3 + k];
        light.push_back(sum / (360.0 * 300 * 3));
    }
    const auto [dim, bright] = std::minmax_element(light.begin(), light.end());
    EXPECT_GT(*bright - *dim, 0.04 * *dim) << "no beat in the light behind the list";
}
