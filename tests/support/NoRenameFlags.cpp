// Preloaded into the binary (LD_PRELOAD) to stand for a file system without renameat2's flags (as some
// network and FUSE file systems are): every renameat2 fails with EINVAL, so the import's way for such
// file systems is the one taken (tests/e2e_import).
#include <cerrno>

extern "C" __attribute__((visibility("default"))) int renameat2(int, const char*, int, const char*, unsigned int) {
    errno = EINVAL;
    return -1;
}
