#pragma once
// Decodes the playing clip ahead of the play position on its own thread, in small blocks, so the audio
// callback only copies ready samples and never waits on the decoder. A seek (a Play, a revive) drops
// what was decoded and starts again from the frame nearest the new position. The thread starts with the
// first clip it is given: an output that never plays never decodes.
#include "platform/audio/AudioClip.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class ClipStreamer {
public:
    ClipStreamer() = default;
    ~ClipStreamer();
    ClipStreamer(const ClipStreamer&) = delete;
    ClipStreamer& operator=(const ClipStreamer&) = delete;

    // From now on the samples of `clip` from `frame` on are wanted (null: none). Returns at once; the
    // first block is decoded on the streamer's thread.
    void Start(std::shared_ptr<AudioClip> clip, int64_t frame);
    // Waits (at most `seconds`) until the first block after the last Start is ready, so a song resumes
    // with the next device buffer. False when it is not (a slow machine: the callback plays silence and
    // holds the position until it is).
    bool WaitReady(double seconds);

    // The audio thread's side: copies up to `frames` frames from song frame `frame` on into `out` and
    // returns how many were ready. `exhausted` tells the caller that the decoder has given all it can
    // from there (the clip's end, or a damaged tail short of the length the scan found).
    size_t Take(int64_t frame, float* out, size_t frames, bool& exhausted);

    // Figures for tests and measurements: blocks decoded, and callbacks that found too little ready.
    uint64_t blocksDecoded() const;
    uint64_t shortTakes() const;

private:
    void Run();
    size_t Free() const { return capacity_ - count_; }

    mutable std::mutex mutex_;
    std::condition_variable wake_;   // the thread: a new start, room in the ring, or quit
    std::condition_variable ready_;  // WaitReady: the first block is in
    std::thread thread_;
    bool quit_ = false;

    // Guarded by mutex_.
    std::shared_ptr<AudioClip> clip_;
    uint64_t generation_ = 0;  // bumped by every Start
    int64_t startFrame_ = 0;
    std::vector<float> ring_;  // decoded frames [ringFrame_, ringFrame_ + count_), from head_ on
    size_t capacity_ = 0;      // in frames
    size_t head_ = 0;
    size_t count_ = 0;
    int64_t ringFrame_ = 0;
    bool primed_ = false;      // the decoder has handled the last Start
    bool exhausted_ = false;   // nothing more will come after what the ring holds
    int channels_ = 0;
    uint64_t blocks_ = 0;
    uint64_t shortTakes_ = 0;
};

}  // namespace engine
