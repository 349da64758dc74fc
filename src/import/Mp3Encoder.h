#pragma once
// Encodes a song that does not come as an MP3 into one (the game plays MP3 songs), as it is decoded, so
// the whole song never sits in memory.
#include <cstdio>
#include <string>

namespace songimport {

class Mp3Encoder {
public:
    Mp3Encoder() = default;
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // Mono stays mono; everything else becomes stereo from its first two channels.
    bool Open(const std::string& path, int sampleRate, int channels, std::string& error);
    // Interleaved samples in -1..1, `channels` (as given to Open) per frame.
    bool Write(const float* interleaved, size_t frames, std::string& error);
    bool Finish(std::string& error);

private:
    bool Put(int bytes, std::string& error);
    void* lame_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string path_;
    int inChannels_ = 0, outChannels_ = 0;
    unsigned char* buffer_ = nullptr;
    size_t bufferSize_ = 0;
    float* left_ = nullptr;
    float* right_ = nullptr;
    size_t planeSize_ = 0;
};

}  // namespace songimport
