#pragma once
// The player's own settings: sound, the audio offset, and how the window shows the game. Kept in the
// preferences store as one JSON text under their own key, apart from the progress, so a damaged progress
// record never costs the player their settings and the other way round.
//
// Reading is forgiving member by member: a member that is missing keeps its default; a member of the
// wrong type or outside its range is reported (an error line naming the key, the member and the value)
// and its default is used, while the other members keep what was stored. A text that is not JSON at all
// is reported the same way and every member takes its default. Nothing is written back until Save.
//
// Whoever applies a setting (the window, the mixer) registers a listener and hears of every change at
// once: Apply, ResetToDefaults and Load all tell them.
#include <functional>
#include <string>
#include <vector>

struct GameSettings {
    static constexpr int kMinVolume = 0;
    static constexpr int kMaxVolume = 100;
    static constexpr int kMaxAudioOffsetMs = 500;  // either way

    int musicVolume = 100;   // percent, 0..100
    bool mute = false;       // every sound: the music and the effects
    // The sound effects' own volume and mute, beside the music's (stored only when not the default, so
    // settings stored before they existed read the same and write the same).
    int sfxVolume = 100;     // percent, 0..100
    bool sfxMute = false;
    int audioOffsetMs = 0;   // how much later than the song's own time the beat is placed, -500..500
    // How much earlier the window places the picture, beyond the frame's own way to the screen that the
    // game measures, for a display that lags (-500..500; stored only when not 0).
    int visualOffsetMs = 0;
    bool fullscreen = false;
    bool vsync = true;
    bool showFrameRate = false;
    // The window as the player last left it (not fullscreen): its size in the desktop's units and its
    // place on the desktop. A width of 0 means never stored: the window opens at its default size,
    // centred. Stored only once set, so an older record reads as "never stored".
    int windowWidth = 0, windowHeight = 0;
    int windowX = 0, windowY = 0;

    bool operator==(const GameSettings&) const = default;

    // The mixer's gains these settings ask for, 0..1.
    float MusicGain() const { return mute ? 0.0f : float(musicVolume) / 100.0f; }
    float SfxGain() const { return mute || sfxMute ? 0.0f : float(sfxVolume) / 100.0f; }

    // The preferences key the settings live under.
    static inline const std::string strKeyGameSettings = "gameSettingsKey";

    // The settings in force for this run (defaults until Load).
    static const GameSettings& Current();
    // Reads the stored settings (defaults when there are none), reporting damaged members, and tells the
    // listeners.
    static void Load();
    // Makes `settings` the current ones, tells the listeners, and writes them to the store when `store`
    // (false: for this run only, as command-line overrides are). Values out of range are brought into it.
    static void Apply(const GameSettings& settings, bool store = true);
    // Every member back to its default, stored, listeners told.
    static void ResetToDefaults();
    // Writes the current settings to the store; false when the store refused (logged by the store).
    static bool Save();
    // Remembers the window's size and place: in the current settings and in the stored record, where
    // only these members change (what the command line set for one run is not written with them).
    static bool StoreWindow(int width, int height, int x, int y);

    // The stored form, members in declaration order.
    std::string ToText() const;
    // Reads a stored form over the defaults. Every problem is one entry of `problems` (key, member,
    // value and what was expected); the damaged members keep their defaults.
    static GameSettings FromText(const std::string& text, std::vector<std::string>& problems);

    // The same range checks the command line uses: empty when fine, else a sentence saying what is wrong.
    static std::string CheckVolume(double percent);
    static std::string CheckSfxVolume(double percent);
    static std::string CheckAudioOffset(double ms);
    static std::string CheckVisualOffset(double ms);
    static constexpr int kMinWindowWidth = 90, kMinWindowHeight = 160, kMaxWindowSide = 16384;
    static std::string CheckWindowSide(double pixels);
    static std::string CheckWindowPlace(double pixels);

    using Listener = std::function<void(const GameSettings&)>;
    static int AddListener(Listener listener);
    static void RemoveListener(int id);

    // Back to defaults with no listeners (tests).
    static void ResetForTest();
};
