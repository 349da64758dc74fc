#pragma once
// What the benchmark programs share: a scratch folder of their own, the brief mode CI runs them in, and
// the file helpers for the songs they make.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

// CI runs every benchmark program once with CADENCE_BENCH_BRIEF=1 (and a tiny --benchmark_min_time),
// so that none stops compiling or running unnoticed: a fixed iteration count drops to one. The figures
// of such a run mean nothing.
inline bool Brief() {
    static const bool brief = [] {
        const char* v = std::getenv("CADENCE_BENCH_BRIEF");
        return v && *v && std::string(v) != "0";
    }();
    return brief;
}
inline int Iterations(int wanted) { return Brief() ? 1 : wanted; }

// A folder of this process's own under the temporary directory, removed when the program ends. Several
// benchmark programs (and several checkouts) run at once on one machine, so nothing they write may sit
// at a fixed path that another run could be writing at the same moment.
struct ScratchFolder {
    fs::path path = fs::temp_directory_path() / ("cadence_bench_" + std::to_string(::getpid()));
    pid_t owner = ::getpid();
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder() {
        std::error_code ec;
        if (::getpid() == owner) fs::remove_all(path, ec);  // not from a forked child
    }
};
inline const fs::path& Scratch() {
    static const ScratchFolder folder;
    return folder.path;
}

inline std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 16-bit PCM, channels interleaved, as a WAV file.
inline bool WriteWav(const fs::path& p, const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels) {
    std::ofstream o(p, std::ios::binary);
    auto le = [&o](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) o.put(char((v >> (8 * i)) & 0xFF));
    };
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    o.write("RIFF", 4);
    le(36 + bytes, 4);
    o.write("WAVEfmt ", 8);
    le(16, 4), le(1, 2), le(channels, 2), le(rate, 4), le(rate * channels * 2, 4), le(channels * 2u, 2), le(16, 2);
    o.write("data", 4);
    le(bytes, 4);
    o.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(bytes));
    return bool(o);
}

}  // namespace bench
