#include "platform/ui/UIEvents.h"

#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/ui/UIWidget.h"

namespace engine {

bool EventDelegate::Execute(GameObject* sender) const {
    GameObject* go = target.get();
    if (!go) {
        Debug::LogError("UI event: the target of \"" + method + "\" is missing or destroyed");
        return false;
    }
    // A named component is the only candidate: if it lacks the method, the others are not tried.
    if (!component.empty()) {
        Component* c = go->GetComponentByTypeName(component);
        if (!c) {
            Debug::LogError("UI event: \"" + go->name + "\" has no component " + component + " for \"" + method + "\"");
            return false;
        }
        if (!c->InvokeMethod(method, MethodArgs{arg, sender})) {
            Debug::LogError("UI event: " + component + " on \"" + go->name + "\" publishes no method \"" + method + "\"");
            return false;
        }
        return true;
    }
    // With no component named, the first one that publishes the method gets the call and later
    // ones are not asked. Returning at once also means the loop never continues over a list the
    // handler may have changed.
    for (auto& c : go->components())
        if (c->typeInfo() && c->typeInfo()->FindMethod(method)) return c->InvokeMethod(method, MethodArgs{arg, sender});
    Debug::LogError("UI event: no component on \"" + go->name + "\" publishes \"" + method + "\"");
    return false;
}

void ExecuteAll(const std::vector<EventDelegate>& list, GameObject* sender) {
    // A handler may change the list (or destroy its owner), so run over a copy.
    std::vector<EventDelegate> copy = list;
    for (const auto& d : copy) d.Execute(sender);
}

Vector4 UIBoxCollider::localRect() const {
    // One positive side is enough for the explicit size to win over the widget. Centre (10, 0)
    // with size (100, 40) gives x -40, y -20, width 100, height 40.
    if (size.x > 0 || size.y > 0) return {center.x - size.x * 0.5f, center.y - size.y * 0.5f, size.x, size.y};
    if (auto* w = GetComponent<UIWidget>()) {
        Vector4 r = w->localRect();
        return {r.x + center.x, r.y + center.y, r.z, r.w};
    }
    return {center.x, center.y, 0, 0};
}

UIEventListener* UIEventListener::Get(GameObject* go) {
    if (!go) return nullptr;
    auto* l = go->GetComponent<UIEventListener>();
    return l ? l : go->AddComponent<UIEventListener>();
}

namespace {
void (*g_clickSound)() = nullptr;
}  // namespace

void SetClickSound(void (*sound)()) { g_clickSound = sound; }

bool SendClick(GameObject* go) {
    if (!go) return false;
    Ref<GameObject> keep(go);
    bool any = false;
    if (Trace::enabled()) Trace::Write("ui_click", {{"object", go->name}});
    for (auto* b : go->GetComponents<UIButton>()) {
        if (!b->enabled() || !b->isEnabled) continue;
        if (!any && g_clickSound) g_clickSound();
        any = true;
        ExecuteAll(b->onClick, go);
        if (!keep) return true;
    }
    for (auto* l : go->GetComponents<UIEventListener>()) {
        if (!l->enabled() || !l->onClick) continue;
        any = true;
        auto fn = l->onClick;
        fn(go);
        if (!keep) return true;
    }
    return any;
}

CADENCE_COMPONENT(UIBoxCollider);
CADENCE_COMPONENT(UIButton);
CADENCE_COMPONENT(UIEventListener);

}  // namespace engine
