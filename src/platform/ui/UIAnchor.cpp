#include "platform/ui/UIAnchor.h"

#include "platform/Log.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIWidget.h"

#include <algorithm>

namespace engine {

namespace {

// The shift of an anchored side and the growth of a stretch along one axis, for `extra` units of screen
// beyond the written layout.
struct Axis {
    float shift = 0;
    float grow = 0;
};

Axis Along(const std::string& how, float extra, float authoredSize, float maxSize, const char* low, const char* high,
           const std::string& who) {
    if (how == low) return {-extra * 0.5f, 0};
    if (how == high) return {extra * 0.5f, 0};
    if (how == "stretch") {
        float grow = extra;
        if (maxSize > 0) grow = std::clamp(maxSize - authoredSize, 0.0f, extra);
        return {0, grow};
    }
    if (how != "centre" && how != "center" && !how.empty())
        Debug::LogWarning("UIAnchor on " + who + ": unknown anchor \"" + how + "\" (left/right/top/bottom/centre/stretch); kept centred");
    return {};
}

}  // namespace

void UIAnchor::Capture() {
    if (captured_) return;
    captured_ = true;
    authoredPosition_ = transform()->localPosition();
    if (const UIWidget* w = GetComponent<UIWidget>()) authoredSize_ = w->size;
}

void UIAnchor::Awake() {
    Capture();
    Apply();
}

void UIAnchor::Update() {
    if (UIRoot::VirtualSize() != appliedFor_) Apply();
}

void UIAnchor::Apply() {
    Capture();
    const Vector2 v = UIRoot::VirtualSize();
    appliedFor_ = v;
    const std::string who = gameObject() ? gameObject()->name : std::string();
    const Axis x = Along(horizontal, v.x - UIRoot::kVirtualWidth, authoredSize_.x, maxWidth, "left", "right", who);
    const Axis y = Along(vertical, v.y - UIRoot::kVirtualHeight, authoredSize_.y, maxHeight, "bottom", "top", who);
    transform()->SetLocalPosition({authoredPosition_.x + x.shift, authoredPosition_.y + y.shift, authoredPosition_.z});
    if (UIWidget* w = GetComponent<UIWidget>()) w->size = {authoredSize_.x + x.grow, authoredSize_.y + y.grow};
}

void UIAnchor::ApplyAll(GameObject* root) {
    if (!root) return;
    for (UIAnchor* a : root->GetComponentsInChildren<UIAnchor>(true)) a->Apply();
}

CADENCE_COMPONENT(UIAnchor);

}  // namespace engine
