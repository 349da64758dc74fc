#pragma once
// Holds a widget to the edges of the virtual screen, whatever its shape. The content is written for the
// portrait 720 x 1280 screen; where the screen is wider or taller (UIRoot::VirtualSize), an anchored
// object keeps the distance it was written with to its edge, and a stretched one grows with the screen
// (its widget's size along that axis, up to `maxWidth` / `maxHeight` when set). At 720 x 1280 nothing
// moves. Meant for objects whose parent sits at the root's centre unscaled (a screen's or a popup's
// direct children); an anchored object is not also moved by code or a position tween.
//   {"type": "UIAnchor", "horizontal": "left", "vertical": "top"}
//   {"type": "UIAnchor", "horizontal": "stretch", "vertical": "stretch"}    (a background, a dim)
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <string>

namespace engine {

class UIAnchor : public Component {
public:
    std::string horizontal = "centre";  // "left", "right", "centre" or "stretch"
    std::string vertical = "centre";    // "top", "bottom", "centre" or "stretch"
    float maxWidth = 0;                 // a stretch grows no wider (virtual units); 0 = the whole screen
    float maxHeight = 0;

    void Awake() override;
    void OnEnable() override { Apply(); }
    void Update() override;
    // Places the object for the current virtual screen.
    void Apply();
    // Every anchor under `root` (active or not) placed for the current screen: a screen size set between
    // frames shows in the next picture and the next hit test without waiting for the anchors' updates.
    static void ApplyAll(GameObject* root);

    static void DeclareFields(FieldList<UIAnchor>& f) {
        f("horizontal", &UIAnchor::horizontal)("vertical", &UIAnchor::vertical)("maxWidth", &UIAnchor::maxWidth)(
            "maxHeight", &UIAnchor::maxHeight);
    }

private:
    void Capture();
    bool captured_ = false;
    Vector3 authoredPosition_{0, 0, 0};
    Vector2 authoredSize_{0, 0};
    Vector2 appliedFor_{0, 0};
};

}  // namespace engine
