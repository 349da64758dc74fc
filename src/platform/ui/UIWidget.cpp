/*
 * Works out the rectangles of widgets and panels and finds the panel that clips a component, which
 * hit testing and scrolling build on.
 */
#include "platform/ui/UIWidget.h"

#include "platform/ui/UIRoot.h"

namespace engine {

UIPanel* UIWidget::panel() const { return GetComponentInParent<UIPanel>(); }

const UIPanel* UIPanel::ClipOf(const Component& c) {
    // Starts at the component's own object and climbs, so the nearest enabled clipping panel wins
    // and clipping panels further up are not consulted.
    for (const Transform* t = c.transform(); t; t = t->parent())
        for (const UIPanel* p : t->gameObject()->GetComponents<UIPanel>())
            if (p->enabled() && p->clipping) return p;
    return nullptr;
}

Vector4 UIPanel::ClipRectInRoot() const {
    const Vector4 local{-clipSize.x * 0.5f, -clipSize.y * 0.5f, clipSize.x, clipSize.y};
    const UIRoot* root = GetComponentInParent<UIRoot>();
    Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    for (const Vector3& k : {Vector3{local.x, local.y, 0}, Vector3{local.x + local.z, local.y + local.w, 0}}) {
        Vector3 w = transform()->TransformPoint(k);
        Vector3 r = root ? root->transform()->InverseTransformPoint(w) : w;
        lo = glm::min(lo, Vector2(r.x, r.y));
        hi = glm::max(hi, Vector2(r.x, r.y));
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// The pivot is a fraction of the size: a 100 x 40 widget with pivot (0.5, 0.5) gives (-50, -20,
// 100, 40).
Vector4 UIWidget::localRect() const { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }

CADENCE_COMPONENT(UIWidget);
CADENCE_COMPONENT(UILabel);
CADENCE_COMPONENT(UISprite);
CADENCE_COMPONENT(UIPanel);

}  // namespace engine
