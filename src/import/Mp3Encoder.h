#pragma once
// Encodes a song that does not come as an MP3 into one (the game plays MP3 songs), as it is decoded, so
// the whole song never sits in memory.
//
// LAME encodes on one core about 1.5 times as long as the rest of an import together, so the song is cut
// into stretches of a few seconds that several threads encode at once. The stretches join without a seam:
// each starts on the MP3 frame grid of the whole song, its encoder hears a few frames of the song before
// (and after) the frames it keeps, and the bit reservoir is off, so every frame kept decodes exactly as it
// would in one pass. The Info frame at the file's start is rebuilt for the whole song from the frames written.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace songimport {

class Mp3Encoder {
public:
    // Frames of MP3 each thread encodes at a time (about 6.7 s at 44.1 kHz), and the frames its encoder
    // hears before and after them.
    static constexpr int64_t kStretchFrames = 256, kLeadFrames = 3, kTailFrames = 2;

    // `threads` encoding threads; 0: one fewer than the cores the process may use, at least 1, at most 3.
    explicit Mp3Encoder(int threads = 0);
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // Mono stays mono; everything else becomes stereo from its first two channels.
    bool Open(const std::string& path, int sampleRate, int channels, std::string& error);
    // Interleaved samples in -1..1, `channels` (as given to Open) per frame. From one thread at a time.
    bool Write(const float* interleaved, size_t frames, std::string& error);
    bool Finish(std::string& error);

    // True when the song is encoded in stretches (false when LAME resamples it, and then it is encoded
    // in one pass on the calling thread).
    bool inStretches() const { return stretches_; }

    struct Stretch;

private:
    bool WriteOnePass(const float* in, size_t frames, std::string& error);
    bool FinishOnePass(std::string& error);
    void OpenStretch();
    void Submit(std::unique_ptr<Stretch> s);
    bool WriteDone(size_t keepAtMost, std::string& error);
    bool Put(const void* bytes, size_t n, std::string& error);
    // Closes the written file; a failed close (the last bytes not stored) is a failed write.
    bool Close(std::string& error);
    void Work();
    void Stop();

    std::FILE* file_ = nullptr;
    std::string path_;
    int sampleRate_ = 0, inChannels_ = 0, outChannels_ = 0, bitrate_ = 0;
    int frameSamples_ = 1152, delay_ = 576;
    bool stretches_ = false;
    int threads_ = 0;

    // One pass (a resampled song).
    void* lame_ = nullptr;
    std::vector<unsigned char> buffer_;
    std::vector<float> left_, right_;

    // Stretches. open_ are being filled (at most two overlap), queue_ are handed to the threads and
    // written to the file in order once encoded.
    int64_t received_ = 0;     // samples per channel so far
    int64_t nextStretch_ = 0;  // index of the next stretch to open
    std::deque<std::unique_ptr<Stretch>> open_, queue_;
    std::deque<Stretch*> todo_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    // What was written, for the Info frame.
    std::vector<unsigned char> infoFrame_;  // LAME's own for the first stretch
    std::vector<uint16_t> frameKbps_;       // every audio frame's bit rate, in order
    uint64_t audioBytes_ = 0;
    uint16_t audioCrc_ = 0;
};

// The Info frame (Xing header with LAME's extension) `lameInfo` rewritten for a stream of audio frames of
// the bit rates given, `audioBytes` long with the CRC `audioCrc`, that holds `samples` samples per channel
// after an encoder delay of `delay`, in frames of `frameSamples`. False when `lameInfo` is no such frame.
bool RewriteInfoFrame(std::vector<unsigned char>& lameInfo, const std::vector<uint16_t>& frameKbps, uint64_t audioBytes,
                      uint16_t audioCrc, int64_t samples, int delay, int frameSamples);
// The CRC-16 the Info frame keeps of itself and of the audio (polynomial 0x8005, reflected, start 0).
uint16_t Crc16(const unsigned char* bytes, size_t n, uint16_t crc = 0);

}  // namespace songimport
