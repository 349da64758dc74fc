// A window module built for another version of the binary's interface: the binary must refuse it.
#include "app/Frontend.h"

namespace {
bool NoDisplay(std::string& reason) {
    reason = "a module of another version";
    return false;
}
cadence::WindowFrontend* NoWindow(const cadence::WindowOptions&) { return nullptr; }
const cadence::FrontendModule kModule{cadence::kFrontendModuleVersion + 1, &NoDisplay, &NoWindow};
}  // namespace

extern "C" __attribute__((visibility("default"))) const cadence::FrontendModule* cadence_frontend_module() { return &kModule; }
