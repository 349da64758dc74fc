// libFuzzer target: the build settings file ("BuildGame/BuildSetting.json"), read by the start-up
// manager exactly as the game reads it: any text is taken or refused with a logged reason, never a crash
// or an exception out of the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/World.h"
#include "services/GameInitialManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GameInitialManager* manager = [] {
        engine::Debug::SetStderrEnabled(false);
        engine::GameObject* go = engine::World::Get().CreateObject("Services");
        return go->AddComponent<GameInitialManager>();
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)manager->ReadSettings(text, "fuzz/BuildSetting.json");
    } catch (...) {
        std::abort();  // the reader owns its errors
    }
    return 0;
}
