// The window module's one exported function: what the binary finds with dlsym once it has loaded the
// module for a window.
#include "app/desktop/DesktopFrontend.h"

namespace {

cadence::WindowFrontend* CreateWindow(const cadence::WindowOptions& options) {
    return new cadence::DesktopFrontend(options);
}

const cadence::FrontendModule kModule{cadence::kFrontendModuleVersion, &cadence::DisplayAvailable, &CreateWindow};

}  // namespace

extern "C" __attribute__((visibility("default"))) const cadence::FrontendModule* cadence_frontend_module() {
    return &kModule;
}
