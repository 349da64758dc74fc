#include "platform/ui/UIRoot.h"

#include "platform/Input.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UIFocus.h"
#include "platform/ui/UIWidget.h"

#include <algorithm>

namespace engine {

namespace {

// Takes all four corners through world space into the root's space and keeps their bounding box,
// so a rotated rectangle comes out as the larger upright one that encloses it.
Vector4 RectToRoot(const Component& c, const Vector4& local) {
    const UIRoot* root = c.GetComponentInParent<UIRoot>();
    Transform* t = c.transform();
    Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    const Vector3 corners[4] = {{local.x, local.y, 0},
                                {local.x + local.z, local.y, 0},
                                {local.x, local.y + local.w, 0},
                                {local.x + local.z, local.y + local.w, 0}};
    for (const auto& k : corners) {
        Vector3 w = t->TransformPoint(k);
        Vector3 r = root ? root->transform()->InverseTransformPoint(w) : w;
        lo = glm::min(lo, Vector2(r.x, r.y));
        hi = glm::max(hi, Vector2(r.x, r.y));
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// A widget on the object itself decides; otherwise the highest depth among the child widgets
// counts. The first one found seeds the maximum, so depths -5 and -2 give -2 rather than 0.
int WidgetDepthOf(const GameObject* go) {
    if (auto* w = go->GetComponent<UIWidget>()) return w->depth;
    int best = 0;
    bool any = false;
    for (auto* w : go->GetComponentsInChildren<UIWidget>()) {
        best = any ? std::max(best, w->depth) : w->depth;
        any = true;
    }
    return best;
}

struct Candidate {
    GameObject* go;
    int panelDepth;
    int widgetDepth;
    size_t order;
};

}  // namespace

Vector2 UIRoot::VirtualSizeFor(int screenWidth, int screenHeight) {
    const float w = static_cast<float>(std::max(1, screenWidth)), h = static_cast<float>(std::max(1, screenHeight));
    // Compared as products, so the portrait shapes (720 x 1280, 540 x 960) come out exact.
    if (w * kVirtualHeight >= h * kVirtualWidth) return {kVirtualHeight * w / h, kVirtualHeight};
    return {kVirtualWidth, kVirtualWidth * h / w};
}

void UIRoot::Awake() { Screen::SetInterfaceFit(Screen::InterfaceFit::Window); }

Vector2 UIRoot::VirtualSize() { return VirtualSizeFor(Screen::width(), Screen::height()); }

Vector2 UIRoot::ScreenToVirtual(const Vector2& px) {
    const float w = static_cast<float>(std::max(1, Screen::width()));
    const float h = static_cast<float>(std::max(1, Screen::height()));
    const Vector2 v = VirtualSize();
    return {px.x / w * v.x - v.x * 0.5f, px.y / h * v.y - v.y * 0.5f};
}

Vector2 UIRoot::VirtualToScreen(const Vector2& p) {
    const float w = static_cast<float>(std::max(1, Screen::width()));
    const float h = static_cast<float>(std::max(1, Screen::height()));
    const Vector2 v = VirtualSize();
    return {(p.x + v.x * 0.5f) / v.x * w, (p.y + v.y * 0.5f) / v.y * h};
}

Vector4 UIRoot::VirtualRectOf(const UIBoxCollider& collider) { return RectToRoot(collider, collider.localRect()); }
Vector4 UIRoot::VirtualRectOf(const UIWidget& widget) { return RectToRoot(widget, widget.localRect()); }

Vector2 UIRoot::ScreenPointOf(const GameObject* go) {
    if (!go) return {0, 0};
    Vector4 r;
    if (auto* c = go->GetComponent<UIBoxCollider>()) r = VirtualRectOf(*c);
    else if (auto* w = go->GetComponent<UIWidget>()) r = RectToRoot(*w, w->localRect());
    else r = RectToRoot(*go->transform(), {0, 0, 0, 0});
    return VirtualToScreen({r.x + r.z * 0.5f, r.y + r.w * 0.5f});
}

std::vector<GameObject*> UIRoot::HitTestAll(const Vector2& screenPixels) {
    Vector2 p = ScreenToVirtual(screenPixels);
    std::vector<Candidate> hits;
    size_t order = 0;
    for (auto* c : World::Get().FindObjectsOfType<UIBoxCollider>()) {
        ++order;
        if (!c->enabled()) continue;
        Vector4 r = VirtualRectOf(*c);
        if (p.x < r.x || p.x > r.x + r.z || p.y < r.y || p.y > r.y + r.w) continue;
        // Scrolled out of its list's window: not there to be pressed.
        if (const UIPanel* clip = UIPanel::ClipOf(*c)) {
            Vector4 k = clip->ClipRectInRoot();
            if (p.x < k.x || p.x > k.x + k.z || p.y < k.y || p.y > k.y + k.w) continue;
        }
        GameObject* go = c->gameObject();
        const UIPanel* panel = go->GetComponentInParent<UIPanel>();
        // A collider under no panel competes as if its panel depth were 0.
        hits.push_back({go, panel ? panel->depth : 0, WidgetDepthOf(go), order});
    }
    std::sort(hits.begin(), hits.end(), [](const Candidate& a, const Candidate& b) {
        if (a.panelDepth != b.panelDepth) return a.panelDepth > b.panelDepth;
        if (a.widgetDepth != b.widgetDepth) return a.widgetDepth > b.widgetDepth;
        // The order number is unique per collider, so std::sort, which is not stable, still has a
        // definite answer for equal depths.
        return a.order > b.order;
    });
    std::vector<GameObject*> out;
    for (auto& h : hits)
        if (out.empty() || out.back() != h.go) out.push_back(h.go);
    return out;
}

GameObject* UIRoot::HitTest(const Vector2& screenPixels) {
    auto all = HitTestAll(screenPixels);
    return all.empty() ? nullptr : all.front();
}

void UICamera::Update() {
    // Another live camera already turned this frame's pointer into clicks.
    if (pointer.handledFrame == Time::frameCount && pointer.handledBy && pointer.handledBy.get() != this) return;
    pointer.handledFrame = Time::frameCount;
    pointer.handledBy = Ref<UICamera>(this);
    glm::vec3 mp = Input::mousePosition();
    Vector2 point(mp.x, mp.y);
    if (Input::GetMouseButtonDown(0)) pointer.pressedObject = Ref<GameObject>(UIRoot::HitTest(point));
    if (Input::GetMouseButtonUp(0)) {
        GameObject* pressed = pointer.pressedObject.get();
        pointer.pressedObject = Ref<GameObject>();
        // A click is a press and a release on the same object, as on a phone.
        if (pressed && UIRoot::HitTest(point) == pressed) {
            pointer.lastClicked = Ref<GameObject>(pressed);
            SendClick(pressed);
        }
    }
    UIFocus::Step();
}

GameObject* AddChild(GameObject* parent, const GameObject* templateGo) {
    if (!templateGo) return nullptr;
    GameObject* go = Instantiate(templateGo, parent ? parent->transform() : nullptr, false);
    if (!go) return nullptr;
    Transform* t = go->transform();
    // Overwrites the local placement so the template's own position, rotation and scale do not
    // carry over.
    t->SetLocalPosition(Vec3::zero);
    t->SetLocalRotation(IdentityRotation());
    t->SetLocalScale(Vec3::one);
    if (parent) go->layer = parent->layer;
    return go;
}

CADENCE_COMPONENT(UIRoot);
CADENCE_COMPONENT(UICamera);

}  // namespace engine
