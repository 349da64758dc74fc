// libFuzzer target: the stored progress text. Any text is either read (and then writes back to a text
// that reads to the same progress) or refused with a reason; it never crashes the reader, and a refused
// text leaves the caller's progress as it was.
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
    UserData d;
    d.myCurrency = 77;
    std::string error;
    if (!ConfigManager::GetUserDataFromString(text, d, error)) {
        if (error.empty() || d.myCurrency != 77 || !d.dicSceneData.empty()) std::abort();
        return 0;
    }
    const std::string again = ConfigManager::GetStrUserData(d);
    UserData back;
    if (!ConfigManager::GetUserDataFromString(again, back, error)) std::abort();
    if (ConfigManager::GetStrUserData(back) != again) std::abort();
    // Balance changes on whatever was read keep it in range.
    for (int delta : {1, -1, ConfigManager::maxCurrency, -ConfigManager::maxCurrency}) {
        const int before = back.myCurrency;
        if (back.AddCurrency(delta) && before >= 0 && (back.myCurrency < 0 || back.myCurrency > ConfigManager::maxCurrency))
            std::abort();
    }
    return 0;
}
