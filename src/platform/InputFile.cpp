#include "platform/InputFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {

std::string SizeText(size_t bytes) {
    if (bytes >= limits::kMB && bytes % limits::kMB == 0) return std::to_string(bytes / limits::kMB) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

namespace {

template <class Buffer>
bool ReadInto(const std::string& path, size_t limit, const std::string& what, Buffer& out, std::string& error) {
    out.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    char chunk[64 * 1024];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        if (n == 0) break;
        if (out.size() + n > limit) {
            out.clear();
            out.shrink_to_fit();
            error = path + ": larger than " + SizeText(limit) + ", the most " + what + " may be";
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    if (std::ferror(f.get())) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool ReadFileLimited(const std::string& path, size_t limit, const std::string& what, std::string& out,
                     std::string& error) {
    return ReadInto(path, limit, what, out, error);
}

bool ReadFileLimited(const std::string& path, size_t limit, const std::string& what, std::vector<uint8_t>& out,
                     std::string& error) {
    return ReadInto(path, limit, what, out, error);
}

}  // namespace engine
