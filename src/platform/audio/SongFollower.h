#pragma once
// Keeps the game clock on the song the listener hears. The clock still advances by frame time, so the
// picture moves as smoothly as the frames come; each frame the follower lengthens or shortens that step
// toward the heard position. A small gap is absorbed by a bounded change of rate (at most 5 %, never a
// visible jump); a gap above 50 ms (a long frame, the frame-time clamp, a device that stalled) is closed
// at once: a clock behind the song takes the whole gap in one step, a clock ahead of it stands still
// until the song has caught up (a frame never runs backwards).
//
// Beside the gap itself the follower learns the device's rate (how much faster or slower than the
// system clock its samples go), so a steady difference of rate leaves no steady gap behind.
namespace engine {

class SongFollower {
public:
    static constexpr double kJumpAbove = 0.050;     // seconds
    static constexpr double kMaxRateChange = 0.05;  // share of the frame time
    static constexpr double kGain = 4.0;            // rate change per second of gap
    static constexpr double kRateGain = 4.0;        // how fast the device's rate is learnt

    // The frame time to step the game by, given this frame's real time and the gap (the heard song
    // position, less the audio offset, minus where the clock would stand after a plain step).
    double Steer(double frameSeconds, double gap);
    // The song has just (re)started: the next gap is closed at once whatever its size, as nothing has
    // been shown on the new footing yet.
    void Engage() { catchingUp_ = true; }
    // Forgets the learnt rate (a new device, a new run).
    void Reset();

    bool catchingUp() const { return catchingUp_; }
    double learntRate() const { return kRateGain * integral_; }

private:
    double integral_ = 0;
    bool catchingUp_ = false;
};

}  // namespace engine
