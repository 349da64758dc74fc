#include "import/Mp3Encoder.h"

#include <lame/lame.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace songimport {

Mp3Encoder::~Mp3Encoder() {
    if (lame_) lame_close(static_cast<lame_t>(lame_));
    if (file_) std::fclose(file_);
    std::free(buffer_);
    std::free(left_);
    std::free(right_);
}

bool Mp3Encoder::Open(const std::string& path, int sampleRate, int channels, std::string& error) {
    path_ = path;
    inChannels_ = channels;
    outChannels_ = channels == 1 ? 1 : 2;
    lame_t l = lame_init();
    lame_ = l;
    if (!l) {
        error = "the MP3 encoder cannot start";
        return false;
    }
    lame_set_in_samplerate(l, sampleRate);
    lame_set_num_channels(l, outChannels_);
    lame_set_mode(l, outChannels_ == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(l, outChannels_ == 1 ? 96 : 160);
    // Quality 7 encodes several times faster than the default and still sounds clean at these rates.
    lame_set_quality(l, 7);
    // The Info frame at the file's start tells a decoder how many samples of encoder delay and padding
    // to drop; without it every decoder plays them as audio and the whole song starts 51 ms late
    // against the chart made from the original.
    lame_set_bWriteVbrTag(l, 1);
    if (lame_init_params(l) < 0) {
        error = "the MP3 encoder refuses " + std::to_string(sampleRate) + " Hz with " + std::to_string(channels) +
                " channel(s)";
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool Mp3Encoder::Put(int bytes, std::string& error) {
    if (bytes < 0) {
        error = "the MP3 encoder failed (" + std::to_string(bytes) + ")";
        return false;
    }
    if (bytes > 0 && std::fwrite(buffer_, 1, size_t(bytes), file_) != size_t(bytes)) {
        error = path_ + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool Mp3Encoder::Write(const float* in, size_t frames, std::string& error) {
    // The size lame asks callers to allow: 1.25 times the samples plus 7200 bytes.
    const size_t need = frames + frames / 4 + 7200;
    if (need > bufferSize_) {
        void* b = std::realloc(buffer_, need);
        if (!b) {
            error = "out of memory while encoding";
            return false;
        }
        buffer_ = static_cast<unsigned char*>(b);
        bufferSize_ = need;
    }
    if (frames > planeSize_) {
        void* l = std::realloc(left_, frames * sizeof(float));
        if (l) left_ = static_cast<float*>(l);
        void* r = std::realloc(right_, frames * sizeof(float));
        if (r) right_ = static_cast<float*>(r);
        if (!l || !r) {
            error = "out of memory while encoding";
            return false;
        }
        planeSize_ = frames;
    }
    for (size_t i = 0; i < frames; ++i) {
        left_[i] = in[i * size_t(inChannels_)];
        right_[i] = outChannels_ == 2 ? in[i * size_t(inChannels_) + 1] : left_[i];
    }
    const int bytes = lame_encode_buffer_ieee_float(static_cast<lame_t>(lame_), left_, right_, static_cast<int>(frames),
                                                    buffer_, static_cast<int>(bufferSize_));
    return Put(bytes, error);
}

bool Mp3Encoder::Finish(std::string& error) {
    if (bufferSize_ < 7200) {
        void* b = std::realloc(buffer_, 7200);
        if (!b) {
            error = "out of memory while encoding";
            return false;
        }
        buffer_ = static_cast<unsigned char*>(b);
        bufferSize_ = 7200;
    }
    if (!Put(lame_encode_flush(static_cast<lame_t>(lame_), buffer_, static_cast<int>(bufferSize_)), error)) return false;
    // The encoder left room for the Info frame as the first frame it wrote; only now, with the song's
    // length known, can it be filled in.
    const size_t tag = lame_get_lametag_frame(static_cast<lame_t>(lame_), buffer_, bufferSize_);
    if (tag > bufferSize_ || (tag > 0 && (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(buffer_, 1, tag, file_) != tag))) {
        error = path_ + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        error = path_ + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace songimport
