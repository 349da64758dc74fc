#include "data/PlayerLibrary.h"

#include "platform/InputFile.h"
#include "platform/Json.h"
#include "platform/Log.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace PlayerLibrary {

namespace {
std::string g_dataDir, g_root;
std::set<std::string> g_joined;
std::map<std::string, std::string> g_broken;
std::set<std::string> g_said;

// Far above what an import writes (an hour-long song's entry is some 50 KB) and far below what would
// cost every start of the game its memory.
constexpr size_t kEntryLimit = 1 * engine::limits::kMB;
constexpr size_t kSceneLimit = 1 * engine::limits::kMB;
constexpr size_t kFoundLimit = 4 * engine::limits::kMB;

// True when `p`, every link followed, is inside the data directory: a link in the library that leads
// elsewhere is not followed, so a library cannot be made to read (or remove) files of another place.
bool InsideDataDir(const fs::path& p) {
    std::error_code ec;
    const fs::path home = fs::weakly_canonical(g_dataDir, ec);
    if (ec) return false;
    const fs::path real = fs::canonical(p, ec);
    if (ec) return true;  // not there: said as missing by the reader
    auto h = home.begin(), r = real.begin();
    for (; h != home.end(); ++h, ++r)
        if (r == real.end() || *h != *r) return false;
    return true;
}

// Reads the JSON object in one of a level's files, through the one reader of files from outside.
bool ReadObject(const fs::path& file, size_t limit, const char* what, engine::Json& out, std::vector<std::string>& problems) {
    std::string text, error;
    if (!engine::ReadFileLimited(file.string(), limit, what, text, error, engine::FileKind::Regular)) {
        problems.push_back(error);
        return false;
    }
    out = engine::Json::parse(text, nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        problems.push_back(file.string() + ": not a JSON object");
        return false;
    }
    return true;
}

// A level's numbers as the game needs them: none negative, none out of reach of a course.
void CheckNumbers(const SceneCfg& cfg, engine::ReadContext& ctx) {
    auto need = [&ctx](const std::string& member, double v, double lo, double hi) {
        if (std::isfinite(v) && v >= lo && v <= hi) return;
        std::ostringstream o;
        o << member << ": " << v << " is out of range (" << lo << " to " << hi << ")";
        ctx.Error(o.str());
    };
    need("timerDelayStart", cfg.timerDelayStart, 0, 60);
    need("currencyReward", cfg.currencyReward, 0, 100000);
    need("unlockCost", cfg.unlockCost, 0, 1e9);
    for (size_t i = 0; i < cfg.lstFollowOnTime.size(); ++i) {
        const std::string at = "lstFollowOnTime[" + std::to_string(i) + "]";
        need(at + ".timer", cfg.lstFollowOnTime[i].timer, 0, 1e6);
        need(at + ".duration", cfg.lstFollowOnTime[i].duration, 0, 1e6);
    }
    if (cfg.lstObstacleStr.empty()) ctx.Error("lstObstacleStr: the level lays no obstacle");
}

// Reads one level's folder; its problems, all of them, when it cannot be played.
bool ReadLevel(const fs::path& folder, Level& level, std::vector<std::string>& problems) {
    level.name = folder.filename().string();
    level.folder = folder.string();
    if (!InsideDataDir(folder)) {
        problems.push_back("is a link that leads out of the data directory " + g_dataDir + "; it is not followed");
        return false;
    }
    for (const char* file : {"level.json", "scene.json", "chart.bin", "song.mp3", "import.json"})
        if (!InsideDataDir(folder / file))
            problems.push_back(std::string(file) + " is a link that leads out of the data directory; it is not followed");
    if (!problems.empty()) return false;

    engine::Json entry;
    if (ReadObject(folder / "level.json", kEntryLimit, "a library level's entry", entry, problems)) {
        engine::ReadContext ctx((folder / "level.json").string());
        engine::ReadFields(entry, level.cfg, ctx);
        if (ctx.ok()) CheckNumbers(level.cfg, ctx);
        for (const auto& e : ctx.errors()) problems.push_back(e);
    }
    engine::Json scene;
    if (ReadObject(folder / "scene.json", kSceneLimit, "a level scene", scene, problems) &&
        (!scene.contains("objects") || !scene["objects"].is_array()))
        problems.push_back((folder / "scene.json").string() + ": expected an object with a list \"objects\"");
    std::string error;
    if (!engine::CheckRegularFile((folder / "chart.bin").string(), engine::limits::kChart, "a chart", error))
        problems.push_back(error);
    if (!engine::CheckRegularFile((folder / "song.mp3").string(), engine::limits::kSong, "a song", error)) {
        problems.push_back(error);
    } else {
        // The import noted how long the song it wrote is; a song cut short since would lay the whole
        // course on a song that stops.
        std::error_code ec;
        engine::Json found;
        if (fs::exists(folder / "import.json", ec) &&
            ReadObject(folder / "import.json", kFoundLimit, "an import's findings", found, problems) &&
            found.contains("songBytes") && found["songBytes"].is_number_unsigned()) {
            const auto want = found["songBytes"].get<uint64_t>();
            const auto have = fs::file_size(folder / "song.mp3", ec);
            if (!ec && have != want)
                problems.push_back((folder / "song.mp3").string() + ": " + std::to_string(have) + " bytes, the import wrote " +
                                   std::to_string(want) + " (cut short or changed since; import the song again)");
        }
    }
    return problems.empty();
}

// The process `pid` is gone (a process of another user still counts as there).
bool ProcessGone(long pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// The work of an import or a removal that was killed (".import-NAME-PID", ".removed-NAME-PID", and the
// ".replaced-NAME-PID" that replaces of earlier versions moved aside) whose process is gone is removed,
// so nothing a cut-short command leaves stays for ever.
void SweepLeftovers() {
    std::error_code ec;
    std::vector<fs::path> dead;
    for (const auto& e : fs::directory_iterator(g_root, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".import-", 0) != 0 && name.rfind(".replaced-", 0) != 0 && name.rfind(".removed-", 0) != 0) continue;
        const size_t dash = name.rfind('-');
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + dash + 1, &end, 10);
        if (end == name.c_str() + dash + 1 || *end != '\0') continue;
        if (ProcessGone(pid)) dead.push_back(e.path());
    }
    for (const auto& p : dead) fs::remove_all(p, ec);
}

}  // namespace

void SetDataDir(const std::string& dataDir) {
    g_dataDir = dataDir;
    g_root = dataDir.empty() ? std::string() : (fs::path(dataDir) / "library").string();
}
std::string Root() { return g_root; }
std::string FolderOf(const std::string& name) { return (fs::path(g_root) / name).string(); }

bool IsValidName(const std::string& name, std::string& why) {
    if (name.empty() || name.size() > 48) {
        why = "a level name has 1 to 48 characters";
        return false;
    }
    // The characters are read as unsigned because isalnum is undefined for negative values, which
    // a plain char can give for bytes above 127.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-') {
            why = "a level name holds only letters, digits, \"_\" and \"-\"";
            return false;
        }
    if (!std::isalnum(static_cast<unsigned char>(name[0]))) {
        why = "a level name starts with a letter or a digit";
        return false;
    }
    return true;
}

std::vector<Level> List(std::vector<std::string>* problems) {
    std::vector<Level> levels;
    std::error_code ec;
    if (g_root.empty() || !fs::is_directory(g_root, ec)) return levels;
    SweepLeftovers();
    for (const auto& e : fs::directory_iterator(g_root, ec)) {
        const std::string name = e.path().filename().string();
        std::string why;
        if (!e.is_directory(ec) || name.empty() || name[0] == '.' || !IsValidName(name, why)) continue;
        Level level;
        std::vector<std::string> found;
        if (!ReadLevel(e.path(), level, found)) {
            // One line per level, naming it, with every reason.
            const std::string inside = e.path().string() + "/";
            std::string line = e.path().string() + ": ";
            for (size_t i = 0; i < found.size(); ++i)
                line += (i ? "; " : "") + (found[i].rfind(inside, 0) == 0 ? found[i].substr(inside.size()) : found[i]);
            g_broken[name] = line;
            if (problems) problems->push_back(line);
            continue;
        }
        g_broken.erase(name);
        level.cfg.sceneName = name;
        levels.push_back(std::move(level));
    }
    std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) {
        return a.cfg.title != b.cfg.title ? a.cfg.title < b.cfg.title : a.name < b.name;
    });
    return levels;
}

std::string Problem(const std::string& name) {
    auto it = g_broken.find(name);
    return it == g_broken.end() ? std::string() : it->second;
}

namespace {
bool Join(LevelCatalogue& catalogue, Level& level) {
    if (catalogue.Contains(level.name)) {
        if (g_said.insert("shipped:" + level.name).second)
            engine::Debug::LogWarning("your song library: \"" + level.name +
                                  "\" has the name of a shipped level; it is left out (import it again under another name)");
        return false;
    }
    int id = 0;
    for (const auto& [name, cfg] : catalogue) id = std::max(id, cfg.id);
    level.cfg.id = id + 1;
    // The player's own songs are theirs to play: never locked, whatever the entry says.
    level.cfg.unlockAtStart = true;
    level.cfg.myUnlockType = UnlockType::Unlocked;
    g_joined.insert(level.name);
    catalogue.Set(level.name, std::move(level.cfg));
    return true;
}
}  // namespace

void AppendToCatalogue(LevelCatalogue& catalogue) {
    g_joined.clear();
    g_broken.clear();
    std::vector<std::string> problems;
    std::vector<Level> levels = List(&problems);
    // The catalogue is read more than once in a run (the asked level is checked before the game starts):
    // each broken level is said once.
    for (const auto& p : problems)
        if (g_said.insert(p).second) engine::Debug::LogError("your song library: " + p + "; the level is left out");
    for (Level& level : levels) Join(catalogue, level);
}

bool AddToCatalogue(LevelCatalogue& catalogue, const std::string& name) {
    std::vector<std::string> problems;
    for (Level& level : List(&problems))
        if (level.name == name) return Join(catalogue, level);
    for (const auto& p : problems) engine::Debug::LogError("your song library: " + p + "; the level is left out");
    return false;
}

bool IsPlayerLevel(const std::string& name) { return g_joined.count(name) > 0; }

bool ContentFiles(const std::string& name, std::string& chartFile, std::string& songFile) {
    if (!IsPlayerLevel(name)) return false;
    // Absolute paths stay valid if the working directory changes later. Both outputs are left
    // untouched when the level has not joined.
    chartFile = fs::absolute(fs::path(FolderOf(name)) / "chart.bin").string();
    songFile = fs::absolute(fs::path(FolderOf(name)) / "song.mp3").string();
    return true;
}

std::string SceneFile(const std::string& name) {
    if (!IsPlayerLevel(name)) return {};
    return (fs::path(FolderOf(name)) / "scene.json").string();
}

bool Remove(const std::string& name, std::string& error) {
    std::string why;
    if (!IsValidName(name, why)) {
        error = "\"" + name + "\" is not a level name: " + why;
        return false;
    }
    std::error_code ec;
    const fs::path folder = FolderOf(name);
    if (g_root.empty() || !fs::is_directory(folder, ec)) {
        error = "\"" + name + "\" is not in your song library (" + g_root + ")";
        return false;
    }
    // Out of sight first, so a removal cut short never leaves half a level on the list.
    const fs::path doomed = fs::path(g_root) / (".removed-" + name + "-" + std::to_string(::getpid()));
    fs::rename(folder, doomed, ec);
    if (ec) {
        error = folder.string() + ": cannot be removed (" + ec.message() + ")";
        return false;
    }
    fs::remove_all(doomed, ec);
    g_joined.erase(name);
    return true;
}

void ResetForTest() {
    g_joined.clear();
    g_broken.clear();
    g_said.clear();
}

}  // namespace PlayerLibrary
