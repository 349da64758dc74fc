/*
 * Turns tween progress into a whole number on a label: Begin starts from the number last stored,
 * OnUpdate interpolates, and SetNumber stores and shows each step.
 */
#include "screens/TweenNumber.h"

#include <string>

void TweenNumber::FindWidget() {
    mPanel = engine::Ref<engine::UIPanel>(GetComponent<engine::UIPanel>());
    if (!mPanel) mWidget = engine::Ref<engine::UIWidget>(GetComponentInChildren<engine::UIWidget>(true));
}

void TweenNumber::Awake() { FindWidget(); }

void TweenNumber::SetNumber(int64_t value) {
    _number = value;
    // Looks the widget up here too, because SetNumber can run before Awake.
    if (!mWidget && !mPanel) FindWidget();
    if (auto* label = dynamic_cast<engine::UILabel*>(mWidget.get())) label->SetText(header + std::to_string(value));
}

void TweenNumber::OnUpdate(float factor, bool) {
    // Counted in single precision and cut toward zero, like the label always showed it.
    float v = engine::Lerp(static_cast<float>(from), static_cast<float>(to), factor);
    // From 10 to 15 at factor 0.5 gives 12.5, shown as 12.
    SetNumber(static_cast<int32_t>(v));
}

TweenNumber* TweenNumber::Begin(engine::GameObject* go, float duration, int64_t number) {
    if (!go) return nullptr;
    TweenNumber* t = engine::UITweener::Begin<TweenNumber>(go, duration);
    t->from = t->number();
    t->to = number;
    // With no time to count, the end value is sampled at once and the tween switched off.
    if (duration <= 0) {
        t->Sample(1, true);
        t->SetEnabled(false);
    }
    return t;
}

void TweenNumber::DeclareFields(engine::FieldList<TweenNumber>& f) {
    engine::UITweener::DeclareFields(f);
    f("from", &TweenNumber::from)("to", &TweenNumber::to)("header", &TweenNumber::header);
}

CADENCE_COMPONENT(TweenNumber);
