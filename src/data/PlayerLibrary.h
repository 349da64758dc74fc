#pragma once
// The player's own levels, made by `cadencerun import` from songs on their disk. They live in the data
// directory, under library/, one folder per level:
//   level.json  the catalogue entry (the same record as a shipped level's)
//   scene.json  the level scene, built from the shipped level template
//   chart.bin   the chart (a Standard MIDI File)        song.mp3  the song
//   import.json what the import found (tempo, beats, quiet passages), for checking
// They join the catalogue after the shipped levels, and their chart and song are read from the folder
// instead of the content server. Folders whose names start with "." are imports under way (or the
// leftovers of one that was killed, removed by the next listing). Every file is read as a regular file
// of a bounded size, and a link that leads out of the data directory is not followed.
#include "data/LevelCatalogue.h"
#include "data/SceneCfg.h"
#include "platform/Serialize.h"

#include <string>
#include <vector>

namespace PlayerLibrary {

struct Level {
    std::string name;
    std::string folder;
    SceneCfg cfg;
};

// Where the library is: DATA_DIR/library.
void SetDataDir(const std::string& dataDir);
std::string Root();
std::string FolderOf(const std::string& name);

// Every readable level, ordered by title. A folder that cannot be read is left out and named in
// `problems`, one line per folder with every reason. Removes the leftovers of dead imports first.
std::vector<Level> List(std::vector<std::string>* problems = nullptr);

// Why a library folder of this name was left out of the last listing; "" when it was not.
std::string Problem(const std::string& name);

// A level name is also a folder, a scene and a file name: letters, digits, "_" and "-", up to 48.
bool IsValidName(const std::string& name, std::string& why);

// Appends the library's levels to the catalogue, after the levels it holds, numbered on from its
// highest id. A level whose name the catalogue already has is left out with a warning.
void AppendToCatalogue(LevelCatalogue& catalogue);

// Appends one level of the library (just imported) the same way; false when it cannot be read or its
// name is taken.
bool AddToCatalogue(LevelCatalogue& catalogue, const std::string& name);

// True when the level came from the library into the catalogue.
bool IsPlayerLevel(const std::string& name);

// The files of a library level's chart and song (absolute paths); false when the level is not the
// player's.
bool ContentFiles(const std::string& name, std::string& chartFile, std::string& songFile);

// The scene file of a library level, "" when the level is not the player's.
std::string SceneFile(const std::string& name);

// Removes a level's folder. False with the reason when there is no such level or it cannot be removed.
bool Remove(const std::string& name, std::string& error);

// Forgets which levels joined the catalogue (tests).
void ResetForTest();

}  // namespace PlayerLibrary
