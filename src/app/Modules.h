#pragma once
// The parts of the game that need large libraries live in modules loaded the first time they are
// wanted: the window (cadencerun-desktop.so) and the song import (cadencerun-import.so). A command that
// needs neither maps none of their libraries, and a machine without them still plays headless.
//
// A module exports one function that returns its table of functions; the table starts with the
// version of the interface it was built for, which must be the binary's own.
#include "app/Frontend.h"
#include "import/ImportModule.h"

#include <string>

namespace cadence {

// The folder of the running binary (empty when the system does not say).
std::string BinaryFolder();

// An installed game keeps its modules in this folder of the installation prefix (the binary being in
// one folder of it, bin/ or games/), its shipped content in kInstalledDataFolder.
inline constexpr const char* kInstalledModuleFolder = "lib/cadencerun";
inline constexpr const char* kInstalledDataFolder = "share/cadencerun";

// Where a module is looked for: the environment variable when set, else `file` next to the binary
// (a build folder), else in kInstalledModuleFolder of the prefix the binary is installed in.
std::string ModulePath(const char* file, const char* variable);

// The window module, or nullptr with `error` naming the file and what went wrong (the loader's own
// message, a missing entry, another version). Loaded once and kept for the life of the process; later
// calls answer the same.
const FrontendModule* LoadFrontendModule(std::string& error);
// The song import module, the same way; or the import the program links itself, once handed over.
const songimport::ImportModule* LoadImportModule(std::string& error);
// A program that links the import (the test programs) uses it instead of loading the module.
void UseLinkedImport(const songimport::ImportModule* module);

}  // namespace cadence
