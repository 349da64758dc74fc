#pragma once
// The interface root and the pointer. The root's transform is the centre of a virtual portrait screen of
// 720 x 1280 units; whatever the real screen size, a screen pixel maps onto that virtual screen by
// stretching (engine::Screen::width/height), so layouts and hit tests are the same headless and on the
// desktop. UICamera turns pointer presses into clicks on the top-most collider: highest panel depth, then
// highest widget depth, then the one listed last.
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <string>
#include <vector>

namespace engine {

class UIBoxCollider;

class UIRoot : public Component {
public:
    static constexpr float kVirtualWidth = 720;
    static constexpr float kVirtualHeight = 1280;

    // Screen pixels (origin bottom-left) -> virtual units around the root's centre, and back.
    static Vector2 ScreenToVirtual(const Vector2& screenPixels);
    static Vector2 VirtualToScreen(const Vector2& virtualPoint);

    // The virtual-space rectangle (x min, y min, width, height) a collider covers, measured from the root
    // it lives under (world space when it has none).
    static Vector4 VirtualRectOf(const UIBoxCollider& collider);
    // Screen pixel at the centre of an object's collider (or of its widget, or of its position).
    static Vector2 ScreenPointOf(const GameObject* go);
    // The object whose collider is top-most at a screen point, null for none.
    static GameObject* HitTest(const Vector2& screenPixels);
    // Every object hit at that point, top-most first.
    static std::vector<GameObject*> HitTestAll(const Vector2& screenPixels);

    static void DeclareFields(FieldList<UIRoot>&) {}
};

// The per-frame pointer step: a press picks the top-most collider, a release over the same object clicks
// it. One UICamera is enough; a second one in the world does nothing in a frame the first has handled.
class UICamera : public Component {
public:
    // Where the pointer is in its press-and-click, for the whole interface (class-wide: one pointer).
    struct Pointer {
        Ref<GameObject> pressedObject;  // pressed and not yet released; a scroll drag takes it away
        Ref<GameObject> lastClicked;
        int handledFrame = -1;  // the frame a camera last stepped the pointer, and which camera
        Ref<UICamera> handledBy;
        void Reset() { *this = Pointer{}; }
    };
    static Pointer pointer;

    void Update() override;
    static void DeclareFields(FieldList<UICamera>&) {}
};
// Out of the class: the record's member defaults are complete only once the class is.
inline UICamera::Pointer UICamera::pointer;

// Adds an instance of a template as a child of `parent`: local position zero, no rotation, scale one,
// the parent's layer. Returns the new object (null when there is no template).
GameObject* AddChild(GameObject* parent, const GameObject* templateGo);

}  // namespace engine
