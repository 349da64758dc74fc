#pragma once
// Tweeners: a factor runs from 0 to 1 over `duration` seconds after `delay`, shaped by a curve, and every
// update hands the shaped factor to the tweener's sampling step (OnUpdate). At the end of a one-shot run
// the last sample is marked finished, the onFinished list runs and the tweener disables itself. A tweener
// that is enabled plays; content usually ships the ones started by code disabled.
#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/ui/UIEvents.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class UITweener : public Component {
public:
    enum class Style { Once = 0, Loop = 1, PingPong = 2 };
    enum class Curve { Linear = 0, EaseIn = 1, EaseOut = 2, EaseInOut = 3, Keyframes = 4 };

    Style style = Style::Once;
    Curve curve = Curve::Linear;
    std::vector<Vector2> keys;  // (time, value) pairs in time order, for Curve::Keyframes
    float duration = 1;
    float delay = 0;
    bool ignoreTimeScale = false;
    std::vector<EventDelegate> onFinished;
    // Code-side listeners of the end of a run, called after the content-wired list.
    std::vector<std::function<void()>> onFinishedCallbacks;

    // The unshaped factor, 0..1 (0..2 internally is folded for ping-pong).
    float tweenFactor() const { return factor_; }
    bool playingForward() const { return amountPerDelta() >= 0; }
    float amountPerDelta() const;

    // Back to the start of the current direction (factor 0 forward, 1 reverse), sampled there; the delay
    // counts again from the next update.
    void ResetToBeginning();
    void PlayForward() { Play(true); }
    void PlayReverse() { Play(false); }
    void Play(bool forward);
    // Samples the tween at an unshaped factor; the curve is applied here.
    void Sample(float factor, bool isFinished);
    // The curve alone, for tests and for tweeners that want it.
    float Shape(float factor) const;

    void OnEnable() override { started_ = false; }
    void Update() override;

    // Starts a tween of type T on `go` (added when absent): reset, given duration, one shot, enabled.
    template <class T>
    static T* Begin(GameObject* go, float duration) {
        T* t = go->GetComponent<T>();
        if (!t) t = go->AddComponent<T>();
        t->started_ = false;
        t->duration = duration;
        t->factor_ = 0;
        t->direction_ = 1;
        t->style = Style::Once;
        t->SetEnabled(true);
        return t;
    }

    template <class T>
    static void DeclareFields(FieldList<T>& f) {
        f("style", &UITweener::style)("curve", &UITweener::curve)("keys", &UITweener::keys)("duration", &UITweener::duration)(
            "delay", &UITweener::delay)("ignoreTimeScale", &UITweener::ignoreTimeScale)("onFinished", &UITweener::onFinished);
        f.Method("ResetToBeginning", &UITweener::ResetToBeginning)
            .Method("PlayForward", &UITweener::PlayForward)
            .Method("PlayReverse", &UITweener::PlayReverse);
    }

protected:
    // The tweener's own sampling step, with the shaped factor.
    virtual void OnUpdate(float factor, bool isFinished) = 0;

private:
    void Finish();
    float factor_ = 0;
    int direction_ = 1;
    bool started_ = false;
    float startTime_ = 0;
};

class TweenPosition : public UITweener {
public:
    Vector3 from{0, 0, 0};
    Vector3 to{0, 0, 0};
    bool worldSpace = false;
    Vector3 value() const;
    void SetValue(const Vector3& v);
    static void DeclareFields(FieldList<TweenPosition>& f) {
        UITweener::DeclareFields(f);
        f("from", &TweenPosition::from)("to", &TweenPosition::to)("worldSpace", &TweenPosition::worldSpace);
    }

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

// Moves the object from one transform's world position to another's.
class TweenTransform : public UITweener {
public:
    Ref<Transform> from;
    Ref<Transform> to;
    static void DeclareFields(FieldList<TweenTransform>& f) {
        UITweener::DeclareFields(f);
        f("from", &TweenTransform::from)("to", &TweenTransform::to);
    }

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

class TweenScale : public UITweener {
public:
    Vector3 from{1, 1, 1};
    Vector3 to{1, 1, 1};
    static void DeclareFields(FieldList<TweenScale>& f) {
        UITweener::DeclareFields(f);
        f("from", &TweenScale::from)("to", &TweenScale::to);
    }

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

// Euler angles in degrees, blended per axis.
class TweenRotation : public UITweener {
public:
    Vector3 from{0, 0, 0};
    Vector3 to{0, 0, 0};
    static void DeclareFields(FieldList<TweenRotation>& f) {
        UITweener::DeclareFields(f);
        f("from", &TweenRotation::from)("to", &TweenRotation::to);
    }

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

// Alpha of the widget on the object, or of the panel when the object carries one.
class TweenAlpha : public UITweener {
public:
    float from = 1;
    float to = 1;
    static void DeclareFields(FieldList<TweenAlpha>& f) {
        UITweener::DeclareFields(f);
        f("from", &TweenAlpha::from)("to", &TweenAlpha::to);
    }

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

}  // namespace engine
