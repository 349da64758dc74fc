#include "data/GameSettings.h"

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PlayerPrefs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// Built on first use, so the defaults exist even for a caller that runs before Load.
GameSettings& Settings() {
    static GameSettings s;
    return s;
}

struct Listeners {
    int nextId = 1;
    std::map<int, GameSettings::Listener> byId;  // ids grow, so this is registration order
};
Listeners& TheListeners() {
    static Listeners l;
    return l;
}

void Notify() {
    // A listener may register or remove others while it is told: tell a copy.
    const auto listeners = TheListeners().byId;
    // A listener removed during the round is still called from the copy, and one added waits for
    // the next round. Each call passes the live settings, so if a listener calls Apply, the ones
    // after it get the newer values.
    for (const auto& [id, listener] : listeners) listener(Settings());
}

// Caps a value quoted in a message at 40 characters: 37 of its own and the three dots.
std::string Shown(const engine::Json& v) {
    std::string s = v.dump();
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

GameSettings Clamped(GameSettings s) {
    s.musicVolume = std::clamp(s.musicVolume, GameSettings::kMinVolume, GameSettings::kMaxVolume);
    s.sfxVolume = std::clamp(s.sfxVolume, GameSettings::kMinVolume, GameSettings::kMaxVolume);
    s.audioOffsetMs = std::clamp(s.audioOffsetMs, -GameSettings::kMaxAudioOffsetMs, GameSettings::kMaxAudioOffsetMs);
    s.visualOffsetMs = std::clamp(s.visualOffsetMs, -GameSettings::kMaxAudioOffsetMs, GameSettings::kMaxAudioOffsetMs);
    return s;
}

}  // namespace

const GameSettings& GameSettings::Current() { return Settings(); }

std::string GameSettings::ToText() const {
    engine::Json j = engine::Json::object();
    j["musicVolume"] = musicVolume;
    j["mute"] = mute;
    if (sfxVolume != GameSettings{}.sfxVolume) j["sfxVolume"] = sfxVolume;
    if (sfxMute) j["sfxMute"] = sfxMute;
    j["audioOffsetMs"] = audioOffsetMs;
    if (visualOffsetMs != 0) j["visualOffsetMs"] = visualOffsetMs;
    j["fullscreen"] = fullscreen;
    j["vsync"] = vsync;
    j["showFrameRate"] = showFrameRate;
    if (windowWidth > 0) {
        j["windowWidth"] = windowWidth;
        j["windowHeight"] = windowHeight;
        j["windowX"] = windowX;
        j["windowY"] = windowY;
    }
    return j.dump();
}

std::string GameSettings::CheckVolume(double percent) {
    if (std::isfinite(percent) && percent >= kMinVolume && percent <= kMaxVolume) return {};
    return "the music volume must be a percentage from 0 to 100";
}

std::string GameSettings::CheckSfxVolume(double percent) {
    if (CheckVolume(percent).empty()) return {};
    return "the sound effects' volume must be a percentage from 0 to 100";
}

std::string GameSettings::CheckAudioOffset(double ms) {
    if (std::isfinite(ms) && std::fabs(ms) <= kMaxAudioOffsetMs) return {};
    return "the audio offset must be between -500 and 500 ms";
}

std::string GameSettings::CheckVisualOffset(double ms) {
    if (std::isfinite(ms) && std::fabs(ms) <= kMaxAudioOffsetMs) return {};
    return "the visual offset must be between -500 and 500 ms";
}

std::string GameSettings::CheckWindowSide(double pixels) {
    if (std::isfinite(pixels) && pixels >= kMinWindowWidth && pixels <= kMaxWindowSide) return {};
    return "a window side must be from 90 to 16384 pixels";
}

std::string GameSettings::CheckWindowPlace(double pixels) {
    if (std::isfinite(pixels) && std::fabs(pixels) <= kMaxWindowSide * 4) return {};
    return "a window's place must be within 65536 pixels of the desktop's origin";
}

GameSettings GameSettings::FromText(const std::string& text, std::vector<std::string>& problems) {
    GameSettings s;
    const std::string where = "settings under \"" + strKeyGameSettings + "\"";
    engine::Json j = engine::Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        problems.push_back(where + " are not a JSON object (" + Shown(j.is_discarded() ? engine::Json(text) : j) +
                           "); every setting takes its default");
        return s;
    }
    auto readBool = [&](const char* name, bool& member) {
        auto it = j.find(name);
        if (it == j.end()) return;
        if (it->is_boolean()) member = it->get<bool>();
        else
            problems.push_back(where + ": member \"" + name + "\" is " + Shown(*it) + ", expected true or false; the default " +
                               (member ? "true" : "false") + " is used");
    };
    auto readInt = [&](const char* name, int& member, const std::string& range, std::string (*check)(double)) {
        auto it = j.find(name);
        if (it == j.end()) return;
        std::string why;
        if (!it->is_number()) why = "expected a number";
        else if (std::string c = check(it->get<double>()); !c.empty()) why = c;
        else if (it->get<double>() != std::floor(it->get<double>())) why = "expected a whole number";
        if (why.empty()) {
            member = static_cast<int>(it->get<double>());
            return;
        }
        problems.push_back(where + ": member \"" + name + "\" is " + Shown(*it) + " (" + why + ", " + range +
                           "); the default " + std::to_string(member) + " is used");
    };
    readInt("musicVolume", s.musicVolume, "0..100", &CheckVolume);
    readBool("mute", s.mute);
    readInt("sfxVolume", s.sfxVolume, "0..100", &CheckSfxVolume);
    readBool("sfxMute", s.sfxMute);
    readInt("audioOffsetMs", s.audioOffsetMs, "-500..500", &CheckAudioOffset);
    readInt("visualOffsetMs", s.visualOffsetMs, "-500..500", &CheckVisualOffset);
    readBool("fullscreen", s.fullscreen);
    readBool("vsync", s.vsync);
    readBool("showFrameRate", s.showFrameRate);
    // The window's members go together: one damaged member and the window opens as never stored.
    if (j.contains("windowWidth") || j.contains("windowHeight") || j.contains("windowX") || j.contains("windowY")) {
        const size_t before = problems.size();
        GameSettings w;
        readInt("windowWidth", w.windowWidth, "90..16384", &CheckWindowSide);
        readInt("windowHeight", w.windowHeight, "160..16384", &CheckWindowSide);
        readInt("windowX", w.windowX, "-65536..65536", &CheckWindowPlace);
        readInt("windowY", w.windowY, "-65536..65536", &CheckWindowPlace);
        const bool whole = j.contains("windowWidth") && j.contains("windowHeight") && j.contains("windowX") && j.contains("windowY");
        if (!whole) problems.push_back(where + ": the window's size and place need all four of windowWidth, windowHeight, windowX and windowY; the window opens at its default");
        else if (w.windowHeight < kMinWindowHeight) problems.push_back(where + ": member \"windowHeight\" is " + std::to_string(w.windowHeight) + " (at least 160); the window opens at its default");
        if (whole && problems.size() == before) {
            s.windowWidth = w.windowWidth;
            s.windowHeight = w.windowHeight;
            s.windowX = w.windowX;
            s.windowY = w.windowY;
        }
    }
    return s;
}

void GameSettings::Load() {
    GameSettings s;
    if (engine::PlayerPrefs::HasKey(strKeyGameSettings)) {
        std::vector<std::string> problems;
        s = FromText(engine::PlayerPrefs::GetString(strKeyGameSettings), problems);
        for (const auto& p : problems) engine::Debug::LogError(p);
    }
    Settings() = s;
    Notify();
}

bool GameSettings::Save() {
    engine::PlayerPrefs::SetString(strKeyGameSettings, Settings().ToText());
    return engine::PlayerPrefs::Save();
}

bool GameSettings::StoreWindow(int width, int height, int x, int y) {
    if (!CheckWindowSide(width).empty() || !CheckWindowSide(height).empty() || height < kMinWindowHeight ||
        !CheckWindowPlace(x).empty() || !CheckWindowPlace(y).empty())
        return false;
    GameSettings& current = Settings();
    current.windowWidth = width;
    current.windowHeight = height;
    current.windowX = x;
    current.windowY = y;
    // Into the stored record as it stands, member for member: the rest of it is left as it was written.
    engine::Json j = engine::Json::object();
    if (engine::PlayerPrefs::HasKey(strKeyGameSettings)) {
        engine::Json stored = engine::Json::parse(engine::PlayerPrefs::GetString(strKeyGameSettings), nullptr, false);
        if (!stored.is_discarded() && stored.is_object()) j = std::move(stored);
    }
    j["windowWidth"] = width;
    j["windowHeight"] = height;
    j["windowX"] = x;
    j["windowY"] = y;
    engine::PlayerPrefs::SetString(strKeyGameSettings, j.dump());
    return engine::PlayerPrefs::Save();
}

// The assignment must precede Save, which writes the shared value and not the argument. A volume
// of 150 is therefore stored and announced as 100.
void GameSettings::Apply(const GameSettings& settings, bool store) {
    Settings() = Clamped(settings);
    if (store) Save();
    Notify();
}

void GameSettings::ResetToDefaults() { Apply(GameSettings{}, true); }

int GameSettings::AddListener(Listener listener) {
    const int id = TheListeners().nextId++;
    TheListeners().byId.emplace(id, std::move(listener));
    return id;
}

void GameSettings::RemoveListener(int id) { TheListeners().byId.erase(id); }

// The id counter is not reset, so an id handed out earlier cannot remove a listener registered
// afterwards.
void GameSettings::ResetForTest() {
    Settings() = GameSettings{};
    TheListeners().byId.clear();
}
