#include "screens/BasePopup.h"

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UITweener.h"
#include "screens/PopupManager.h"

void BasePopup::Awake() {
    if (!ResetOnBegin) return;
    for (engine::UITweener* t : GetComponentsInChildren<engine::UITweener>(true)) t->ResetToBeginning();
}

void BasePopup::Start() {
    if (!blackBkg) return;
    // The callback holds a Ref and tests it, so a click arriving after the popup is gone does
    // nothing.
    engine::Ref<BasePopup> self(this);
    engine::UIEventListener::Get(blackBkg->gameObject())->onClick = [self](engine::GameObject* go) {
        if (self) self->OnClickBlackBkg(go);
    };
}

void BasePopup::Update() {
    // The back key (Escape) answers the popup in front only, as a tap on its dimmed background would:
    // one press closes one popup, and the screen below, which waits while a popup shows, stays.
    if (!backKey.Step()) return;
    PopupManager* pm = PopupManager::instance();
    if (!pm || pm->FrontPopup() == this) OnAndroidBackBtnTouch();
}

void BasePopup::OnAndroidBackBtnTouch() { OnBackBtnClick(); }

void BasePopup::OnDestroy() { engine::Time::SetTimeScale(1, "BasePopup.destroy"); }

void BasePopup::OnClickBlackBkg(engine::GameObject*) { OnBackBtnClick(); }

void BasePopup::DestroyPopup(BasePopup* popup) {
    if (PopupManager* pm = PopupManager::instance()) pm->RemovePopup(popup);
}

engine::GameObject* BasePopup::InstantiateFromTemplate(const char* templatePath) {
    engine::GameObject* tpl = engine::Resources::Load(templatePath);
    if (!tpl) {
        engine::Debug::LogError(std::string("Popup template ") + templatePath + " not found");
        return nullptr;
    }
    engine::GameObject* go = engine::Instantiate(tpl);
    if (go) go->name = tpl->name;
    return go;
}

void BasePopup::ReportMissingKind(const char* templatePath, engine::GameObject* go) {
    engine::Debug::LogError(std::string("Popup template ") + templatePath + " has no popup of its kind");
    // Destroys the instance just made, so a failed creation leaves no stray object.
    engine::Destroy(go);
}

// Takes a non-null popup. It leaves the stack while still intact, then is hidden and destroyed.
void BasePopup::ClosePopup(BasePopup* popup) {
    DestroyPopup(popup);
    popup->gameObject()->SetActive(false);
    engine::Destroy(popup->gameObject());
}

void BasePopup::StackPopup(engine::GameObject* go) {
    if (PopupManager* pm = PopupManager::instance()) pm->Add(go, {0, 0, 0}, true, false);
}

engine::GameObject* BasePopup::GeneralCreate(const std::string& popupStrName, bool isAlwaysOntop) {
    engine::GameObject* tpl = engine::Resources::Load("GUI/Popup/" + popupStrName);
    if (!tpl) return nullptr;
    engine::GameObject* go = engine::Instantiate(tpl);
    if (!go) return nullptr;
    go->name = popupStrName;
    if (PopupManager* pm = PopupManager::instance()) pm->Add(go, {0, 0, 0}, true, isAlwaysOntop);
    // Set after stacking, so it replaces any scale the instance had until then.
    go->transform()->SetLocalScale(engine::Vec3::one);
    return go;
}

CADENCE_COMPONENT(PopupAutoClose);
