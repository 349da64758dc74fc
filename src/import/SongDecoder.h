#pragma once
// Reads a song from the player's disk, whatever common format it comes in (MP3, Ogg Vorbis, FLAC, WAV and
// the other formats libsndfile knows), block by block, so a long song never sits in memory whole.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace songimport {

struct SongInfo {
    int sampleRate = 0;
    int channels = 0;
    int64_t frames = -1;   // as the file announces it; -1 when it does not say
    std::string format;    // "MP3", "Ogg Vorbis", "FLAC", "WAV", ...
    bool isMp3 = false;
};

class SongDecoder {
public:
    SongDecoder();
    ~SongDecoder();
    SongDecoder(const SongDecoder&) = delete;
    SongDecoder& operator=(const SongDecoder&) = delete;

    // Opens the file. False with a message that says whether it is no audio file at all or audio in a
    // form we cannot read; `unopened` (when given) tells a file that cannot be opened at all.
    bool Open(const std::string& path, std::string& error, bool* unopened = nullptr);
    const SongInfo& info() const { return info_; }

    // Reads up to `frames` frames of interleaved samples (info().channels per frame) into `out`; returns
    // the number of frames read, 0 at the end, -1 with `error` when the file breaks off mid-way.
    int64_t Read(std::vector<float>& out, int64_t frames, std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    SongInfo info_;
};

// The name of an audio container recognised by its first bytes that we cannot decode ("MPEG-4 audio",
// "Windows Media audio", ...), or "" when the bytes are no such container.
std::string UnreadableAudioKind(const std::vector<uint8_t>& head);

}  // namespace songimport
