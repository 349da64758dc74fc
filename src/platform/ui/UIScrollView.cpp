#include "platform/ui/UIScrollView.h"

#include "platform/Input.h"
#include "platform/Time.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UIGrid.h"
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
        // Offsets are added to this stored position rather than to the current one, so repeated
        // calls to Apply do not pile up.
        base_ = t->localPosition();
        haveBase_ = true;
    }
}

Vector4 UIScrollView::ViewRect() const {
    if (const UIPanel* p = GetComponent<UIPanel>()) return p->ClipRectInRoot();
    const Vector2 v = UIRoot::VirtualSize();
    return {-v.x * 0.5f, -v.y * 0.5f, v.x, v.y};
}

float UIScrollView::MaxOffset() const {
    Transform* t = content.get();
    if (!t) return 0;
    if (recycling()) {
        // The last entry's lowest edge, from any card's: the cards are alike, one cell apart.
        const UIGrid* grid = t->gameObject()->GetComponent<UIGrid>();
        for (const Card& c : cards_) {
            Vector4 r;
            if (!grid || c.entry < 0 || !c.go || !RootRectOf(c.go.get(), r)) continue;
            const UIRoot* root = GetComponentInParent<UIRoot>();
            auto rootY = [&](const Vector3& local) {
                const Vector3 w = t->TransformPoint(local);
                return root ? root->transform()->InverseTransformPoint(w).y : w.y;
            };
            const float step = rootY({0, 0, 0}) - rootY({0, -grid->cellHeight, 0});
            const float lowest = r.y - offset_ - static_cast<float>(RowOf(entries_ - 1) - RowOf(c.entry)) * step;
            return std::max(0.0f, ViewRect().y - lowest);
        }
        return 0;
    }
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
    Recycle();
}

// ---- recycled cards ---------------------------------------------------------------------------------

namespace {
// Entries per row of the grid's cells, or 0 when its rows do not follow the entries (a vertical grid
// that wraps, a horizontal one that never does): every entry then has a card.
int EntriesPerRow(const UIGrid& g) {
    if (g.arrangement == UIGrid::Arrangement::Horizontal) return g.maxPerLine > 0 ? g.maxPerLine : 0;
    return g.maxPerLine > 0 ? 0 : 1;
}
}  // namespace

int UIScrollView::RowOf(int entry) const {
    const UIGrid* g = content ? content->gameObject()->GetComponent<UIGrid>() : nullptr;
    const int perRow = g ? EntriesPerRow(*g) : 1;
    return perRow > 0 ? entry / perRow : 0;
}

void UIScrollView::SetEntries(int count, CardMaker make, CardBinder bind) {
    entries_ = std::max(0, count);
    make_ = std::move(make);
    bind_ = std::move(bind);
    cards_.clear();
    held_ = -1;
    shownFirst_ = -1;
    shownLast_ = -2;
    if (Transform* t = content.get())
        if (UIGrid* grid = t->gameObject()->GetComponent<UIGrid>())
            grid->cellOf = [this](const Transform* card) {
                for (const Card& c : cards_)
                    if (c.go && c.go->transform() == card) return c.entry;
                return -1;
            };
    Recycle();
    offset_ = std::clamp(offset_, 0.0f, MaxOffset());
    Apply();
}

void UIScrollView::Recycle() {
    Transform* t = content.get();
    if (!recycling() || !t) return;
    UIGrid* grid = t->gameObject()->GetComponent<UIGrid>();
    std::erase_if(cards_, [](const Card& c) { return !c.go || c.go->destroyPending(); });
    // The entries whose cells lie in the window, and a row either side (a card may reach into its
    // neighbours' cells).
    int first = 0, last = entries_ - 1;
    const int perRow = grid ? EntriesPerRow(*grid) : 0;
    if (perRow > 0 && grid->cellHeight > 0) {
        const Vector4 v = ViewRect();
        const UIRoot* root = GetComponentInParent<UIRoot>();
        auto contentY = [&](float rootY) {
            const Vector3 p(v.x, rootY, 0);
            return t->InverseTransformPoint(root ? root->transform()->TransformPoint(p) : p).y;
        };
        const float a = contentY(v.y), b = contentY(v.y + v.w);
        const float top = std::max(a, b), bottom = std::min(a, b);
        // Row r's cell is at y = -cellHeight * r.
        const int firstRow = static_cast<int>(std::floor(-top / grid->cellHeight)) - 1;
        const int lastRow = static_cast<int>(std::ceil(-bottom / grid->cellHeight)) + 1;
        first = std::max(0, firstRow * perRow);
        last = std::min(entries_ - 1, (lastRow + 1) * perRow - 1);
        // Some card always stands, so the list's extent can be measured from it however far it went.
        if (entries_ > 0 && first > last) first = last = std::clamp(first, 0, entries_ - 1);
    }
    const int held = held_ < entries_ ? held_ : -1;
    bool allShown = first == shownFirst_ && last == shownLast_ && held == shownHeld_;
    for (const Card& c : cards_) allShown = allShown && (c.entry < 0 || c.go->activeSelf());
    if (allShown) return;
    auto wanted = [&](int e) { return e >= 0 && ((e >= first && e <= last) || e == held); };
    std::vector<int> missing;
    for (int e = first; e <= last; ++e) missing.push_back(e);
    if (held >= 0 && !(held >= first && held <= last)) missing.push_back(held);
    std::sort(missing.begin(), missing.end());
    std::vector<size_t> spare;
    for (size_t i = 0; i < cards_.size(); ++i) {
        if (wanted(cards_[i].entry)) std::erase(missing, cards_[i].entry);
        else spare.push_back(i);
    }
    for (int e : missing) {
        size_t i;
        if (!spare.empty()) {
            i = spare.front();
            spare.erase(spare.begin());
        } else {
            GameObject* go = make_ ? make_() : nullptr;
            if (!go) break;
            cards_.push_back({Ref<GameObject>(go), -1});
            i = cards_.size() - 1;
        }
        Card& c = cards_[i];
        c.entry = e;
        if (!c.go->activeSelf()) c.go->SetActive(true);
        if (bind_) bind_(c.go.get(), e);
    }
    for (size_t i : spare) {
        cards_[i].entry = -1;
        if (cards_[i].go->activeSelf()) cards_[i].go->SetActive(false);
    }
    shownFirst_ = first;
    shownLast_ = last;
    shownHeld_ = held;
    if (grid) grid->Reposition();
}

GameObject* UIScrollView::CardFor(int entry) {
    if (!recycling() || entry < 0 || entry >= entries_) return nullptr;
    held_ = entry;
    Recycle();
    for (const Card& c : cards_)
        if (c.entry == entry && c.go) return c.go.get();
    return nullptr;
}

std::vector<std::pair<GameObject*, int>> UIScrollView::Cards() const {
    std::vector<std::pair<GameObject*, int>> out;
    for (const Card& c : cards_)
        if (c.entry >= 0 && c.go && !c.go->destroyPending()) out.emplace_back(c.go.get(), c.entry);
    return out;
}

float UIScrollView::DistanceOutside(const GameObject* go) const {
    Vector4 r;
    if (!RootRectOf(go, r)) return 0;
    const Vector4 v = ViewRect();
    // An entry bottom at -500 against a window bottom at -400 gives 100. An entry sticking out at
    // both ends is reported as below, since this test comes first.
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
    // A point that hits no collider, such as a gap between entries, still counts as on the list.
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
    else Recycle();  // entries may have come or gone (a card destroyed, the window moved)
}

CADENCE_COMPONENT(UIScrollView);

}  // namespace engine
