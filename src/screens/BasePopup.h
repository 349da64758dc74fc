#pragma once
// Base of every popup: the dimmed background that acts as "back", the back key (Escape), which does the
// same for the popup in front, and the time scale put back to 1 when a popup goes.
#include "platform/GameObject.h"
#include "screens/BackKey.h"
#include "platform/ui/UIWidget.h"

#include <string>

class BasePopup : public engine::Component {
public:
    bool ResetOnBegin = true;
    engine::Ref<engine::UISprite> blackBkg;
    BackKey backKey;

    void Awake() override;
    void Start() override;
    virtual void OnBackBtnClick() = 0;
    void Update() override;
    virtual void OnAndroidBackBtnTouch();
    virtual void OnNewPopup(const std::string& /*newPopup*/) {}
    virtual void OnDestroyFrontPopup() {}
    void OnDestroy() override;

    void OnClickBlackBkg(engine::GameObject* go);

    static void DestroyPopup(BasePopup* popup);
    // Loads "GUI/Popup/" + name, names the instance `name`, stacks it at (0, 0) and returns it (null when
    // there is no such template).
    static engine::GameObject* GeneralCreate(const std::string& popupStrName, bool isAlwaysOntop);

    // A popup of kind T that lives in its own slot (one at a time): replaces the slot's popup with a new
    // one from `templatePath`, stacked above everything; null (and a log line) when the template is
    // missing or carries no T.
    // The steps of CreateInSlot that do not depend on the kind.
    static engine::GameObject* InstantiateFromTemplate(const char* templatePath);
    static void ReportMissingKind(const char* templatePath, engine::GameObject* go);
    static void StackPopup(engine::GameObject* go);
    static void ClosePopup(BasePopup* popup);
    template <class T>
    static T* CreateInSlot(const char* templatePath, engine::Ref<T>& slot);
    // Closes the slot's popup (the front popup below it is told) and empties the slot.
    template <class T>
    static void DestroyInSlot(engine::Ref<T>& slot) {
        if (T* p = slot.get()) ClosePopup(p);
        slot = engine::Ref<T>();
    }

    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        f("ResetOnBegin", &BasePopup::ResetOnBegin)("blackBkg", &BasePopup::blackBkg);
        f.Method("OnBackBtnClick", &BasePopup::OnBackBtnClick);
    }
};

template <class T>
T* BasePopup::CreateInSlot(const char* templatePath, engine::Ref<T>& slot) {
    if (slot) DestroyInSlot(slot);
    engine::GameObject* go = InstantiateFromTemplate(templatePath);
    if (!go) return nullptr;
    T* p = go->GetComponent<T>();
    if (!p) {
        ReportMissingKind(templatePath, go);
        return nullptr;
    }
    slot = engine::Ref<T>(p);
    StackPopup(go);
    return p;
}

// A marker with no behaviour.
class PopupAutoClose : public engine::Component {
public:
    static void DeclareFields(engine::FieldList<PopupAutoClose>&) {}
};
