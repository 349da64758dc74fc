#include "app/Version.h"

#include "platform/Screen.h"

namespace cadence {
namespace {
std::string g_commit;
}  // namespace

void SetBuildCommit(std::string commit) { g_commit = std::move(commit); }
const std::string& BuildCommit() { return g_commit; }

std::string VersionText() {
    std::string text = engine::Application::version();
    if (!g_commit.empty()) text += " (commit " + g_commit + ")";
    return text;
}

}  // namespace cadence
