#include "platform/audio/AudioClip.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace engine {
namespace {

struct HandleCloser {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> samples)
    : name_(std::move(name)),
      channels_(channels),
      frequency_(frequency),
      frames_(channels > 0 ? int64_t(samples.size()) / channels : 0),
      samples_(std::move(samples)) {}

std::shared_ptr<AudioClip> AudioClip::DecodeMp3(const std::vector<uint8_t>& bytes, std::string& error,
                                                const std::string& name) {
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { mpg123_init(); });
    error.clear();
    if (bytes.empty()) {
        error = "no audio data (0 bytes)";
        return nullptr;
    }

    int rc = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> mh(mpg123_new(nullptr, &rc));
    if (!mh) {
        error = std::string("audio decoder could not start: ") + mpg123_plain_strerror(rc);
        return nullptr;
    }
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Float output at whatever rate and channel count the song has; the output device converts.
    mpg123_format_none(mh.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    // Feed mode: the whole download is handed over at once and decoded straight into the clip's buffer.
    if (mpg123_open_feed(mh.get()) != MPG123_OK ||
        mpg123_feed(mh.get(), bytes.data(), bytes.size()) != MPG123_OK) {
        error = std::string("audio decoder could not take the data: ") + mpg123_strerror(mh.get());
        return nullptr;
    }

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    size_t done = 0;
    rc = mpg123_getformat(mh.get(), &rate, &channels, &encoding);  // parses up to the first frame
    if (rc != MPG123_OK) {
        error = "not an MP3 song: no MPEG audio frame found in " + std::to_string(bytes.size()) + " bytes";
        if (rc == MPG123_ERR) error += std::string(" (") + mpg123_strerror(mh.get()) + ")";
        return nullptr;
    }
    if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2) {
        error = "MP3 decoder gave an unexpected sample format";
        return nullptr;
    }

    // Size the buffer once from the first frame's bit rate, the one thing a playable stream cannot lie
    // about. The length header is believed only when it agrees with that within a factor of two: a header
    // is just bytes (one claiming 0xFFFFFFFF frames once asked for 4.9e12 samples). Beyond the first guess
    // the buffer grows with what is really decoded, so memory follows what the bytes hold.
    size_t estimate = 0;
    mpg123_frameinfo info{};
    if (mpg123_info(mh.get(), &info) == MPG123_OK && info.bitrate > 0)
        estimate = size_t(double(bytes.size()) * 8.0 / (info.bitrate * 1000.0) * double(rate) * 1.05);
    const off_t frames = mpg123_length(mh.get());
    if (frames > 0 && (estimate == 0 ? size_t(frames) <= bytes.size() * 4
                                     : size_t(frames) <= 2 * estimate && 2 * size_t(frames) >= estimate))
        estimate = size_t(frames);
    // No sensible first guess holds more than four frames a byte (a 96 kbit/s stream at 48 kHz).
    estimate = std::min(estimate, bytes.size() * 4);
    std::vector<float> samples((estimate + 4 * 1152) * size_t(channels));
    size_t used = 0;
    for (;;) {
        if (samples.size() - used < 8 * 1152 * 2) samples.resize(samples.size() + samples.size() / 4 + (1 << 20));
        done = 0;
        rc = mpg123_read(mh.get(), reinterpret_cast<unsigned char*>(samples.data() + used),
                         (samples.size() - used) * sizeof(float), &done);
        used += done / sizeof(float);
        if (rc == MPG123_OK) continue;
        if (rc == MPG123_DONE || rc == MPG123_NEED_MORE) break;  // all of the data is decoded
        if (rc == MPG123_NEW_FORMAT) {
            long r2 = 0;
            int c2 = 0;
            int e2 = 0;
            mpg123_getformat(mh.get(), &r2, &c2, &e2);
            if (r2 != rate || c2 != channels) break;  // a mid-song format change: keep what came before it
            continue;
        }
        if (used == 0) {
            error = std::string("MP3 could not be decoded: ") + mpg123_strerror(mh.get());
            return nullptr;
        }
        break;  // a damaged tail: keep the song up to there
    }
    used -= used % size_t(channels);
    if (used == 0) {
        error = "not an MP3 song: no audio could be decoded from " + std::to_string(bytes.size()) + " bytes";
        return nullptr;
    }
    samples.resize(used);
    if (samples.capacity() > used + used / 8) samples.shrink_to_fit();  // only when the guess was far off
    return std::make_shared<AudioClip>(name, channels, int(rate), std::move(samples));
}

}  // namespace engine
