/*
 * Advances a factor over time and turns it into positions, rotations, scales or alpha. Update
 * waits out the delay, moves factor_ by the signed rate, wraps or clamps it according to style and
 * passes it to Sample, which shapes it and calls the subclass's OnUpdate. The stored factor stays
 * unshaped, so the curve is applied only in that last step. A completed one-shot run ends in
 * Finish, which notifies the listeners.
 */
#include "platform/ui/UITweener.h"

#include "platform/Time.h"
#include "platform/ui/UIWidget.h"

#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
}

float UITweener::amountPerDelta() const {
    // A zero duration finishes on the first update.
    return duration > 0 ? static_cast<float>(direction_) / duration : static_cast<float>(direction_) * 1000.0f;
}

void UITweener::ResetToBeginning() {
    started_ = false;
    factor_ = direction_ < 0 ? 1.0f : 0.0f;
    Sample(factor_, false);
}

void UITweener::Play(bool forward) {
    // Only the direction changes here; factor_ is kept, so reversing a tween halfway turns it
    // around from where it stands.
    direction_ = forward ? 1 : -1;
    SetEnabled(true);
}

float UITweener::Shape(float val) const {
    val = Clamp01(val);
    switch (curve) {
        case Curve::Linear: return val;
        case Curve::EaseIn: return 1.0f - std::sin(0.5f * kPi * (1.0f - val));
        case Curve::EaseOut: return std::sin(0.5f * kPi * val);
        // The slope is zero at both ends and steepest in the middle: 0.25 gives about 0.09, 0.5
        // gives 0.5.
        case Curve::EaseInOut: return val - std::sin(val * 2.0f * kPi) / (2.0f * kPi);
        case Curve::Keyframes: {
            if (keys.empty()) return val;
            if (val <= keys.front().x) return keys.front().y;
            for (size_t i = 1; i < keys.size(); ++i) {
                if (val <= keys[i].x) {
                    // The earlier tests ruled out val at or before the previous key, so it lies in
                    // this segment. Keys (0, 0) and (0.5, 2) turn 0.25 into 1.
                    float span = keys[i].x - keys[i - 1].x;
                    float t = span > 0 ? (val - keys[i - 1].x) / span : 1.0f;
                    return keys[i - 1].y + (keys[i].y - keys[i - 1].y) * t;
                }
            }
            return keys.back().y;
        }
    }
    return val;
}

void UITweener::Sample(float factor, bool isFinished) { OnUpdate(Shape(factor), isFinished); }

void UITweener::Update() {
    float delta = ignoreTimeScale ? Time::unscaledDeltaTime : Time::deltaTime;
    float now = ignoreTimeScale ? Time::unscaledTime : Time::time;
    if (!started_) {
        started_ = true;
        startTime_ = now + delay;
    }
    if (now < startTime_) return;
    factor_ += amountPerDelta() * delta;
    if (style == Style::Loop) {
        // Keeps the part beyond the end, so no time is lost: 1.25 becomes 0.25, and in reverse
        // -0.25 becomes 0.75.
        if (factor_ > 1.0f) factor_ -= std::floor(factor_);
        else if (factor_ < 0.0f) factor_ += std::ceil(-factor_);
    } else if (style == Style::PingPong) {
        if (factor_ > 1.0f) {
            // Reflects the overshoot back from the end: 1.2 becomes 0.8, now moving down.
            factor_ = 1.0f - (factor_ - std::floor(factor_));
            direction_ = -direction_;
        } else if (factor_ < 0.0f) {
            factor_ = -factor_;
            factor_ -= std::floor(factor_);
            direction_ = -direction_;
        }
    }
    if (style == Style::Once && (duration <= 0 || factor_ >= 1.0f || factor_ <= 0.0f)) {
        // Drops the overshoot from the stored factor too, so a later run the other way starts
        // exactly at the end.
        factor_ = Clamp01(factor_);
        Sample(factor_, true);
        Finish();
    } else {
        Sample(factor_, false);
    }
}

void UITweener::Finish() {
    // Off first: a finished handler may start the tween again.
    SetEnabled(false);
    // A content-wired handler may destroy this tweener, so the reference is tested before its
    // members are touched again.
    Ref<Component> self(this);
    ExecuteAll(onFinished, gameObject());
    if (!self) return;
    // Iterates over a copy, since a callback may change the list or destroy the tweener.
    auto callbacks = onFinishedCallbacks;
    for (auto& cb : callbacks)
        if (cb) cb();
}

// ---- the four transform tweens and alpha -------------------------------------------------------------

Vector3 TweenPosition::value() const { return worldSpace ? transform()->position() : transform()->localPosition(); }
void TweenPosition::SetValue(const Vector3& v) {
    if (worldSpace) transform()->SetPosition(v);
    else transform()->SetLocalPosition(v);
}
void TweenPosition::OnUpdate(float f, bool) { SetValue(from * (1.0f - f) + to * f); }

// Reads both endpoints anew on each sample, so moving ones are followed; if either is missing the
// object stays put.
void TweenTransform::OnUpdate(float f, bool) {
    Transform* a = from.get();
    Transform* b = to.get();
    if (!a || !b) return;
    transform()->SetPosition(a->position() * (1.0f - f) + b->position() * f);
}

void TweenScale::OnUpdate(float f, bool) { transform()->SetLocalScale(from * (1.0f - f) + to * f); }

void TweenRotation::OnUpdate(float f, bool) { transform()->SetLocalEulerAngles(from * (1.0f - f) + to * f); }

void TweenAlpha::OnUpdate(float f, bool) {
    float a = from * (1.0f - f) + to * f;
    if (auto* p = GetComponent<UIPanel>()) p->alpha = a;
    else if (auto* w = GetComponent<UIWidget>()) w->SetAlpha(a);
}

CADENCE_COMPONENT(TweenPosition);
CADENCE_COMPONENT(TweenTransform);
CADENCE_COMPONENT(TweenScale);
CADENCE_COMPONENT(TweenRotation);
CADENCE_COMPONENT(TweenAlpha);

}  // namespace engine
