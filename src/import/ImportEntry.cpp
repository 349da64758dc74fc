// The song import module's one exported function: what the binary finds with dlsym once it has loaded
// the module for an import.
#include "import/ImportModule.h"

extern "C" __attribute__((visibility("default"))) const songimport::ImportModule* cadence_import_module() {
    return &songimport::LinkedModule();
}
