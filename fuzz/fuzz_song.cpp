// libFuzzer target: any bytes as a downloaded song. Making the clip must never crash, and the clip's length
// comes from the frames really decoded: it can never exceed what the bytes can hold (a header's frame count
// is not believed), and a clip that is made is never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    const auto clip = engine::AudioClip::DecodeMp3(bytes, error, "fuzz");
    if (!clip) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (clip->samplesPerChannel() <= 0 || clip->channels() < 1 || clip->channels() > 2 || clip->frequency() <= 0)
        std::abort();
    // No MPEG frame holds more than about 24 samples a byte: a longer clip would be a believed header.
    if (clip->samplesPerChannel() > int64_t(size) * 64 + 4 * 1152) std::abort();
    return 0;
}
