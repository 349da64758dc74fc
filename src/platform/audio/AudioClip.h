#pragma once
// A song to play: its channels, frequency and exact length, and the way to its samples. An MP3 song stays
// compressed (a few MB instead of tens of MB of samples); whoever plays it decodes it as it goes with a
// Reader, so a run that never makes a sound never decodes one. Clips are shared and never change once
// made, so the audio threads can read one while the game holds it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Mp3Decoder;

class AudioClip {
public:
    // A clip of samples already in memory (channels interleaved).
    AudioClip(std::string name, int channels, int frequency, std::vector<float> samples);
    ~AudioClip();

    // An MP3 song held in memory. Its length comes from a scan of its frames (never from what a header
    // claims), and its first frames are decoded at once, so a download that is no playable song is
    // found when it arrives. Anything else gives null and says why in `error`; a clip is never empty.
    static std::shared_ptr<AudioClip> FromMp3(const std::vector<uint8_t>& bytes, std::string& error,
                                              const std::string& name = "");
    // The same, keeping the caller's bytes rather than a copy of them (a download keeps one song, not two).
    static std::shared_ptr<AudioClip> FromMp3(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string& error,
                                              const std::string& name = "");

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Sample frames (one sample per channel each).
    int64_t samplesPerChannel() const { return frames_; }
    double length() const { return frequency_ > 0 ? double(frames_) / frequency_ : 0.0; }
    bool compressed() const { return mp3_ != nullptr; }
    // What the clip keeps in memory, in bytes.
    size_t storageBytes() const { return (mp3_ ? mp3_->size() : 0) + samples_.size() * sizeof(float); }

    // Reads a clip's samples from any frame on. One reader serves one thread at a time; a clip can have
    // any number. An MP3 reader decodes from the frame nearest a seek.
    class Reader {
    public:
        explicit Reader(std::shared_ptr<const AudioClip> clip);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        const AudioClip& clip() const { return *clip_; }
        // Moves to `frame` (clamped to the clip). False when the decoder cannot get there.
        bool Seek(int64_t frame);
        // Writes up to `frames` frames (channels interleaved) and returns how many; 0 at the end of the
        // clip or of what can be decoded (a damaged tail).
        size_t Read(float* out, size_t frames);
        int64_t position() const { return position_; }

    private:
        std::shared_ptr<const AudioClip> clip_;
        std::unique_ptr<Mp3Decoder> decoder_;
        int64_t position_ = 0;
        bool ended_ = false;
    };

private:
    AudioClip() = default;
    std::string name_;
    int channels_ = 0;
    int frequency_ = 0;
    int64_t frames_ = 0;
    std::vector<float> samples_;  // a clip made from samples
    std::shared_ptr<const std::vector<uint8_t>> mp3_;  // a compressed song (never empty)
};

}  // namespace engine
