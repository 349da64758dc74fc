#include "track/SpeedCurve.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {
std::string Number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}
}  // namespace

SpeedCurve SpeedCurve::Read(const engine::Json& j, std::string& problem) {
    problem.clear();
    SpeedCurve curve;
    if (!j.is_array()) {
        problem = "expected a list of [time, speed] knots, found " + std::string(j.type_name());
        return curve;
    }
    if (j.empty()) {
        problem = "the list has no knot";
        return curve;
    }
    std::vector<Knot> knots;
    for (size_t i = 0; i < j.size(); ++i) {
        const engine::Json& k = j[i];
        const std::string at = "[" + std::to_string(i) + "]: ";
        if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number()) {
            problem = at + "expected [time, speed], two numbers, found " + k.dump();
            return curve;
        }
        const double time = k[0].get<double>(), speed = k[1].get<double>();
        if (!std::isfinite(time) || std::fabs(time) > 1e6) {
            problem = at + "the time " + Number(time) + " is not a song time";
            return curve;
        }
        if (!(speed > 0) || speed > kMaxSpeed) {
            problem = at + "the speed " + Number(speed) + " is not above 0 and at most " + Number(kMaxSpeed);
            return curve;
        }
        if (!knots.empty() && time < knots.back().time) {
            problem = at + "the time " + Number(time) + " comes before the knot ahead of it (" + Number(knots.back().time) + ")";
            return curve;
        }
        if (knots.size() >= 2 && time == knots.back().time && time == knots[knots.size() - 2].time) {
            problem = at + "a third knot at the time " + Number(time);
            return curve;
        }
        knots.push_back({time, speed});
    }
    curve.knots_ = std::move(knots);
    curve.before_.assign(curve.knots_.size(), 0.0);
    for (size_t i = 1; i < curve.knots_.size(); ++i) {
        const Knot &a = curve.knots_[i - 1], &b = curve.knots_[i];
        curve.before_[i] = curve.before_[i - 1] + (b.time - a.time) * (a.speed + b.speed) / 2;
    }
    return curve;
}

float SpeedCurve::At(double t) const { return knots_.empty() ? 0.0f : static_cast<float>(Speed(t)); }

double SpeedCurve::Speed(double t) const {
    if (t < knots_.front().time) return knots_.front().speed;
    // The first knot after t: a step (two knots at one time) gives the later speed from its time on.
    auto it = std::upper_bound(knots_.begin(), knots_.end(), t, [](double v, const Knot& k) { return v < k.time; });
    if (it == knots_.end()) return knots_.back().speed;
    const Knot &a = *(it - 1), &b = *it;
    return a.speed + (b.speed - a.speed) * (t - a.time) / (b.time - a.time);
}

double SpeedCurve::FromStart(double t) const {
    const Knot& first = knots_.front();
    if (t <= first.time) return (t - first.time) * first.speed;
    auto it = std::upper_bound(knots_.begin(), knots_.end(), t, [](double v, const Knot& k) { return v < k.time; });
    const size_t k = size_t(it - knots_.begin()) - 1;
    const Knot& a = knots_[k];
    return before_[k] + (t - a.time) * (a.speed + Speed(t)) / 2;
}

double SpeedCurve::Distance(double t1, double t2) const {
    if (knots_.empty() || t1 == t2) return 0;
    return FromStart(t2) - FromStart(t1);
}

engine::Json SpeedCurve::Write() const {
    engine::Json out = engine::Json::array();
    for (const Knot& k : knots_) out.push_back(engine::Json::array({k.time, k.speed}));
    return out;
}
