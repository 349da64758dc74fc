#pragma once
// A vertical list that scrolls: drag it with the pointer or turn the mouse wheel over it. A flick goes on
// gliding and slows down; the list stops at its ends. The object needs a UIPanel with clipping on (its
// window); `content` is the moved child that holds the entries (a grid). A drag that starts on an entry
// scrolls instead of pressing it.
#include "platform/GameObject.h"
#include "platform/Math.h"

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

    static void DeclareFields(FieldList<UIScrollView>& f) {
        f("content", &UIScrollView::content)("wheelStep", &UIScrollView::wheelStep)("deceleration", &UIScrollView::deceleration)(
            "dragThreshold", &UIScrollView::dragThreshold);
    }

private:
    bool PointerOnView(const Vector2& screenPoint) const;
    void Apply();

    bool haveBase_ = false;
    Vector3 base_{0, 0, 0};
    float offset_ = 0;
    float velocity_ = 0;
    bool pressing_ = false, dragging_ = false;
    float pressY_ = 0, pressOffset_ = 0;
};

}  // namespace engine
