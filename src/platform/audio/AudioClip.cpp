#include "platform/audio/AudioClip.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace engine {
namespace {

void InitOnce() {
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { mpg123_init(); });
}

// The song's bytes as a seekable file for the decoder, read in place.
struct MemoryFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

mpg123_ssize_t ReadMemory(void* handle, void* out, size_t count) {
    auto* f = static_cast<MemoryFile*>(handle);
    const size_t n = std::min(count, f->size - f->pos);
    std::memcpy(out, f->data + f->pos, n);
    f->pos += n;
    return mpg123_ssize_t(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) base = off_t(f->pos);
    else if (whence == SEEK_END) base = off_t(f->size);
    else if (whence != SEEK_SET) return -1;
    const off_t to = base + offset;
    if (to < 0 || to > off_t(f->size)) return -1;
    f->pos = size_t(to);
    return to;
}

}  // namespace

// One decoder on one song's bytes: float samples at the song's own rate and channel count (the output
// device converts).
struct Mp3Decoder {
    MemoryFile file;
    mpg123_handle* mh = nullptr;
    long rate = 0;
    int channels = 0;

    ~Mp3Decoder() {
        if (mh) {
            mpg123_close(mh);
            mpg123_delete(mh);
        }
    }

    // False with `error` when the bytes are no MP3 stream the decoder can open.
    bool Open(const std::vector<uint8_t>& bytes, std::string& error) {
        InitOnce();
        file = MemoryFile{bytes.data(), bytes.size(), 0};
        int rc = MPG123_OK;
        mh = mpg123_new(nullptr, &rc);
        if (!mh) {
            error = std::string("audio decoder could not start: ") + mpg123_plain_strerror(rc);
            return false;
        }
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_format_none(mh);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_replace_reader_handle(mh, &ReadMemory, &SeekMemory, nullptr) != MPG123_OK ||
            mpg123_open_handle(mh, &file) != MPG123_OK) {
            error = std::string("audio decoder could not take the data: ") + mpg123_strerror(mh);
            return false;
        }
        int encoding = 0;
        rc = mpg123_getformat(mh, &rate, &channels, &encoding);  // parses up to the first frame
        if (rc != MPG123_OK) {
            error = "not an MP3 song: no MPEG audio frame found in " + std::to_string(bytes.size()) + " bytes";
            if (rc == MPG123_ERR) error += std::string(" (") + mpg123_strerror(mh) + ")";
            return false;
        }
        if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2 || rate <= 0) {
            error = "MP3 decoder gave an unexpected sample format";
            return false;
        }
        return true;
    }

    // Up to `frames` frames; 0 at the end of what decodes. A change of rate or channels mid-song ends it
    // there (the device was opened for the first format).
    size_t Read(float* out, size_t frames) {
        size_t got = 0;
        while (got < frames) {
            size_t done = 0;
            const int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(out + got * size_t(channels)),
                                       (frames - got) * size_t(channels) * sizeof(float), &done);
            got += done / (sizeof(float) * size_t(channels));
            if (rc == MPG123_OK) continue;
            if (rc == MPG123_NEW_FORMAT) {
                long r2 = 0;
                int c2 = 0;
                int e2 = 0;
                mpg123_getformat(mh, &r2, &c2, &e2);
                if (r2 == rate && c2 == channels && e2 == MPG123_ENC_FLOAT_32) continue;
            }
            break;  // the end, a damaged tail or a new format: what came before stands
        }
        return got;
    }
};

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> samples)
    : name_(std::move(name)),
      channels_(channels),
      frequency_(frequency),
      frames_(channels > 0 ? int64_t(samples.size()) / channels : 0),
      samples_(std::move(samples)) {}

AudioClip::~AudioClip() = default;

std::shared_ptr<AudioClip> AudioClip::FromMp3(const std::vector<uint8_t>& bytes, std::string& error,
                                              const std::string& name) {
    return FromMp3(std::make_shared<const std::vector<uint8_t>>(bytes), error, name);
}

std::shared_ptr<AudioClip> AudioClip::FromMp3(std::shared_ptr<const std::vector<uint8_t>> shared, std::string& error,
                                              const std::string& name) {
    error.clear();
    if (!shared) shared = std::make_shared<const std::vector<uint8_t>>();
    const std::vector<uint8_t>& bytes = *shared;
    if (bytes.empty()) {
        error = "no audio data (0 bytes)";
        return nullptr;
    }
    Mp3Decoder d;
    if (!d.Open(bytes, error)) return nullptr;
    // The length from the frames themselves: a header's frame count can be anything (0xFFFFFFFF frames
    // is 4.9e12 samples); the frames that are there are bounded by the bytes.
    if (mpg123_scan(d.mh) != MPG123_OK) {
        error = std::string("MP3 could not be scanned: ") + mpg123_strerror(d.mh);
        return nullptr;
    }
    const off_t frames = mpg123_length(d.mh);
    float probe[4 * 1152 * 2];
    const size_t probeFrames = sizeof probe / sizeof probe[0] / size_t(d.channels);
    // Decoding the first frames proves the song plays, now rather than in the middle of a game.
    if (mpg123_seek(d.mh, 0, SEEK_SET) < 0) {
        error = std::string("MP3 could not be decoded: ") + mpg123_strerror(d.mh);
        return nullptr;
    }
    const size_t decoded = d.Read(probe, probeFrames);
    if (frames <= 0 || decoded == 0) {
        error = "not an MP3 song: no audio could be decoded from " + std::to_string(bytes.size()) + " bytes";
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = name;
    clip->channels_ = d.channels;
    clip->frequency_ = int(d.rate);
    clip->frames_ = int64_t(frames);
    clip->mp3_ = std::move(shared);
    return clip;
}

// ---- reader ----

AudioClip::Reader::Reader(std::shared_ptr<const AudioClip> clip) : clip_(std::move(clip)) {}

AudioClip::Reader::~Reader() = default;

bool AudioClip::Reader::Seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, clip_->frames_);
    ended_ = false;
    if (!clip_->compressed()) {
        position_ = frame;
        return true;
    }
    if (!decoder_) {
        decoder_ = std::make_unique<Mp3Decoder>();
        std::string error;
        if (!decoder_->Open(*clip_->mp3_, error)) {
            decoder_.reset();
            ended_ = true;
            return false;
        }
    }
    // The decoder goes back to the frame before and decodes forward, so the samples are exact.
    const off_t at = mpg123_seek(decoder_->mh, off_t(frame), SEEK_SET);
    if (at < 0) {
        ended_ = true;
        return false;
    }
    position_ = int64_t(at);
    return true;
}

size_t AudioClip::Reader::Read(float* out, size_t frames) {
    if (ended_ || position_ >= clip_->frames_) return 0;
    frames = size_t(std::min<int64_t>(int64_t(frames), clip_->frames_ - position_));
    const size_t ch = size_t(clip_->channels_);
    size_t got = 0;
    if (!clip_->compressed()) {
        std::memcpy(out, clip_->samples_.data() + size_t(position_) * ch, frames * ch * sizeof(float));
        got = frames;
    } else {
        if (!decoder_ && !Seek(position_)) return 0;
        got = decoder_->Read(out, frames);
        if (got < frames) ended_ = true;
    }
    position_ += int64_t(got);
    return got;
}

}  // namespace engine
