// libFuzzer target: the files of a level in the player's song library (its catalogue entry and its
// scene), as the game reads them at every start. The input is the entry, then a NUL and the scene (the
// shipped import's scene when there is no NUL). Whatever the bytes, the level is either listed with
// numbers a course can use or left out with exactly one line that names its folder.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/PlayerLibrary.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace {
const char* kScene = R"({"objects": [{"template": "Prefabs/Level", "name": "Level"}]})";

void Write(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

const fs::path& DataDir() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "fuzz-library-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        const fs::path level = fs::path(tmpl) / "library" / "Fuzzed";
        fs::create_directories(level);
        Write(level / "chart.bin", "MThd");
        Write(level / "song.mp3", "ID3");
        PlayerLibrary::SetDataDir(tmpl);
        engine::Debug::SetStderrEnabled(false);
        return fs::path(tmpl);
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path level = DataDir() / "library" / "Fuzzed";
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    Write(level / "level.json", input.substr(0, nul));
    Write(level / "scene.json", nul == std::string::npos ? std::string(kScene) : input.substr(nul + 1));

    std::vector<std::string> problems;
    const auto levels = PlayerLibrary::List(&problems);
    if (levels.size() + problems.size() != 1) std::abort();  // listed, or one line, never both or neither
    if (!problems.empty()) {
        if (problems[0].find(level.string()) != 0 || PlayerLibrary::Problem("Fuzzed") != problems[0]) std::abort();
        return 0;
    }
    const SceneCfg& cfg = levels[0].cfg;
    if (cfg.sceneName != "Fuzzed" || !std::isfinite(cfg.timerDelayStart) || cfg.timerDelayStart < 0 || cfg.currencyReward < 0 ||
        cfg.unlockCost < 0 || cfg.lstObstacleStr.empty())
        std::abort();
    for (const auto& cue : cfg.lstFollowOnTime)
        if (!(cue.timer >= 0) || !(cue.duration >= 0)) std::abort();
    return 0;
}
