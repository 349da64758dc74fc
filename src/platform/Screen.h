#pragma once
// What the game may ask about the screen, the device and the running application. The front-end (headless
// loop or desktop window) sets the screen values and the data directory; the rest is read from the machine.
#include <string>

namespace engine {

// The screen in two rectangles of pixels.
//  - The window: the drawable area the 3D view fills, whatever its shape (portrait, 16:9, 21:9).
//  - The interface's area inside it: width()/height(), what the widget toolkit lays out over and what
//    pointer positions are measured in (origin bottom-left of the area). How the interface takes the
//    window is its own choice (SetInterfaceFit): a portrait column of the design's 720:1280 shape
//    centred over the world (the layout of a phone), or the whole window once the interface anchors to
//    the window's edges.
// Headless runs are a portrait phone screen, 720 x 1280: window and interface are the same rectangle.
class Screen {
public:
    // The interface's area, pixels.
    static int width();
    static int height();
    // Dots per inch; 96 when the display does not say.
    static float dpi();
    static void SetSize(int width, int height);

    // The whole window (drawable pixels, so a high-density display counts its real pixels) and its
    // aspect (width / height). The front-end sets it every frame, before the world steps.
    static int windowWidth();
    static int windowHeight();
    static float windowAspect();
    static void SetWindowSize(int width, int height);
    // Where the interface's area sits in the window: pixels from the window's bottom-left corner.
    static int interfaceX();
    static int interfaceY();
    static void SetInterfaceOrigin(int x, int y);

    enum class InterfaceFit {
        Portrait,  // the design's 720:1280 column, centred in the window, the world filling the sides
        Window,    // the whole window: the interface lays itself out to the window's shape
    };
    static InterfaceFit interfaceFit();
    // Taken by the window from the next frame on.
    static void SetInterfaceFit(InterfaceFit fit);
    // A value that is not a positive finite number stands for "unknown" and gives 96.
    static void SetDpi(float dpi);
};

class SystemInfo {
public:
    // Stable per data directory: a random identifier made on first use and kept in the file "device_id"
    // there, so wiping the preferences does not turn the player into a new device. Without a data
    // directory it is stable for this run only.
    static std::string deviceUniqueIdentifier();
    // From /sys/devices/virtual/dmi/id/product_name, else "PC".
    static std::string deviceModel();
    // The host name, else "localhost".
    static std::string deviceName();
    // "Desktop": we run on a PC, never a handset.
    static std::string deviceType();
    // "Linux <release>" from uname.
    static std::string operatingSystem();
    // English name of the language in $LC_ALL / $LC_MESSAGES / $LANG ("fr_FR.UTF-8" -> "French");
    // "English" when none is set (or C/POSIX), "Unknown" for a language we have no name for.
    static std::string systemLanguage();
    // Language name for a locale text like "de_DE.UTF-8" (used by systemLanguage; exposed for tests).
    static std::string LanguageFromLocale(const std::string& locale);
};

class Application {
public:
    static std::string platform();     // "LinuxPlayer"
    static std::string version();      // the project's version number, from the build files
    static std::string identifier();   // the application's package identifier
    // Start-up names the package as the build settings do, so attribution and cross promotion report the
    // one identifier the store knows; an empty name is ignored.
    static void SetIdentifier(const std::string& id);
    static std::string productName();  // "Cadence Run"

    // True from the first frame until the loop ends; the loop sets it.
    static bool isPlaying();
    static void SetPlaying(bool playing);

    // The data directory (preferences, logs, analytics, device id); set by the app at start.
    static std::string dataPath();
    static std::string persistentDataPath();
    static void SetDataPath(const std::string& dir);

    // Asks the loop to end after the current frame.
    static void Quit();
    static bool quitRequested();
    static void ClearQuitRequest();
};

}  // namespace engine
