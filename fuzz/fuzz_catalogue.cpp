// libFuzzer target: the level catalogue text ("Config/SceneCfg"). Any text either loads or leaves the
// catalogue empty with a reason; each loaded level then either reads whole or says why it cannot; a level
// read whole never holds a camera cue whose vectors cannot be read, and the level suggestions work on
// whatever was loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/ConfigManager.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::Debug::SetStderrEnabled(false);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ConfigManager::ResetForTest();
    const bool ok = ConfigManager::LoadConfig(text, "fuzz/SceneCfg");
    if (!ok && !ConfigManager::catalogue.dicSceneCfg.empty()) std::abort();  // a failed read offers no levels
    auto& levels = ConfigManager::catalogue.dicSceneCfg;
    for (auto& [name, listed] : levels) {
        if (listed.sceneName != name) std::abort();
        const SceneCfg* whole = levels.Find(name);
        if (!whole) {
            if (levels.Problem(name).empty()) std::abort();  // a level that cannot be read says why
            continue;
        }
        (void)whole->Obstacles();
        for (const FollowOnTimeCfg& cue : whole->lstFollowOnTime) {
            engine::Vector3 v;
            if (!ConfigManager::TryStringToVector3(cue.offsetStr, v) || !ConfigManager::TryStringToVector3(cue.angleStr, v))
                std::abort();
        }
        if (ConfigManager::progress.myUserData) ConfigManager::progress.myUserData->AddEmptySceneData(name);
    }
    for (int n : {0, 1, 3, 100})
        for (bool adsOnly : {false, true}) {
            auto picks = ConfigManager::GetSuggestedUnlockScene(n, adsOnly, 0);
            if (picks.size() > static_cast<size_t>(n)) std::abort();
            for (SceneCfg* c : picks)
                if (!c) std::abort();
        }
    (void)ConfigManager::StringToVector3(text);
    return 0;
}
