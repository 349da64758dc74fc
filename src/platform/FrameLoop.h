#pragma once
// The game's one frame loop: what paces a frame (a window: its clock, its events, its buffer swap; or
// nothing, and then every frame is the same fixed length), the world's step in between, and the count
// of frames. Headless runs, the window and the tests all step the game through it.
namespace engine {

// What paces the frames when something does (the window).
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Called before every frame with `dt` set to the loop's fixed step. Returns false once the source
    // has closed (the run ends); otherwise leaves in `dt` the unscaled frame time to step the world by.
    virtual bool BeginFrame(double& dt) = 0;
    // Called after the world has stepped (drawing happens inside the step, in its render phase).
    virtual void EndFrame() {}
};

class FrameLoop {
public:
    // `fixedSeconds`: the length of every frame without a source, and what the source is offered.
    explicit FrameLoop(double fixedSeconds, FrameSource* source = nullptr) : fixed_(fixedSeconds), source_(source) {}

    // One frame. False (and nothing stepped) once the source has closed.
    bool Step();
    // Frames while `more()` holds and the source stays open; the number stepped.
    template <class More>
    long long StepWhile(More&& more) {
        long long n = 0;
        while (more() && Step()) ++n;
        return n;
    }
    // Frames for `seconds` of fixed steps (a source may stop them early).
    long long StepFor(double seconds);

    long long frames() const { return frames_; }
    bool closed() const { return closed_; }
    double fixedSeconds() const { return fixed_; }

private:
    double fixed_;
    FrameSource* source_;
    long long frames_ = 0;
    bool closed_ = false;
};

}  // namespace engine
