#pragma once
// Hits and clicks. Content wires a button or a tween's end to a method a component published by name:
//   "onClick": [{"target": "#Buttons/Retry", "component": "EndScreen", "method": "RetryBtn", "arg": ""}]
// Code can also listen directly (UIEventListener::Get(go)->onClick = ...), as the popups' dimmed
// backgrounds do.
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

// One content-wired call: a published method of a component on a target object.
struct EventDelegate {
    Ref<GameObject> target;
    std::string component;  // component type name; empty = the first component that publishes `method`
    std::string method;
    std::string arg;        // text argument handed to the method

    // Calls it. False (with the reason in the log) when the target is gone or has no such method.
    bool Execute(GameObject* sender) const;

    static void DeclareFields(FieldList<EventDelegate>& f) {
        f("target", &EventDelegate::target)("component", &EventDelegate::component)("method", &EventDelegate::method)(
            "arg", &EventDelegate::arg);
    }
};

// Runs every delegate of a list in order (a delegate whose call fails does not stop the others).
void ExecuteAll(const std::vector<EventDelegate>& list, GameObject* sender);

// The hit box of a clickable object. A size of zero takes the size and pivot of the widget on the same
// object, so most buttons only need the component.
class UIBoxCollider : public Component {
public:
    Vector2 center{0, 0};
    Vector2 size{0, 0};

    // The box in the object's local units: x min, y min, width, height.
    Vector4 localRect() const;

    static void DeclareFields(FieldList<UIBoxCollider>& f) { f("center", &UIBoxCollider::center)("size", &UIBoxCollider::size); }
};

// A button: clicking its collider runs onClick (content-wired) unless it is disabled.
class UIButton : public Component {
public:
    bool isEnabled = true;
    std::vector<EventDelegate> onClick;

    static void DeclareFields(FieldList<UIButton>& f) { f("isEnabled", &UIButton::isEnabled)("onClick", &UIButton::onClick); }
};

// Code-side listener for clicks on an object.
class UIEventListener : public Component {
public:
    std::function<void(GameObject*)> onClick;

    // The listener on `go`, added when it has none.
    static UIEventListener* Get(GameObject* go);
    static void DeclareFields(FieldList<UIEventListener>&) {}
};

// Delivers a click to an object: its buttons' lists and its listeners. Returns true when anything took it.
bool SendClick(GameObject* go);
// Called as a click reaches an enabled button (the button's sound); null for none.
void SetClickSound(void (*sound)());

}  // namespace engine
