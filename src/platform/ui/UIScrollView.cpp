#include "platform/ui/UIScrollView.h"

#include "platform/Input.h"
#include "platform/Time.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIWidget.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The rectangle of an object's widget or collider in the root's virtual units.
bool RootRectOf(const GameObject* go, Vector4& out) {
    if (!go) return false;
    Vector4 local;
    const Component* c = nullptr;
    if (auto* col = go->GetComponent<UIBoxCollider>()) {
        local = col->localRect();
        c = col;
    } else if (auto* w = go->GetComponent<UIWidget>()) {
        local = w->localRect();
        c = w;
    } else {
        return false;
    }
    const UIRoot* root = c->GetComponentInParent<UIRoot>();
    Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    for (const Vector3& k : {Vector3{local.x, local.y, 0}, Vector3{local.x + local.z, local.y + local.w, 0}}) {
        Vector3 w = c->transform()->TransformPoint(k);
        Vector3 r = root ? root->transform()->InverseTransformPoint(w) : w;
        lo = glm::min(lo, Vector2(r.x, r.y));
        hi = glm::max(hi, Vector2(r.x, r.y));
    }
    out = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    return true;
}

}  // namespace

void UIScrollView::Start() {
    if (Transform* t = content.get()) {
        base_ = t->localPosition();
        haveBase_ = true;
    }
}

Vector4 UIScrollView::ViewRect() const {
    if (const UIPanel* p = GetComponent<UIPanel>()) return p->ClipRectInRoot();
    return {-UIRoot::kVirtualWidth * 0.5f, -UIRoot::kVirtualHeight * 0.5f, UIRoot::kVirtualWidth, UIRoot::kVirtualHeight};
}

float UIScrollView::MaxOffset() const {
    Transform* t = content.get();
    if (!t) return 0;
    // The lowest edge of the entries, as they would lie unscrolled, against the window's bottom.
    float lowest = 1e30f;
    for (Transform* ch : t->children()) {
        if (!ch->gameObject()->activeSelf() || ch->gameObject()->destroyPending()) continue;
        Vector4 r;
        if (RootRectOf(ch->gameObject(), r)) lowest = std::min(lowest, r.y - offset_);
    }
    if (lowest > 1e29f) return 0;
    return std::max(0.0f, ViewRect().y - lowest);
}

void UIScrollView::SetOffset(float offset) {
    offset_ = std::clamp(offset, 0.0f, MaxOffset());
    Apply();
}

void UIScrollView::Apply() {
    Transform* t = content.get();
    if (!t) return;
    if (!haveBase_) {
        base_ = t->localPosition();
        haveBase_ = true;
    }
    t->SetLocalPosition({base_.x, base_.y + offset_, base_.z});
}

float UIScrollView::DistanceOutside(const GameObject* go) const {
    Vector4 r;
    if (!RootRectOf(go, r)) return 0;
    const Vector4 v = ViewRect();
    if (r.y < v.y) return v.y - r.y;                      // below the window: scroll down
    if (r.y + r.w > v.y + v.w) return (v.y + v.w) - (r.y + r.w);  // above it: scroll up
    return 0;
}

bool UIScrollView::PointerOnView(const Vector2& screenPoint) const {
    const Vector2 p = UIRoot::ScreenToVirtual(screenPoint);
    const Vector4 v = ViewRect();
    if (p.x < v.x || p.x > v.x + v.z || p.y < v.y || p.y > v.y + v.w) return false;
    // Something above the list (a popup) takes the pointer instead.
    const GameObject* hit = UIRoot::HitTest(screenPoint);
    return !hit || hit->transform()->IsChildOf(transform());
}

void UIScrollView::Update() {
    if (!content) return;
    const float dt = Time::unscaledDeltaTime;
    const glm::vec3 mp = Input::mousePosition();
    const Vector2 screen(mp.x, mp.y);
    const float y = UIRoot::ScreenToVirtual(screen).y;
    const float before = offset_;
    // Measured while the entries still stand at the offset: MaxOffset reads their place less the offset,
    // which holds only until the offset changes below and the content has not moved with it yet.
    const float limit = MaxOffset();

    if (Input::mouseScrollDelta() != 0 && PointerOnView(screen)) {
        velocity_ = 0;
        offset_ -= Input::mouseScrollDelta() * wheelStep;
    }
    if (Input::GetMouseButtonDown(0) && PointerOnView(screen)) {
        pressing_ = true;
        dragging_ = false;
        pressY_ = y;
        pressOffset_ = offset_;
        velocity_ = 0;
    } else if (pressing_ && Input::GetMouseButton(0)) {
        const float travel = y - pressY_;
        if (!dragging_ && std::fabs(travel) > dragThreshold) {
            dragging_ = true;
            // The press turned into a scroll: its release must not press the entry it started on.
            UICamera::pointer.pressedObject = Ref<GameObject>();
        }
        if (dragging_) {
            const float next = pressOffset_ + travel;
            if (dt > 0) velocity_ = velocity_ * 0.5f + 0.5f * (next - offset_) / dt;
            offset_ = next;
        }
    } else if (pressing_) {
        pressing_ = false;
        if (!dragging_) velocity_ = 0;
        dragging_ = false;
    } else if (velocity_ != 0) {
        offset_ += velocity_ * dt;
        velocity_ *= std::exp(-deceleration * dt);
        if (std::fabs(velocity_) < 20) velocity_ = 0;
    }
    if (offset_ < 0 || offset_ > limit) velocity_ = 0;
    offset_ = std::clamp(offset_, 0.0f, limit);
    if (offset_ != before || !haveBase_) Apply();
}

CADENCE_COMPONENT(UIScrollView);

}  // namespace engine
