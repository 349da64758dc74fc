#include "platform/ui/UIFocus.h"

#include "platform/Input.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// How many covered buttons the focus remembers to come back to (popups rarely stack deeper).
constexpr size_t kCoveredKept = 8;

bool Pressable(const GameObject* go) {
    if (!go || go->destroyPending() || !go->activeInHierarchy()) return false;
    const auto* c = go->GetComponent<UIBoxCollider>();
    if (!c || !c->enabled()) return false;
    for (auto* b : go->GetComponents<UIButton>())
        if (b->enabled() && b->isEnabled) return true;
    return false;
}

int PanelDepthOf(const GameObject* go) {
    const UIPanel* p = go->GetComponentInParent<UIPanel>();
    return p ? p->depth : 0;
}

Vector4 RectOf(const GameObject* go) { return UIRoot::VirtualRectOf(*go->GetComponent<UIBoxCollider>()); }

Vector2 Centre(const Vector4& r) { return {r.x + r.z * 0.5f, r.y + r.w * 0.5f}; }

bool Contains(const Vector4& r, const Vector2& p) { return p.x >= r.x && p.x <= r.x + r.z && p.y >= r.y && p.y <= r.y + r.w; }

// Where a button would be pressed: its middle, brought inside its list's window when scrolled out of it
// (a card just past the window can still take the focus; the list scrolls it in).
Vector2 PressPoint(const GameObject* go) {
    Vector2 p = Centre(RectOf(go));
    if (const UIPanel* clip = UIPanel::ClipOf(*go->transform())) {
        const Vector4 k = clip->ClipRectInRoot();
        p.x = std::clamp(p.x, k.x, k.x + k.z);
        p.y = std::clamp(p.y, k.y, k.y + k.w);
    }
    return p;
}

bool InsideItsWindow(const GameObject* go) {
    const UIPanel* clip = UIPanel::ClipOf(*go->transform());
    return !clip || Contains(clip->ClipRectInRoot(), Centre(RectOf(go)));
}

// The card of a list that holds `go` (the child of the list's content it lies under), null outside one.
GameObject* CardOf(const GameObject* go, UIScrollView*& list) {
    list = go->GetComponentInParent<UIScrollView>();
    if (!list || !list->content) return nullptr;
    for (Transform* t = go->transform(); t && t->parent(); t = t->parent())
        if (t->parent() == list->content.get()) return t->gameObject();
    return nullptr;
}

void ScrollIntoView(GameObject* go) {
    UIScrollView* list = nullptr;
    GameObject* card = CardOf(go, list);
    if (!card) return;
    // A recycled list would give the card to another entry once it scrolls away: hold it by its entry.
    if (list->recycling())
        for (const auto& [c, entry] : list->Cards())
            if (c == card) list->CardFor(entry);
    if (const float d = list->DistanceOutside(card); d != 0) list->SetOffset(list->offset() + d);
}

constexpr std::pair<KeyCode, FocusMove> kMoveKeys[] = {{KeyCode::UpArrow, FocusMove::Up},
                                                       {KeyCode::DownArrow, FocusMove::Down},
                                                       {KeyCode::LeftArrow, FocusMove::Left},
                                                       {KeyCode::RightArrow, FocusMove::Right}};

bool Pressed(FocusMove& move) {
    for (const auto& [k, m] : kMoveKeys)
        if (Input::GetKeyDown(k)) {
            move = m;
            return true;
        }
    return false;
}

bool Held(FocusMove move) {
    for (const auto& [k, m] : kMoveKeys)
        if (m == move) return Input::GetKey(k);
    return false;
}

// A step of a direction held down: its first press, then the repeats (on the real clock, since a paused
// game stops its own).
bool Stepped(UIFocus::State& s, FocusMove& move) {
    if (Pressed(move)) {
        s.holding = true;
        s.held = move;
        s.heldFor = 0;
        return true;
    }
    if (!s.holding || !Held(s.held)) {
        s.holding = false;
        return false;
    }
    s.heldFor += Time::unscaledDeltaTime;
    if (s.heldFor < UIFocus::kRepeatDelay) return false;
    s.heldFor -= UIFocus::kRepeatEvery;
    move = s.held;
    return true;
}

}  // namespace

bool UIFocus::InFront(const GameObject* button) {
    if (!Pressable(button)) return false;
    const int depth = PanelDepthOf(button);
    const Vector2 p = PressPoint(button);
    for (auto* c : World::Get().FindObjectsOfType<UIBoxCollider>()) {
        if (!c->enabled() || c->gameObject() == button) continue;
        if (PanelDepthOf(c->gameObject()) <= depth) continue;
        if (Contains(UIRoot::VirtualRectOf(*c), p)) return false;
    }
    return true;
}

std::vector<GameObject*> UIFocus::FrontButtons() {
    std::vector<GameObject*> out;
    for (auto* c : World::Get().FindObjectsOfType<UIBoxCollider>()) {
        GameObject* go = c->gameObject();
        if (std::find(out.begin(), out.end(), go) == out.end() && InFront(go)) out.push_back(go);
    }
    return out;
}

GameObject* UIFocus::Next(const GameObject* from, FocusMove move, const std::vector<GameObject*>& among) {
    if (!from || !from->GetComponent<UIBoxCollider>()) return nullptr;
    const Vector4 a = RectOf(from);
    const Vector2 ca = Centre(a);
    // The axis of the move (0: x, 1: y) and its sense.
    const int axis = (move == FocusMove::Left || move == FocusMove::Right) ? 0 : 1;
    const float sense = (move == FocusMove::Right || move == FocusMove::Up) ? 1.0f : -1.0f;
    GameObject* best = nullptr;
    float bestScore = std::numeric_limits<float>::max(), bestAlong = 0;
    for (GameObject* go : among) {
        if (go == from) continue;
        const Vector4 b = RectOf(go);
        const Vector2 cb = Centre(b);
        const float along = (cb[axis] - ca[axis]) * sense;
        if (along < 1) continue;  // not that way
        // How far it is that way: the gap between the edges that face each other (none for buttons
        // that overlap, such as a button on a card). How far off the row or column: the gap between the
        // two across the move (none when they share the row), then their middles' distance across it.
        // A button in the same row or column wins over a nearer one off to the side.
        const int across = 1 - axis;
        const float lead = sense > 0 ? a[axis] + (axis ? a.w : a.z) : a[axis];
        const float trail = sense > 0 ? b[axis] : b[axis] + (axis ? b.w : b.z);
        const float gap = std::max(0.0f, (trail - lead) * sense);
        const float aLo = a[across], aHi = a[across] + (across ? a.w : a.z);
        const float bLo = b[across], bHi = b[across] + (across ? b.w : b.z);
        const float offRow = std::max({0.0f, bLo - aHi, aLo - bHi});
        const float aside = std::fabs(cb[across] - ca[across]);
        const float score = gap + 2 * offRow + 0.5f * aside;
        if (score < bestScore || (score == bestScore && along < bestAlong)) {
            best = go;
            bestScore = score;
            bestAlong = along;
        }
    }
    return best;
}

GameObject* UIFocus::Default() {
    // Back to the newest button a front since gone had covered, when it is in front again.
    while (!state.covered.empty()) {
        GameObject* go = state.covered.back().get();
        if (go && InFront(go)) {
            state.covered.pop_back();
            return go;
        }
        if (go && !go->destroyPending() && go->activeInHierarchy()) break;  // still covered: the front above chooses
        state.covered.pop_back();
    }
    if (hooks.preferred)
        if (GameObject* go = hooks.preferred(); go && InFront(go)) return go;
    GameObject* best = nullptr;
    Vector2 bestAt{0, 0};
    for (GameObject* go : FrontButtons()) {
        if (!InsideItsWindow(go)) continue;
        const Vector2 c = Centre(RectOf(go));
        if (!best || c.y > bestAt.y + 1 || (std::fabs(c.y - bestAt.y) <= 1 && c.x < bestAt.x)) {
            best = go;
            bestAt = c;
        }
    }
    return best;
}

void UIFocus::Focus(GameObject* button) {
    state.shown = true;
    if (!button || state.focused.get() == button) {
        if (button) ScrollIntoView(button);
        return;
    }
    state.focused = Ref<GameObject>(button);
    ScrollIntoView(button);
    if (Trace::enabled()) Trace::Write("ui_focus", {{"object", button->name}});
}

void UIFocus::Step() {
    // While the arrows steer there is no focus; whether it shows is kept, so a controller player's
    // pause popup comes up with its focus drawn.
    if (hooks.walkable && !hooks.walkable()) {
        state.focused = Ref<GameObject>();
        state.holding = false;  // an arrow held to steer does not walk the popup that comes up
        return;
    }
    if (Input::GetMouseButtonDown(0)) state.shown = false;  // the pointer has taken over

    // The focused button went: remember it when only covered, and follow the new front when shown.
    if (GameObject* f = state.focused.get(); !f) {
        state.focused = Ref<GameObject>();
    } else if (!InFront(f)) {
        if (!f->destroyPending() && f->activeInHierarchy()) {
            state.covered.push_back(state.focused);
            if (state.covered.size() > kCoveredKept) state.covered.erase(state.covered.begin());
        }
        state.focused = Ref<GameObject>();
    }
    if (!state.focused && state.shown)
        if (GameObject* d = Default()) Focus(d);

    FocusMove move{};
    if (Stepped(state, move)) {
        // The first press shows where the focus is; the next ones move it.
        if (!state.focused) Focus(Default());
        else if (!state.shown) Focus(state.focused.get());
        else if (GameObject* next = Next(state.focused.get(), move, FrontButtons())) Focus(next);
    }
    if (Input::GetKeyDown(KeyCode::Return)) {
        if (!state.focused) Focus(Default());
        if (GameObject* f = state.focused.get()) {
            state.shown = true;
            SendClick(f);
        }
    }
}

bool UIFocus::HighlightRect(Vector4& rect) {
    const GameObject* f = state.focused.get();
    if (!state.shown || !f || !Pressable(f)) return false;
    rect = RectOf(f);
    if (const UIPanel* clip = UIPanel::ClipOf(*f->transform())) {
        const Vector4 k = clip->ClipRectInRoot();
        const float x0 = std::max(rect.x, k.x), y0 = std::max(rect.y, k.y);
        const float x1 = std::min(rect.x + rect.z, k.x + k.z), y1 = std::min(rect.y + rect.w, k.y + k.w);
        if (x1 <= x0 || y1 <= y0) return false;
        rect = {x0, y0, x1 - x0, y1 - y0};
    }
    return true;
}

}  // namespace engine
