#pragma once
// Base of every popup: the dimmed background that acts as "back", the back key (which does nothing while
// a popup shows), and the time scale put back to 1 when a popup goes.
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"

#include <string>

class BasePopup : public engine::Component {
public:
    bool ResetOnBegin = true;
    engine::Ref<engine::UISprite> blackBkg;
    bool startEscape = false;

    void Awake() override;
    void Start() override;
    virtual void OnBackBtnClick() = 0;
    void Update() override;
    virtual void OnAndroidBackBtnTouch() {}
    virtual void OnNewPopup(const std::string& /*newPopup*/) {}
    virtual void OnDestroyFrontPopup() {}
    void OnDestroy() override;

    void OnClickBlackBkg(engine::GameObject* go);

    static void DestroyPopup(BasePopup* popup);
    // Loads "GUI/Popup/" + name, names the instance `name`, stacks it at (0, 0) and returns it (null when
    // there is no such template).
    static engine::GameObject* GeneralCreate(const std::string& popupStrName, bool isAlwaysOntop);

    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        f("ResetOnBegin", &BasePopup::ResetOnBegin)("blackBkg", &BasePopup::blackBkg);
        f.Method("OnBackBtnClick", &BasePopup::OnBackBtnClick);
    }
};

// A marker with no behaviour.
class PopupAutoClose : public engine::Component {
public:
    static void DeclareFields(engine::FieldList<PopupAutoClose>&) {}
};
