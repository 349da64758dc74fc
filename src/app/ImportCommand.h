#pragma once
// `cadencerun import FILE [--name N] [--title T] [--replace]`, `import --list`, `import --remove NAME`.
#include <string>

namespace cadence {

struct ImportOptions {
    std::string file;
    std::string name;
    std::string title;
    bool replace = false;
    bool list = false;
    std::string remove;
};

// Runs after the environment is set up. Returns the process exit status.
int RunImportSubcommand(const ImportOptions& opts);

}  // namespace cadence
