#include "import/Mp3Encoder.h"

#include <lame/lame.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace songimport {

namespace {
// Quality 7 encodes several times faster than the default and still sounds clean at these rates (8 and 9
// are the same as 7 in LAME 3.100).
constexpr int kQuality = 7;

struct Settings {
    int sampleRate, channels, bitrate;
    bool reservoir;  // off for stretches: a frame that borrows bits from the one before cannot be cut out
    bool infoFrame;
};

lame_t NewLame(const Settings& s, std::string& error) {
    lame_t l = lame_init();
    if (!l) {
        error = "the MP3 encoder cannot start";
        return nullptr;
    }
    lame_set_in_samplerate(l, s.sampleRate);
    lame_set_num_channels(l, s.channels);
    lame_set_mode(l, s.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(l, s.bitrate);
    lame_set_quality(l, kQuality);
    lame_set_disable_reservoir(l, s.reservoir ? 0 : 1);
    // The Info frame at the file's start tells a decoder how many samples of encoder delay and padding
    // to drop; without it every decoder plays them as audio and the whole song starts 51 ms late
    // against the chart made from the original.
    lame_set_bWriteVbrTag(l, s.infoFrame ? 1 : 0);
    lame_set_write_id3tag_automatic(l, 0);
    if (lame_init_params(l) < 0) {
        lame_close(l);
        error = "the MP3 encoder refuses " + std::to_string(s.sampleRate) + " Hz with " + std::to_string(s.channels) +
                " channel(s)";
        return nullptr;
    }
    return l;
}

// The length in bytes of the Layer III frame that starts at `p`, its bit rate in `kbps`; 0 when no
// whole frame starts there.
size_t FrameLength(const unsigned char* p, size_t available, int& kbps) {
    if (available < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (p[1] >> 1) & 3;    // 1 Layer III
    const int rateIndex = (p[2] >> 2) & 3, bitrateIndex = p[2] >> 4, padding = (p[2] >> 1) & 1;
    if (version == 1 || layer != 1 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15) return 0;
    static const int kMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int kRates[3] = {44100, 48000, 32000};
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    kbps = version == 3 ? kMpeg1[bitrateIndex] : kMpeg2[bitrateIndex];
    const size_t length = size_t((version == 3 ? 144000 : 72000) * kbps / rate + padding);
    return length <= available ? length : 0;
}

void PutBE(unsigned char* p, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xFF);
}

std::string CannotWrite(const std::string& path) { return path + ": cannot be written (" + std::strerror(errno) + ")"; }

// Encodes the samples with an encoder of its own; the frames in [skip, skip + keep) of what comes out
// (all from `skip` on when keep is 0) are the result.
bool EncodeAlone(const Settings& s, const float* left, const float* right, size_t samples, size_t skip, size_t keep,
                 std::vector<unsigned char>& mp3, std::vector<unsigned char>* infoFrame, std::string& error) {
    lame_t l = NewLame(s, error);
    if (!l) return false;
    std::vector<unsigned char> out(samples + samples / 4 + 2 * 7200);
    size_t used = 0;
    // A few seconds a call: lame counts the samples and the room in an int.
    for (size_t at = 0; at < samples;) {
        const size_t n = std::min<size_t>(samples - at, 1 << 20);
        const int bytes = lame_encode_buffer_ieee_float(l, left + at, right + at, int(n), out.data() + used, int(out.size() - used));
        if (bytes < 0) {
            lame_close(l);
            error = "the MP3 encoder failed (" + std::to_string(bytes) + ")";
            return false;
        }
        used += size_t(bytes);
        at += n;
    }
    // A stretch whose frames are all out needs no flush, which would only encode silence after it.
    size_t whole = 0;
    int kbps = 0;
    for (size_t at = 0, length; keep > 0 && whole < skip + keep && (length = FrameLength(out.data() + at, used - at, kbps)) > 0; at += length)
        ++whole;
    if (keep == 0 || infoFrame || whole < skip + keep) {
        const int flushed = lame_encode_flush(l, out.data() + used, int(out.size() - used));
        if (flushed < 0) {
            lame_close(l);
            error = "the MP3 encoder failed (" + std::to_string(flushed) + ")";
            return false;
        }
        used += size_t(flushed);
    }
    if (infoFrame) {
        infoFrame->resize(7200);
        infoFrame->resize(lame_get_lametag_frame(l, infoFrame->data(), infoFrame->size()));
    }
    lame_close(l);
    // The encoder's own placeholder for the Info frame comes first; the stream's is written at the end.
    size_t at = 0;
    if (infoFrame) at = FrameLength(out.data(), used, kbps);
    size_t frame = 0, from = 0;
    while (at < used && (keep == 0 || frame < skip + keep)) {
        const size_t length = FrameLength(out.data() + at, used - at, kbps);
        if (length == 0) {
            error = "the MP3 encoder wrote something that is no MP3 frame";
            return false;
        }
        if (frame == skip) from = at;
        at += length;
        ++frame;
    }
    if (frame <= skip || frame < skip + keep || (infoFrame && infoFrame->empty())) {
        error = "the MP3 encoder wrote fewer frames than the song needs";
        return false;
    }
    mp3.assign(out.begin() + std::ptrdiff_t(from), out.begin() + std::ptrdiff_t(at));
    return true;
}
}  // namespace

uint16_t Crc16(const unsigned char* p, size_t n, uint16_t crc) {
    // A byte at a time from a table: bit by bit it took 2 % of a WAV import's instructions.
    static constexpr auto kTable = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i);
            for (int b = 0; b < 8; ++b) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i) crc = uint16_t((crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF]);
    return crc;
}

bool RewriteInfoFrame(std::vector<unsigned char>& f, const std::vector<uint16_t>& frameKbps, uint64_t audioBytes,
                      uint16_t audioCrc, int64_t samples, int delay, int frameSamples) {
    int kbps = 0;
    if (FrameLength(f.data(), f.size(), kbps) != f.size()) return false;
    const bool mpeg1 = ((f[1] >> 3) & 3) == 3, mono = (f[3] >> 6) == 3, crc = (f[1] & 1) == 0;
    const size_t xing = 4 + (crc ? 2 : 0) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const size_t ext = xing + 120;  // after the Xing header's name, flags, frames, bytes, seek table, quality
    if (f.size() < ext + 36 || (std::memcmp(&f[xing], "Info", 4) != 0 && std::memcmp(&f[xing], "Xing", 4) != 0) ||
        f[xing + 7] != 0x0F || std::memcmp(&f[ext], "LAME", 4) != 0)
        return false;
    const int64_t frames = int64_t(frameKbps.size());
    const int64_t padding = frames * frameSamples - delay - samples;
    const uint64_t total = f.size() + audioBytes;
    if (padding < 0 || padding > 0xFFF || delay < 0 || delay > 0xFFF || total > std::numeric_limits<uint32_t>::max())
        return false;
    PutBE(&f[xing + 8], uint32_t(frames), 4);
    PutBE(&f[xing + 12], uint32_t(total), 4);
    // The seek table, as LAME keeps it: the running sum of the frames' bit rates sampled into 400 places,
    // every other one dropped (and the sampling halved) whenever they fill up.
    std::vector<int64_t> bag(400);
    size_t pos = 0;
    int64_t want = 1, seen = 0, sum = 0;
    for (uint16_t k : frameKbps) {
        sum += k;
        if (++seen < want) continue;
        if (pos < bag.size()) {
            bag[pos++] = sum;
            seen = 0;
        }
        if (pos == bag.size()) {
            for (size_t i = 1; i < bag.size(); i += 2) bag[i / 2] = bag[i];
            want *= 2;
            pos /= 2;
        }
    }
    unsigned char* toc = &f[xing + 16];
    if (pos > 0)
        for (int i = 1; i < 100; ++i) {
            const size_t at = std::min(size_t(std::floor(float(i) / 100.0f * float(pos))), pos - 1);
            toc[i] = static_cast<unsigned char>(std::min(255, int(256.0 * float(bag[at]) / float(sum))));
        }
    f[ext + 21] = static_cast<unsigned char>(delay >> 4);
    f[ext + 22] = static_cast<unsigned char>(((delay & 0xF) << 4) | int(padding >> 8));
    f[ext + 23] = static_cast<unsigned char>(padding & 0xFF);
    PutBE(&f[ext + 28], uint32_t(total), 4);
    PutBE(&f[ext + 32], audioCrc, 2);
    PutBE(&f[ext + 34], Crc16(f.data(), ext + 34), 2);
    return true;
}

// A stretch of the song: the samples its encoder hears, the frames it keeps of what comes out.
struct Mp3Encoder::Stretch {
    int64_t index = 0;
    int64_t start = 0, end = 0;  // the samples it hears: [start, end) of the song
    size_t skip = 0, keep = 0;   // keep 0: every frame from `skip` to the song's end (the last stretch)
    std::vector<float> left, right;
    std::vector<unsigned char> mp3, infoFrame;
    std::string error;
    bool done = false, failed = false;
};

Mp3Encoder::Mp3Encoder(int threads) {
    // The cores this process may run on (taskset, a container), not the machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
    threads_ = threads > 0 ? threads : std::clamp(cores - 1, 1, 3);
}

Mp3Encoder::~Mp3Encoder() {
    Stop();
    if (lame_) lame_close(static_cast<lame_t>(lame_));
    if (file_) std::fclose(file_);
}

void Mp3Encoder::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
}

bool Mp3Encoder::Open(const std::string& path, int sampleRate, int channels, std::string& error) {
    path_ = path;
    sampleRate_ = sampleRate;
    inChannels_ = channels;
    outChannels_ = channels == 1 ? 1 : 2;
    bitrate_ = outChannels_ == 1 ? 96 : 160;
    // Stretches join on the frame grid of the song's own samples; a song LAME resamples has no such grid.
    lame_t probe = NewLame({sampleRate, outChannels_, bitrate_, false, false}, error);
    if (!probe) return false;
    stretches_ = lame_get_out_samplerate(probe) == sampleRate;
    frameSamples_ = lame_get_framesize(probe);
    delay_ = lame_get_encoder_delay(probe);
    lame_close(probe);
    if (!stretches_) {
        lame_ = NewLame({sampleRate, outChannels_, bitrate_, true, true}, error);
        if (!lame_) return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = CannotWrite(path);
        return false;
    }
    return true;
}

bool Mp3Encoder::Put(const void* bytes, size_t n, std::string& error) {
    if (n > 0 && std::fwrite(bytes, 1, n, file_) != n) {
        error = CannotWrite(path_);
        return false;
    }
    return true;
}

void Mp3Encoder::OpenStretch() {
    auto s = std::make_unique<Stretch>();
    s->index = nextStretch_++;
    const int64_t first = s->index * kStretchFrames;  // the first frame it keeps
    const int64_t lead = s->index == 0 ? 0 : kLeadFrames;
    s->start = (first - lead) * frameSamples_;
    s->end = (first + kStretchFrames + kTailFrames) * frameSamples_;
    s->skip = size_t(lead);
    s->keep = size_t(kStretchFrames);
    s->left.reserve(size_t(s->end - s->start));
    if (outChannels_ == 2) s->right.reserve(size_t(s->end - s->start));
    open_.push_back(std::move(s));
}

void Mp3Encoder::Submit(std::unique_ptr<Stretch> s) {
    {
        std::lock_guard lock(mutex_);
        todo_.push_back(s.get());
        queue_.push_back(std::move(s));
    }
    work_.notify_one();
    while (int(workers_.size()) < threads_ && int(workers_.size()) < int(queue_.size()))
        workers_.emplace_back([this] { Work(); });
}

void Mp3Encoder::Work() {
    std::unique_lock lock(mutex_);
    while (true) {
        work_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
        if (stopping_) return;
        Stretch* s = todo_.front();
        todo_.pop_front();
        lock.unlock();
        const Settings settings{sampleRate_, outChannels_, bitrate_, false, s->index == 0};
        const float* right = outChannels_ == 2 ? s->right.data() : s->left.data();  // a mono encoder reads one
        const bool ok = EncodeAlone(settings, s->left.data(), right, s->left.size(), s->skip, s->keep, s->mp3,
                                    s->index == 0 ? &s->infoFrame : nullptr, s->error);
        std::vector<float>().swap(s->left);
        std::vector<float>().swap(s->right);
        lock.lock();
        s->failed = !ok;
        s->done = true;
        done_.notify_all();
    }
}

// Writes the encoded stretches at the front of the queue, in order, waiting for them while more than
// `keepAtMost` are queued.
bool Mp3Encoder::WriteDone(size_t keepAtMost, std::string& error) {
    while (true) {
        std::unique_ptr<Stretch> s;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty() || (!queue_.front()->done && queue_.size() <= keepAtMost)) return true;
            done_.wait(lock, [&] { return queue_.front()->done; });
            s = std::move(queue_.front());
            queue_.pop_front();
        }
        if (s->failed) {
            error = s->error;
            return false;
        }
        if (s->index == 0) {
            infoFrame_ = s->infoFrame;
            if (!Put(infoFrame_.data(), infoFrame_.size(), error)) return false;
        }
        for (size_t at = 0; at < s->mp3.size();) {
            int kbps = 0;
            at += FrameLength(s->mp3.data() + at, s->mp3.size() - at, kbps);
            frameKbps_.push_back(uint16_t(kbps));
        }
        audioCrc_ = Crc16(s->mp3.data(), s->mp3.size(), audioCrc_);
        audioBytes_ += s->mp3.size();
        if (!Put(s->mp3.data(), s->mp3.size(), error)) return false;
    }
}

bool Mp3Encoder::Write(const float* in, size_t frames, std::string& error) {
    if (!stretches_) return WriteOnePass(in, frames, error);
    const int64_t from = received_, to = received_ + int64_t(frames);
    const size_t step = size_t(inChannels_);
    while ((nextStretch_ * kStretchFrames - (nextStretch_ == 0 ? 0 : kLeadFrames)) * frameSamples_ < to) OpenStretch();
    for (auto& s : open_) {
        const int64_t a = std::max(from, s->start), b = std::min(to, s->end);
        if (b <= a) continue;
        const size_t n = size_t(b - a), had = s->left.size();
        const float* f = in + size_t(a - from) * step;
        s->left.resize(had + n);
        float* l = s->left.data() + had;
        if (outChannels_ == 1) {
            for (size_t i = 0; i < n; ++i) l[i] = f[i * step];
        } else {
            s->right.resize(had + n);
            float* r = s->right.data() + had;
            for (size_t i = 0; i < n; ++i) l[i] = f[i * step], r[i] = f[i * step + 1];
        }
    }
    received_ = to;
    while (!open_.empty() && open_.front()->end <= to) {
        std::unique_ptr<Stretch> s = std::move(open_.front());
        open_.pop_front();
        Submit(std::move(s));
    }
    // Encoded stretches wait for the ones before them; a few more than the threads keep them all busy.
    return WriteDone(size_t(threads_) + 1, error);
}

bool Mp3Encoder::Finish(std::string& error) {
    if (!stretches_) return FinishOnePass(error);
    if (open_.empty()) OpenStretch();
    // The first stretch still open takes the song's end; any after it heard only the song before it.
    std::unique_ptr<Stretch> last = std::move(open_.front());
    open_.clear();
    last->keep = 0;
    last->end = received_;
    Submit(std::move(last));
    if (!WriteDone(0, error)) return false;
    Stop();
    if (!RewriteInfoFrame(infoFrame_, frameKbps_, audioBytes_, audioCrc_, received_, delay_, frameSamples_)) {
        error = "the MP3 encoder's Info frame cannot be read";
        return false;
    }
    if (std::fseek(file_, 0, SEEK_SET) != 0 || !Put(infoFrame_.data(), infoFrame_.size(), error)) {
        error = CannotWrite(path_);
        return false;
    }
    return Close(error);
}

bool Mp3Encoder::Close(std::string& error) {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        error = CannotWrite(path_);
        return false;
    }
    return true;
}

bool Mp3Encoder::WriteOnePass(const float* in, size_t frames, std::string& error) {
    // The size lame asks callers to allow: 1.25 times the samples plus 7200 bytes.
    buffer_.resize(std::max(buffer_.size(), frames + frames / 4 + 7200));
    left_.resize(std::max(left_.size(), frames));
    right_.resize(std::max(right_.size(), frames));
    for (size_t i = 0; i < frames; ++i) {
        left_[i] = in[i * size_t(inChannels_)];
        right_[i] = outChannels_ == 2 ? in[i * size_t(inChannels_) + 1] : left_[i];
    }
    const int bytes = lame_encode_buffer_ieee_float(static_cast<lame_t>(lame_), left_.data(), right_.data(), int(frames),
                                                    buffer_.data(), int(buffer_.size()));
    if (bytes < 0) {
        error = "the MP3 encoder failed (" + std::to_string(bytes) + ")";
        return false;
    }
    return Put(buffer_.data(), size_t(bytes), error);
}

bool Mp3Encoder::FinishOnePass(std::string& error) {
    buffer_.resize(std::max<size_t>(buffer_.size(), 7200));
    const int bytes = lame_encode_flush(static_cast<lame_t>(lame_), buffer_.data(), int(buffer_.size()));
    if (bytes < 0) {
        error = "the MP3 encoder failed (" + std::to_string(bytes) + ")";
        return false;
    }
    if (!Put(buffer_.data(), size_t(bytes), error)) return false;
    // The encoder left room for the Info frame as the first frame it wrote; only now, with the song's
    // length known, can it be filled in.
    const size_t tag = lame_get_lametag_frame(static_cast<lame_t>(lame_), buffer_.data(), buffer_.size());
    if (tag > buffer_.size() || (tag > 0 && (std::fseek(file_, 0, SEEK_SET) != 0 || !Put(buffer_.data(), tag, error)))) {
        error = CannotWrite(path_);
        return false;
    }
    return Close(error);
}

}  // namespace songimport
