#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string FileTypeText(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return "a regular file";
        case S_IFDIR: return "a directory";
        case S_IFIFO: return "a FIFO";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFSOCK: return "a socket";
        default: return "not a file";
    }
}

namespace {

std::string TooLarge(const std::string& path, size_t limit, const std::string& what) {
    return path + ": larger than " + SizeText(limit) + ", the most " + what + " may be";
}

std::string NotRegular(const std::string& path, unsigned mode) {
    return path + ": is " + FileTypeText(mode) + ", not a regular file";
}

// Opens `path` for reading; a regular-only open never blocks (a FIFO with no writer would) and refuses
// anything else before a byte is read.
FILE* OpenForReading(const std::string& path, FileKind kind, size_t limit, const std::string& what, std::string& error) {
    if (kind == FileKind::Any) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) error = path + ": cannot open: " + std::strerror(errno);
        return f;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = NotRegular(path, st.st_mode);
        ::close(fd);
        return nullptr;
    }
    if (size_t(st.st_size) > limit) {
        error = TooLarge(path, limit, what);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        error = path + ": cannot open: " + std::strerror(errno);
        ::close(fd);
    }
    return f;
}

template <class Buffer>
bool ReadInto(const std::string& path, size_t limit, const std::string& what, Buffer& out, std::string& error, FileKind kind) {
    out.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> f(OpenForReading(path, kind, limit, what, error), &std::fclose);
    if (!f) return false;
    char chunk[64 * 1024];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        if (n == 0) break;
        if (out.size() + n > limit) {
            out.clear();
            out.shrink_to_fit();
            error = TooLarge(path, limit, what);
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
                     std::string& error, FileKind kind) {
    return ReadInto(path, limit, what, out, error, kind);
}

bool ReadFileLimited(const std::string& path, size_t limit, const std::string& what, std::vector<uint8_t>& out,
                     std::string& error, FileKind kind) {
    return ReadInto(path, limit, what, out, error, kind);
}

bool CheckRegularFile(const std::string& path, size_t limit, const std::string& what, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = NotRegular(path, st.st_mode);
        return false;
    }
    if (size_t(st.st_size) > limit) {
        error = TooLarge(path, limit, what);
        return false;
    }
    return true;
}

}  // namespace engine
