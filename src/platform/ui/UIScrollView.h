#pragma once
// A vertical list that scrolls: drag it with the pointer or turn the mouse wheel over it. A flick goes on
// gliding and slows down; the list stops at its ends. The object needs a UIPanel with clipping on (its
// window); `content` is the moved child that holds the entries (a grid). A drag that starts on an entry
// scrolls instead of pressing it.
//
// A long list recycles its cards (SetEntries): only the entries whose cells lie in or next to the window
// have a card, and a card scrolled out of it is given to an entry scrolling in; so a list of thousands of
// entries costs what one of a few does.
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <functional>
#include <vector>

namespace engine {

class UIScrollView : public Component {
public:
    Ref<Transform> content;
    float wheelStep = 120;     // virtual units per wheel notch
    float deceleration = 5;    // how fast a flick dies out (per second, exponential)
    float dragThreshold = 12;  // pointer travel before a press becomes a drag (virtual units)

    void Start() override;
    void Update() override;

    // How far the content is scrolled up from where the template put it, 0..MaxOffset().
    float offset() const { return offset_; }
    float MaxOffset() const;
    void SetOffset(float offset);
    // The view's window in the root's virtual units (x min, y min, width, height).
    Vector4 ViewRect() const;
    // Where `go`'s widget (or collider) lies against the window: 0 inside it whole, > 0 below it (scroll
    // down by that much), < 0 above it.
    float DistanceOutside(const GameObject* go) const;
    bool dragging() const { return dragging_; }

    // Shows `count` entries through recycled cards laid out by the content's grid. `make` adds a new
    // card under the content; `bind` makes a card show an entry. Cards made before are dropped (the
    // caller removes them with the content's other children).
    using CardMaker = std::function<GameObject*()>;
    using CardBinder = std::function<void(GameObject* card, int entry)>;
    void SetEntries(int count, CardMaker make, CardBinder bind);
    bool recycling() const { return entries_ >= 0; }
    int entryCount() const { return entries_ < 0 ? 0 : entries_; }
    // The card showing `entry`, bound now when none does; it keeps showing that entry wherever the list
    // scrolls until another entry is asked for this way (what scrolls an entry into the window holds it
    // by its card). Null for an entry the list does not have.
    GameObject* CardFor(int entry);
    // The cards in use and the entries they show (entry order is not sibling order).
    std::vector<std::pair<GameObject*, int>> Cards() const;

    static void DeclareFields(FieldList<UIScrollView>& f) {
        f("content", &UIScrollView::content)("wheelStep", &UIScrollView::wheelStep)("deceleration", &UIScrollView::deceleration)(
            "dragThreshold", &UIScrollView::dragThreshold);
    }

private:
    bool PointerOnView(const Vector2& screenPoint) const;
    void Apply();
    // Gives the cards to the entries in and next to the window (and the held one), laying them out.
    void Recycle();
    int RowOf(int entry) const;

    struct Card {
        Ref<GameObject> go;
        int entry = -1;  // -1: spare (inactive)
    };
    std::vector<Card> cards_;
    int entries_ = -1;  // -1: not recycling
    int held_ = -1;
    int shownFirst_ = -1, shownLast_ = -2, shownHeld_ = -1;
    CardMaker make_;
    CardBinder bind_;

    bool haveBase_ = false;
    Vector3 base_{0, 0, 0};
    float offset_ = 0;
    float velocity_ = 0;
    bool pressing_ = false, dragging_ = false;
    float pressY_ = 0, pressOffset_ = 0;
};

}  // namespace engine
