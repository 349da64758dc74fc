#pragma once
// The runner's speed over the song, for a level whose song changes tempo: knots of (song time, speed in
// world units per second), the speed running straight from one knot to the next and held before the
// first and after the last. The course is laid by its integral, so a runner that follows it still reaches
// every placement on its note time. A level without one runs at its one base speed, as it always did.
#include "platform/Json.h"

#include <string>
#include <vector>

class SpeedCurve {
public:
    struct Knot {
        double time = 0;
        double speed = 0;
    };
    // The fastest a curve may ask for: beyond it a free run between two notes would outrun the road.
    static constexpr float kMaxSpeed = 30.0f;

    SpeedCurve() = default;
    // From [[time, speed], ...]: at least one knot, every time and speed a finite number, the times never
    // going back (two knots may share a time: a step), each speed above 0 and at most kMaxSpeed. Anything
    // else gives an empty curve and `problem` says what is wrong and at which knot ("[2]: ...").
    static SpeedCurve Read(const engine::Json& j, std::string& problem);

    bool empty() const { return knots_.empty(); }
    const std::vector<Knot>& knots() const { return knots_; }
    // The speed at song time t.
    float At(double t) const;
    // World units run from t1 to t2 at the curve's speed (negative when t2 comes before t1).
    double Distance(double t1, double t2) const;
    engine::Json Write() const;

private:
    double Speed(double t) const;  // At, of a curve that has knots
    // The distance from the first knot's time to t.
    double FromStart(double t) const;

    std::vector<Knot> knots_;
    std::vector<double> before_;  // the distance from the first knot to each knot
};
