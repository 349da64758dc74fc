#include "platform/audio/ClipStreamer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace engine {
namespace {
// Two MPEG frames a block: decoding one takes well under a millisecond, so a seek is heard with the
// next device buffer. The ring holds about half a second ahead.
constexpr size_t kBlockFrames = 2 * 1152;
}  // namespace

ClipStreamer::~ClipStreamer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ClipStreamer::Start(std::shared_ptr<AudioClip> clip, int64_t frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        if (clip) {
            const size_t ch = size_t(clip->channels());
            const size_t cap = std::max(kBlockFrames * 4, size_t(clip->frequency()) / 2);
            if (capacity_ != cap || size_t(channels_) != ch) {
                ring_.assign(cap * ch, 0.0f);
                capacity_ = cap;
                channels_ = int(ch);
            }
        }
        clip_ = std::move(clip);
        startFrame_ = frame;
        ringFrame_ = frame;
        head_ = count_ = 0;
        primed_ = !clip_;
        exhausted_ = !clip_;
        if (clip_ && !thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
}

bool ClipStreamer::WaitReady(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return ready_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return primed_; });
}

size_t ClipStreamer::Take(int64_t frame, float* out, size_t frames, bool& exhausted) {
    std::unique_lock<std::mutex> lock(mutex_);
    exhausted = false;
    if (!clip_) return 0;
    if (frame != ringFrame_) {
        // Past all the decoder could give (the caller plays on in silence to the clip's length), or a
        // position the decoder was never sent to: nothing is ready there.
        if (exhausted_ && count_ == 0) exhausted = true;
        else ++shortTakes_;
        return 0;
    }
    const size_t n = std::min(frames, count_);
    const size_t ch = size_t(channels_);
    const size_t firstPart = std::min(n, capacity_ - head_);
    std::memcpy(out, ring_.data() + head_ * ch, firstPart * ch * sizeof(float));
    std::memcpy(out + firstPart * ch, ring_.data(), (n - firstPart) * ch * sizeof(float));
    head_ = (head_ + n) % capacity_;
    count_ -= n;
    ringFrame_ += int64_t(n);
    if (n < frames) {
        if (exhausted_) exhausted = true;
        else ++shortTakes_;
    }
    const bool room = Free() >= kBlockFrames;
    lock.unlock();
    if (room) wake_.notify_one();
    return n;
}

void ClipStreamer::Run() {
    std::vector<float> block;
    std::unique_ptr<AudioClip::Reader> reader;
    uint64_t handled = 0;  // the generation the reader is positioned for
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (handled != generation_) {
            handled = generation_;
            std::shared_ptr<AudioClip> clip = clip_;
            const int64_t start = startFrame_;
            lock.unlock();
            if (!clip) {
                reader.reset();
            } else {
                if (!reader || &reader->clip() != clip.get()) reader = std::make_unique<AudioClip::Reader>(clip);
                reader->Seek(start);
                block.resize(kBlockFrames * size_t(clip->channels()));
            }
            lock.lock();
            continue;  // a newer start may have come meanwhile
        }
        if (!reader || exhausted_ || Free() < kBlockFrames) {
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        const size_t n = reader->Read(block.data(), kBlockFrames);
        lock.lock();
        if (handled != generation_) continue;  // a seek came while decoding: that block is of no use
        const size_t ch = size_t(channels_);
        size_t tail = (head_ + count_) % capacity_;
        for (size_t done = 0; done < n;) {
            const size_t part = std::min(n - done, capacity_ - tail);
            std::memcpy(ring_.data() + tail * ch, block.data() + done * ch, part * ch * sizeof(float));
            done += part;
            tail = (tail + part) % capacity_;
        }
        count_ += n;
        ++blocks_;
        if (n < kBlockFrames) exhausted_ = true;
        if (!primed_) {
            primed_ = true;
            ready_.notify_all();
        }
    }
}

uint64_t ClipStreamer::blocksDecoded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

uint64_t ClipStreamer::shortTakes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shortTakes_;
}

}  // namespace engine
