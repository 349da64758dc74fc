#include "platform/audio/AudioClip.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace engine {
namespace {

// libmpg123 reads through these from our buffer, so it can also seek (for the length estimate).
struct MemoryStream {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

mpg123_ssize_t MemRead(void* handle, void* buffer, size_t count) {
    auto* s = static_cast<MemoryStream*>(handle);
    const size_t n = std::min(count, s->size - s->pos);
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return mpg123_ssize_t(n);
}

off_t MemSeek(void* handle, off_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) base = off_t(s->pos);
    else if (whence == SEEK_END) base = off_t(s->size);
    else if (whence != SEEK_SET) return -1;
    const off_t target = base + offset;
    if (target < 0 || target > off_t(s->size)) return -1;
    s->pos = size_t(target);
    return target;
}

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

    MemoryStream stream{bytes.data(), bytes.size(), 0};
    if (mpg123_replace_reader_handle(mh.get(), MemRead, MemSeek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh.get(), &stream) != MPG123_OK) {
        error = std::string("audio decoder could not open the data: ") + mpg123_strerror(mh.get());
        return nullptr;
    }

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    rc = mpg123_getformat(mh.get(), &rate, &channels, &encoding);
    if (rc != MPG123_OK) {
        error = "not an MP3 song: no MPEG audio frame found in " + std::to_string(bytes.size()) + " bytes";
        if (rc == MPG123_ERR) error += std::string(" (") + mpg123_strerror(mh.get()) + ")";
        return nullptr;
    }
    if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2) {
        error = "MP3 decoder gave an unexpected sample format";
        return nullptr;
    }

    std::vector<float> samples;
    const off_t estimate = mpg123_length(mh.get());  // frames; a guess when the file has no length header
    if (estimate > 0) samples.reserve(size_t(estimate) * size_t(channels) + 4096);
    size_t used = 0;
    for (;;) {
        if (samples.size() - used < 65536) samples.resize(std::max<size_t>(samples.size() * 3 / 2, used + 262144));
        size_t done = 0;
        rc = mpg123_read(mh.get(), reinterpret_cast<unsigned char*>(samples.data() + used),
                         (samples.size() - used) * sizeof(float), &done);
        used += done / sizeof(float);
        if (rc == MPG123_DONE) break;
        if (rc == MPG123_NEW_FORMAT) {
            long r2 = 0;
            int c2 = 0;
            int e2 = 0;
            mpg123_getformat(mh.get(), &r2, &c2, &e2);
            if (r2 != rate || c2 != channels) {
                // A change of format mid-song is rare and not worth resampling for: keep what we have.
                break;
            }
            continue;
        }
        if (rc != MPG123_OK) {
            if (used == 0) {
                error = std::string("MP3 could not be decoded: ") + mpg123_strerror(mh.get());
                return nullptr;
            }
            break;  // a damaged tail: keep the song up to there
        }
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
