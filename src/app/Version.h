#pragma once
// Which build this is: the project's version number (engine::Application::version(), from the build
// files) and, for a build made from a git checkout, the commit it was built from.
#include <string>

namespace cadence {

// The binary's main hands over the commit the build saw (empty when it was not built from a checkout).
void SetBuildCommit(std::string commit);
const std::string& BuildCommit();

// "1.0.0 (commit 0123456789ab)", or just the number when there is no commit.
std::string VersionText();

}  // namespace cadence
