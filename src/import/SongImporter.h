#pragma once
// `cadencerun import`: a song on the player's disk becomes a level of their library. Everything is
// written to a hidden folder beside the library's levels and moved into place only at the end, so an
// import that fails (or is cut short) leaves the library as it was.
#include "import/ChartMaker.h"
#include "import/LevelMaker.h"

#include <functional>
#include <set>
#include <string>

namespace songimport {

struct ImportRequest {
    std::string file;
    std::string name;   // empty: made from the file's name
    std::string title;  // empty: the file's name
    bool replace = false;
    std::set<std::string> takenNames;  // the shipped levels' names, which a library level cannot have
    // Asked between blocks of the work: true when the import is to stop (a signal came), and it then
    // ends at once, leaving the library as it was.
    std::function<bool()> stopRequested;
};

// Why an import failed, for the exit status.
enum class ImportFault {
    None,
    Name,        // the level name cannot be used: invalid, a shipped level's, or in the library already
    Unreadable,  // the file cannot be opened or read
    NotASong,    // no audio we can read, too short, silent, no beat
    Unwritable,  // the library cannot be written
    Stopped,     // stopRequested said so
};

struct ImportResult {
    ImportFault fault = ImportFault::None;
    std::string name, title, folder, format;
    double seconds = 0;
    double bpm = 0;
    size_t beats = 0;
    std::array<size_t, kTabCount> notes{};
    double easySpacing = 0;
    bool songCopied = false;  // the song was an MP3 and is kept as it was
};

// fraction 0..1 of the work done, and what is being done.
using ImportProgress = std::function<void(double fraction, const char* stage)>;

// Songs shorter than this make no level: there would be no course to speak of.
constexpr double kShortestSongSeconds = 20;

bool ImportSong(const ImportRequest& request, const ObstacleDuration& durationOf, const ImportProgress& progress,
                ImportResult& result, std::string& error);

// The level name made from a file name: its letters and digits, words joined ("my song.ogg" -> "MySong").
std::string NameFromFile(const std::string& file);

}  // namespace songimport
