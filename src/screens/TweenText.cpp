/*
 * Blends two texts character by character: OnUpdate brings from to the length of to, interpolates
 * each character's alphabet position and passes the result to SetNumber for display.
 */
#include "screens/TweenText.h"

#include <cctype>

void TweenText::Awake() {
    mPanel = engine::Ref<engine::UIPanel>(GetComponent<engine::UIPanel>());
    if (!mPanel) mWidget = engine::Ref<engine::UIWidget>(GetComponentInChildren<engine::UIWidget>(true));
}

void TweenText::SetNumber(const std::string& value) {
    _number = value;
    if (auto* label = dynamic_cast<engine::UILabel*>(mWidget.get())) label->SetText(header + value);
}

void TweenText::OnUpdate(float factor, bool) {
    // The change to from is kept, so later updates find equal lengths and from[i] stays in range.
    if (from.size() < to.size()) from.append(to.size() - from.size(), ' ');
    else if (from.size() > to.size()) from.resize(to.size());
    float f = engine::Clamp01(factor);
    std::string out(to.size(), ' ');
    for (size_t i = 0; i < to.size(); ++i) {
        auto lower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
        int start = static_cast<unsigned char>(from[i]) - (lower(from[i]) ? 96 : 64);
        int end = static_cast<unsigned char>(to[i]) - (lower(to[i]) ? 96 : 64);
        int base = lower(to[i]) ? 96 : 64;
        // From "a" to "e" at 0.5: 1 + (5 - 1) * 0.5 = 3, and 96 + 3 is "c"; the target's case sets
        // the base.
        float pos = static_cast<float>(start) + (static_cast<float>(end) - static_cast<float>(start)) * f;
        out[i] = static_cast<char>(base + static_cast<int>(pos));
    }
    SetNumber(out);
}

void TweenText::DeclareFields(engine::FieldList<TweenText>& f) {
    engine::UITweener::DeclareFields(f);
    f("from", &TweenText::from)("to", &TweenText::to)("header", &TweenText::header);
}

CADENCE_COMPONENT(TweenText);
