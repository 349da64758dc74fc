#include "app/Modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace cadence {

std::string BinaryFolder() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    exe[n] = '\0';
    return std::filesystem::path(exe).parent_path().string();
}

std::string ModulePath(const char* file, const char* variable) {
    if (const char* p = std::getenv(variable); p && *p) return p;
    const std::string folder = BinaryFolder();
    if (folder.empty()) return file;  // the loader's own search, as a last resort
    namespace fs = std::filesystem;
    // A build folder holds the modules next to the binary; an installed game holds them in
    // lib/cadencerun/ beside the binary's own folder (bin/, or games/ in the package).
    const fs::path beside = fs::path(folder) / file;
    std::error_code ec;
    if (fs::exists(beside, ec)) return beside.string();
    const fs::path installed = fs::path(folder).parent_path() / kInstalledModuleFolder / file;
    if (fs::exists(installed, ec)) return installed.string();
    return beside.string();  // missing: the message names where a build puts it
}

namespace {

// Loads the module at `path` and returns its table (whose first member is its version), or nullptr
// with the reason. `what` names the module in messages.
const void* Open(const std::string& what, const std::string& path, const char* entry, int version, std::string& error) {
    const std::string named = what + " " + path;
    // Never unloaded: the libraries it brings (SDL, the GL driver, the codecs) register exit handlers
    // and keep threads that must find their code still there at exit.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        error = "cannot load " + named + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    using Entry = const void* (*)();
    dlerror();
    auto fn = reinterpret_cast<Entry>(dlsym(handle, entry));
    if (!fn) {
        const char* why = dlerror();
        error = named + " has no " + entry + ": " + (why ? why : "not found");
        return nullptr;
    }
    const void* table = fn();
    const int found = table ? *static_cast<const int*>(table) : -1;
    if (found != version) {
        error = named + " is version " + std::to_string(found) + "; this cadencerun needs version " +
                std::to_string(version) + " (the module and the binary must come from one build)";
        return nullptr;
    }
    return table;
}

template <class Table>
const Table* LoadOnce(const char* what, const char* file, const char* variable, const char* entry, int version,
                      std::string& error) {
    static std::once_flag once;
    static const Table* table = nullptr;
    static std::string failure;
    std::call_once(once, [&] {
        table = static_cast<const Table*>(Open(what, ModulePath(file, variable), entry, version, failure));
    });
    if (!table) error = failure;
    return table;
}

}  // namespace

const FrontendModule* LoadFrontendModule(std::string& error) {
    return LoadOnce<FrontendModule>("the window module", kFrontendModuleFile, kFrontendModuleVariable,
                                    kFrontendModuleEntry, kFrontendModuleVersion, error);
}

namespace {
std::atomic<const songimport::ImportModule*> g_linkedImport{nullptr};
}  // namespace

void UseLinkedImport(const songimport::ImportModule* module) { g_linkedImport = module; }

const songimport::ImportModule* LoadImportModule(std::string& error) {
    if (const auto* linked = g_linkedImport.load()) return linked;
    return LoadOnce<songimport::ImportModule>("the song import module", songimport::kImportModuleFile,
                                              songimport::kImportModuleVariable, songimport::kImportModuleEntry,
                                              songimport::kImportModuleVersion, error);
}

}  // namespace cadence
