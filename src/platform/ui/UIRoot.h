#pragma once
// The interface root and the pointer. The root's transform is the centre of a virtual screen that holds
// the 720 x 1280 portrait layout the content is written in: a screen of that shape (or the phone's 540 x
// 960) is exactly that; a wider one keeps the height of 1280 units and grows wider, a taller one keeps the
// width of 720 and grows taller, so a unit stays square at any window shape (engine::Screen::width/height)
// and widgets anchored to an edge (UIAnchor) follow it. Layouts and hit tests are the same headless and
// on the desktop. UICamera turns pointer presses into clicks on the top-most collider: highest panel depth, then
// highest widget depth, then the one listed last.
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <string>
#include <vector>

namespace engine {

class UIBoxCollider;
class UIWidget;

class UIRoot : public Component {
public:
    static constexpr float kVirtualWidth = 720;
    static constexpr float kVirtualHeight = 1280;

    // The virtual screen at the current screen size: at least 720 x 1280, one side exactly that.
    static Vector2 VirtualSize();
    static Vector2 VirtualSizeFor(int screenWidth, int screenHeight);

    // Screen pixels (origin bottom-left) -> virtual units around the root's centre, and back.
    static Vector2 ScreenToVirtual(const Vector2& screenPixels);
    static Vector2 VirtualToScreen(const Vector2& virtualPoint);

    // The virtual-space rectangle (x min, y min, width, height) a collider covers, measured from the root
    // it lives under (world space when it has none).
    static Vector4 VirtualRectOf(const UIBoxCollider& collider);
    // The same for a widget's own rectangle.
    static Vector4 VirtualRectOf(const UIWidget& widget);
    // Screen pixel at the centre of an object's collider (or of its widget, or of its position).
    static Vector2 ScreenPointOf(const GameObject* go);
    // The object whose collider is top-most at a screen point, null for none.
    static GameObject* HitTest(const Vector2& screenPixels);
    // Every object hit at that point, top-most first.
    static std::vector<GameObject*> HitTestAll(const Vector2& screenPixels);

    // The interface anchors to the window's edges (UIAnchor), so it takes the whole window.
    void Awake() override;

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
