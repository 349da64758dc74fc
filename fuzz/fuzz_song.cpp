// libFuzzer target: any bytes as a downloaded song. Making the clip must never crash or ask for more
// memory than the bytes can hold (a header's frame count is not believed), and a clip that is made
// must decode to its stated length or stop short, never beyond it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    const auto clip = engine::AudioClip::FromMp3(bytes, error, "fuzz");
    if (!clip) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (clip->samplesPerChannel() <= 0 || clip->channels() < 1 || clip->channels() > 2 || clip->frequency() <= 0)
        std::abort();
    // No MPEG frame holds more than about 24 samples a byte: a length far beyond that is a believed header.
    if (clip->samplesPerChannel() > int64_t(size) * 64 + 4 * 1152) std::abort();
    engine::AudioClip::Reader reader(clip);
    std::vector<float> buffer(4096 * size_t(clip->channels()));
    int64_t total = 0;
    while (size_t n = reader.Read(buffer.data(), 4096)) total += int64_t(n);
    if (total > clip->samplesPerChannel()) std::abort();
    // A seek into the middle and a read from there, as a revive does.
    if (reader.Seek(clip->samplesPerChannel() / 2)) reader.Read(buffer.data(), 4096);
    return 0;
}
