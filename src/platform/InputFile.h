#pragma once
// Reading files that come from outside the game (a chart, a recorded input, a settings or scenario file
// given on the command line). Each kind has a size limit that fits it, far above any real file and far
// below what would exhaust memory, so a wrong path (/dev/zero, a film) is a clear error, not a process
// the kernel kills.
#include <cstddef>
#include <string>
#include <vector>

namespace engine {

namespace limits {
constexpr size_t kMB = size_t(1) << 20;
constexpr size_t kChart = 16 * kMB;         // a Standard MIDI File chart: tens of KB, a few MB at most
constexpr size_t kSong = 64 * kMB;          // an MP3 song: a few MB, tens at most
constexpr size_t kInputScript = 64 * kMB;   // a recorded input: a line per change, a few MB for an hour
constexpr size_t kSettings = 256 * 1024;    // a settings file: a few KB
constexpr size_t kScenario = 1 * kMB;       // an SDK scenario file: a few KB
}  // namespace limits

// "16 MB", "256 KB", "512 bytes".
std::string SizeText(size_t bytes);

// What a file must be to be read. A file named on the command line may be anything readable (a pipe,
// /dev/stdin); a file the game finds on its own (the song library) must be a regular file, since a FIFO
// there would block every command and a device would never end.
enum class FileKind { Any, Regular };

// Reads all of `path` into `out`, never holding more than `limit` + one read's worth. False with
// `error` ("PATH: cannot open: ...", "PATH: larger than 16 MB, the most a chart may be", "PATH: is a
// FIFO, not a regular file") otherwise. `what` names the kind for the message ("a chart").
bool ReadFileLimited(const std::string& path, size_t limit, const std::string& what, std::string& out,
                     std::string& error, FileKind kind = FileKind::Any);
bool ReadFileLimited(const std::string& path, size_t limit, const std::string& what, std::vector<uint8_t>& out,
                     std::string& error, FileKind kind = FileKind::Any);

// True when `path` is a regular file (symbolic links followed) of at most `limit` bytes, checked without
// opening it (opening a FIFO blocks). False with `error` as ReadFileLimited words it.
bool CheckRegularFile(const std::string& path, size_t limit, const std::string& what, std::string& error);

// "a FIFO", "a directory", "a character device"...: what a file that is not a regular one is.
std::string FileTypeText(unsigned mode);

}  // namespace engine
