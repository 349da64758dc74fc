#pragma once
// A decoded song: float samples, channels interleaved. Clips are shared and never change once made, so
// the audio thread can read one while the game holds it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
public:
    AudioClip(std::string name, int channels, int frequency, std::vector<float> samples);

    // Decodes MP3 bytes held in memory. Anything that is not an MP3 song (no MPEG audio frame, nothing
    // decodable) gives null and says why in `error`; a clip is never empty.
    static std::shared_ptr<AudioClip> DecodeMp3(const std::vector<uint8_t>& bytes, std::string& error,
                                                const std::string& name = "");

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Sample frames (one sample per channel each).
    int64_t samplesPerChannel() const { return frames_; }
    double length() const { return frequency_ > 0 ? double(frames_) / frequency_ : 0.0; }
    const std::vector<float>& samples() const { return samples_; }

private:
    std::string name_;
    int channels_;
    int frequency_;
    int64_t frames_;
    std::vector<float> samples_;
};

}  // namespace engine
