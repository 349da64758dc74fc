#pragma once
// The song import as the binary sees it. The import, with the decoders, the beat analysis and the MP3
// encoder it needs, lives in its own module (cadencerun-import.so, next to the binary) that the first
// import loads; every other command maps none of those libraries.
#include "import/SongImporter.h"

#include <string>

namespace songimport {

// The module's table, returned by its one exported function. The binary refuses a module whose
// `version` differs from its own kImportModuleVersion; raise it whenever this table, the types it
// passes or what the module reaches of the binary change shape.
struct ImportModule {
    int version;
    bool (*ImportSong)(const ImportRequest& request, const ObstacleDuration& durationOf, const ImportProgress& progress,
                       ImportResult& result, std::string& error);
    std::string (*NameFromFile)(const std::string& file);
};

inline constexpr int kImportModuleVersion = 2;
inline constexpr const char* kImportModuleFile = "cadencerun-import.so";
inline constexpr const char* kImportModuleEntry = "cadence_import_module";
// The environment variable that names the module file instead (tests, an installed layout).
inline constexpr const char* kImportModuleVariable = "CADENCERUN_IMPORT_MODULE";

// The table of the import linked into this program: what the module exports, and what a program that
// links the import itself (a test) hands the loader instead.
const ImportModule& LinkedModule();

}  // namespace songimport
