#include "platform/Screen.h"

#include "platform/Log.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

namespace engine {
namespace {

std::atomic<int> gWidth{720};
std::atomic<int> gHeight{1280};
std::atomic<float> gDpi{96.0f};
std::atomic<int> gWindowWidth{720};
std::atomic<int> gWindowHeight{1280};
std::atomic<int> gInterfaceX{0};
std::atomic<int> gInterfaceY{0};
std::atomic<Screen::InterfaceFit> gFit{Screen::InterfaceFit::Portrait};
std::atomic<bool> gPlaying{false};
std::atomic<bool> gQuit{false};

// Guards gDataPath and gDeviceIds together, since the identifier is looked up by the current path.
std::mutex gPathMutex;
std::string gDataPath;
std::map<std::string, std::string> gDeviceIds;  // data dir -> identifier, so each is read once

// The casts to unsigned char matter: isspace is undefined for a negative char, which a non-ASCII
// byte may be. A text of blanks alone is emptied by the first loop.
std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
    return s.substr(start);
}

// A missing or unreadable file gives "", the same as a blank first line, so callers need just one
// fallback test.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return Trim(line);
}

// Checks the shape only: 36 characters, dashes at 8, 13, 18 and 23, hex digits of either case
// elsewhere. The version and variant digits are not tested.
bool LooksLikeUuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

std::string NewUuid() {
    std::random_device rd;
    // Two 32-bit draws make one 64-bit seed. The cast comes before the shift because shifting a
    // 32-bit value by 32 is undefined.
    std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd());
    unsigned char b[16];
    for (auto& byte : b) byte = static_cast<unsigned char>(rng());
    // Keeps the low four bits and forces the high ones: 0xb7 becomes 0x47, so the third group
    // starts with 4.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4: random
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    // 32 hex digits, 4 dashes and the terminating zero.
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// Written to a temporary file and renamed, so a crash never leaves a half-written identifier.
bool WriteIdFile(const std::filesystem::path& file, const std::string& id, std::string& error) {
    // The error_code overloads report failure through the return value instead of throwing.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    std::filesystem::path tmp = file;
    // The process id keeps two running copies from writing the same temporary file. It sits beside
    // the target, so the rename stays within one directory.
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << id << '\n';
        // Pushes the buffered bytes out now, so that a failed write shows in the check below; the
        // stream's destructor would not report it. The enclosing block closes the file before it
        // is renamed.
        out.flush();
        if (!out) {
            error = "cannot write " + tmp.string();
            return false;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        error = "cannot rename into place";
        return false;
    }
    return true;
}

}  // namespace

// ---- Screen ----

int Screen::width() { return gWidth; }
int Screen::height() { return gHeight; }
float Screen::dpi() { return gDpi; }
void Screen::SetSize(int width, int height) {
    gWidth = width;
    gHeight = height;
}
int Screen::windowWidth() { return gWindowWidth; }
int Screen::windowHeight() { return gWindowHeight; }
float Screen::windowAspect() { return float(std::max(1, gWindowWidth.load())) / float(std::max(1, gWindowHeight.load())); }
void Screen::SetWindowSize(int width, int height) {
    gWindowWidth = width;
    gWindowHeight = height;
}
int Screen::interfaceX() { return gInterfaceX; }
int Screen::interfaceY() { return gInterfaceY; }
void Screen::SetInterfaceOrigin(int x, int y) {
    gInterfaceX = x;
    gInterfaceY = y;
}
Screen::InterfaceFit Screen::interfaceFit() { return gFit; }
void Screen::SetInterfaceFit(InterfaceFit fit) { gFit = fit; }
void Screen::SetDpi(float dpi) { gDpi = (std::isfinite(dpi) && dpi > 0) ? dpi : 96.0f; }

// ---- SystemInfo ----

std::string SystemInfo::deviceUniqueIdentifier() {
    std::string id, warning, error;
    {
        // Held across the file read and write as well, so two threads asking at once get the same
        // identifier instead of each making one.
        std::lock_guard lock(gPathMutex);
        auto found = gDeviceIds.find(gDataPath);
        if (found != gDeviceIds.end()) return found->second;
        if (gDataPath.empty()) {
            id = NewUuid();
        } else {
            std::filesystem::path file = std::filesystem::path(gDataPath) / "device_id";
            id = ReadFirstLine(file.string());
            if (!LooksLikeUuid(id)) {
                // A missing or blank file is the normal first run and stays silent; only other
                // content that fails the check earns the warning.
                if (!id.empty())
                    warning = "SystemInfo: " + file.string() + " does not hold a device identifier; making a new one";
                id = NewUuid();
                std::string why;
                if (!WriteIdFile(file, id, why))
                    error = "SystemInfo: cannot store the device identifier in " + file.string() + ": " + why +
                            "; it holds for this run only";
            }
        }
        // Cached even when storing failed, so later calls for this directory return the same
        // identifier without trying, or logging, again.
        gDeviceIds[gDataPath] = id;
    }
    // Logged outside the lock: a log listener may well ask for the data path.
    if (!warning.empty()) Debug::LogWarning(warning);
    if (!error.empty()) Debug::LogError(error);
    return id;
}

std::string SystemInfo::deviceModel() {
    std::string model = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    return model.empty() ? "PC" : model;
}

std::string SystemInfo::deviceName() {
    // Zero-filled, and one byte less is offered to gethostname, so the name ends in a zero even if
    // it was cut short.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

std::string SystemInfo::deviceType() { return "Desktop"; }

std::string SystemInfo::operatingSystem() {
    struct utsname u {};
    if (::uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

std::string SystemInfo::LanguageFromLocale(const std::string& locale) {
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "English";
    // "pt_BR.UTF-8@euro" -> language "pt", territory "BR".
    size_t end = locale.find_first_of("_.@");
    // Without a separator, end is npos and the whole text is the language, as in "fr".
    std::string lang = locale.substr(0, end);
    for (auto& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string territory;
    // For "pt_BR.UTF-8" end is 2 and the next separator is at 5, so the length is 5 - 2 - 1 = 2.
    // Without a suffix the length is huge and substr stops at the end of the text.
    if (end != std::string::npos && locale[end] == '_') territory = locale.substr(end + 1, locale.find_first_of(".@", end) - end - 1);
    // Decided before the table, because one language code has two names here, chosen by territory:
    // "zh_TW" is traditional, "zh_CN" or plain "zh" simplified.
    if (lang == "zh") return (territory == "TW" || territory == "HK" || territory == "MO") ? "ChineseTraditional" : "ChineseSimplified";
    static const std::map<std::string, std::string> names = {
        {"af", "Afrikaans"}, {"ar", "Arabic"},     {"eu", "Basque"},     {"be", "Belarusian"}, {"bg", "Bulgarian"},
        {"ca", "Catalan"},   {"cs", "Czech"},      {"da", "Danish"},     {"nl", "Dutch"},      {"en", "English"},
        {"et", "Estonian"},  {"fo", "Faroese"},    {"fi", "Finnish"},    {"fr", "French"},     {"de", "German"},
        {"el", "Greek"},     {"he", "Hebrew"},     {"hi", "Hindi"},      {"hu", "Hungarian"},  {"is", "Icelandic"},
        {"id", "Indonesian"}, {"it", "Italian"},   {"ja", "Japanese"},   {"ko", "Korean"},     {"lv", "Latvian"},
        {"lt", "Lithuanian"}, {"nb", "Norwegian"}, {"nn", "Norwegian"},  {"no", "Norwegian"},  {"pl", "Polish"},
        {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},    {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"},
        {"sk", "Slovak"},    {"sl", "Slovenian"},  {"es", "Spanish"},    {"sv", "Swedish"},    {"th", "Thai"},
        {"tr", "Turkish"},   {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
    };
    auto it = names.find(lang);
    return it == names.end() ? "Unknown" : it->second;
}

std::string SystemInfo::systemLanguage() {
    // The first variable that is set and not empty decides, even when its language turns out to be
    // "Unknown".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return LanguageFromLocale(v);
    }
    return "English";
}

// ---- Application ----

std::string Application::platform() { return "LinuxPlayer"; }
std::string Application::version() { return CADENCE_VERSION; }
namespace {
std::string& Identifier() {
    static std::string id = "com.kestrune.cadencerun";  // the shipped build settings' android_bundle_id
    return id;
}
}  // namespace
std::string Application::identifier() { return Identifier(); }
void Application::SetIdentifier(const std::string& id) {
    if (!id.empty()) Identifier() = id;
}
std::string Application::productName() { return "Cadence Run"; }

bool Application::isPlaying() { return gPlaying; }
void Application::SetPlaying(bool playing) { gPlaying = playing; }

// Returns a copy made under the lock, so the caller's text is unaffected by a later SetDataPath.
std::string Application::dataPath() {
    std::lock_guard lock(gPathMutex);
    return gDataPath;
}
std::string Application::persistentDataPath() { return dataPath(); }
// Identifiers already cached for an earlier directory stay; the next request looks under the new
// one.
void Application::SetDataPath(const std::string& dir) {
    std::lock_guard lock(gPathMutex);
    gDataPath = dir;
}

// Only raises a flag, which stays up until ClearQuitRequest.
void Application::Quit() { gQuit = true; }
bool Application::quitRequested() { return gQuit; }
void Application::ClearQuitRequest() { gQuit = false; }

}  // namespace engine
