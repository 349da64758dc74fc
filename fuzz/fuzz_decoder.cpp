// libFuzzer target: any bytes as a song file given to `cadencerun import`, read by the import's decoder
// (every format libsndfile knows). Opening never crashes; a refusal says why; an opened song announces
// channels and a rate, and reading it hands back whole frames, never more than asked, until it ends or
// says it breaks off.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/SongDecoder.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder reads a path, as the import does: the bytes live in a memory file.
    const int fd = ::memfd_create("song", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    {
        songimport::SongDecoder decoder;
        std::string error;
        if (!decoder.Open(path, error)) {
            if (error.empty()) std::abort();
        } else {
            const auto& info = decoder.info();
            if (info.channels <= 0 || info.sampleRate <= 0 || info.format.empty()) std::abort();
            std::vector<float> block;
            // Enough for any real clip the fuzzer makes; a header that promises hours is not read out.
            for (int64_t total = 0; total < 4'000'000;) {
                const int64_t got = decoder.Read(block, 4096, error);
                if (got < 0) {
                    if (error.empty()) std::abort();
                    break;
                }
                if (got == 0) break;
                if (got > 4096 || block.size() != size_t(got) * size_t(info.channels)) std::abort();
                total += got;
            }
        }
    }
    ::close(fd);
    return 0;
}
