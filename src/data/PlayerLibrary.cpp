/*
 * Finds the player's level folders on disk, checks them, and adds them to the shipped catalogue as
 * unlocked levels. List does the reading for both ways of joining, and Join gives each level its
 * id and records its name. That record of joined names decides whether the path lookups answer, so
 * a level has to join before its chart, song or scene can be found. SetDataDir comes before all of
 * this, since an empty root means there is no library.
 */
#include "data/PlayerLibrary.h"

#include "platform/Json.h"
#include "platform/Log.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace PlayerLibrary {

namespace {
std::string g_root;
std::set<std::string> g_joined;

// Binary mode keeps the bytes as they are on disk. When the file cannot be opened, `out` is left
// untouched.
bool ReadText(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

}  // namespace

// An empty data directory gives an empty root, not a relative "library" folder under the working
// directory.
void SetDataDir(const std::string& dataDir) { g_root = dataDir.empty() ? std::string() : (fs::path(dataDir) / "library").string(); }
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
    // A library that does not exist yet is an ordinary empty list, with no problem reported.
    if (g_root.empty() || !fs::is_directory(g_root, ec)) return levels;
    for (const auto& e : fs::directory_iterator(g_root, ec)) {
        const std::string name = e.path().filename().string();
        std::string why;
        // Entries that cannot be levels are skipped without a message, including the ".removed-"
        // folders that Remove leaves if it is interrupted.
        if (!e.is_directory() || name.empty() || name[0] == '.' || !IsValidName(name, why)) continue;
        const fs::path entry = e.path() / "level.json";
        std::string text;
        engine::ReadContext ctx(entry.string());
        Level level;
        level.name = name;
        level.folder = e.path().string();
        if (!ReadText(entry, text)) {
            ctx.Error("cannot be read");
        } else {
            engine::Json j = engine::Json::parse(text, nullptr, false);
            if (j.is_discarded() || !j.is_object()) ctx.Error("expected a catalogue entry (an object)");
            else engine::ReadFields(j, level.cfg, ctx);
        }
        // Checked even when level.json has already failed, so one pass reports everything wrong
        // with the folder.
        for (const char* file : {"scene.json", "chart.bin", "song.mp3"})
            if (!fs::is_regular_file(e.path() / file, ec)) ctx.Error(std::string(file) + " is missing from the level's folder");
        if (!ctx.ok()) {
            if (problems)
                for (const auto& p : ctx.errors()) problems->push_back(p);
            continue;
        }
        // The folder name wins over whatever level.json says, because the catalogue key and the
        // file paths are both built from it.
        level.cfg.sceneName = name;
        levels.push_back(std::move(level));
    }
    // Equal titles fall back to the name, which is unique here, so the order does not depend on
    // how the directory is walked.
    std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) {
        return a.cfg.title != b.cfg.title ? a.cfg.title < b.cfg.title : a.name < b.name;
    });
    return levels;
}

namespace {
// Moves the level's record into the catalogue, so on success the caller must not use `level.cfg`
// again.
bool Join(engine::OrderedMap<SceneCfg>& catalogue, Level& level) {
    if (catalogue.Contains(level.name)) {
        engine::Debug::LogWarning("your song library: \"" + level.name +
                                  "\" has the name of a shipped level; it is left out (import it again under another name)");
        return false;
    }
    // Ids follow the highest one present, not the count: a catalogue with ids 1, 2 and 7 gives 8,
    // and the next level to join gets 9. An empty catalogue gives 1.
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

void AppendToCatalogue(engine::OrderedMap<SceneCfg>& catalogue) {
    // The joined names describe one catalogue, so they start afresh when a catalogue is filled.
    g_joined.clear();
    std::vector<std::string> problems;
    std::vector<Level> levels = List(&problems);
    for (const auto& p : problems) engine::Debug::LogError("your song library: " + p + "; the level is left out");
    for (Level& level : levels) Join(catalogue, level);
}

bool AddToCatalogue(engine::OrderedMap<SceneCfg>& catalogue, const std::string& name) {
    std::vector<std::string> problems;
    // Rereads the whole library to find one level. Problems are logged only when the name is not
    // found, and then for every unreadable folder, not just this one.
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
    // The name becomes part of a path that is deleted recursively, so it must be a plain folder
    // name first; ".." would lead out of the library.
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
    const fs::path doomed = fs::path(g_root) / (".removed-" + name);
    // A leftover from an interrupted removal of the same name would block the rename, so it is
    // cleared first. The rename then overwrites `ec`, and its outcome alone decides success.
    fs::remove_all(doomed, ec);
    fs::rename(folder, doomed, ec);
    if (ec) {
        error = folder.string() + ": cannot be removed (" + ec.message() + ")";
        return false;
    }
    // By now the level is off the list, so a failure here still counts as removed; the remains go
    // the next time this name is removed.
    fs::remove_all(doomed, ec);
    // The path lookups stop answering for this name at once, while a catalogue entry already added
    // stays where it is.
    g_joined.erase(name);
    return true;
}

void ResetForTest() { g_joined.clear(); }

}  // namespace PlayerLibrary
