#pragma once
// What differs between a headless run and a windowed one: where frame time comes from, how the
// player's input arrives and what happens once the world has stepped. The play session drives the
// same game through either.
namespace cadence {

class Frontend {
public:
    virtual ~Frontend() = default;
    // Called before every frame. Returns false once the player has closed the window (the run ends);
    // otherwise sets `dt` to the unscaled frame time to step the world by.
    virtual bool BeginFrame(double& dt) = 0;
    // Called after the world has stepped (drawing happens inside the step, in its render phase).
    virtual void EndFrame() {}
    // True when a person plays: the session then follows the player's clicks instead of driving the
    // screens itself, unless it was asked to (--autoplay, --level ...).
    virtual bool Interactive() const { return false; }
};

}  // namespace cadence
