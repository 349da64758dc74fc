/*
 * Shows one yes/no question at a time and runs the callback of the button pressed. Create closes a
 * popup that is still open, instantiates the template, puts it in the static instance and hands it
 * to PopupManager before filling in the texts. Each button runs its callback first; both buttons
 * and the back button then end in DestroyPopup, which empties the slot for the next Create.
 */
#include "screens/YesNoPopup.h"

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "screens/PopupManager.h"

YesNoPopup* YesNoPopup::Create(const std::string& title, const std::string& message, std::function<void()> yes,
                               std::function<void()> no, int resourceCount) {
    if (instance) DestroyPopup();
    engine::GameObject* tpl = engine::Resources::Load(kTemplate);
    if (!tpl) {
        engine::Debug::LogError(std::string("Popup template ") + kTemplate + " not found");
        return nullptr;
    }
    engine::GameObject* go = engine::Instantiate(tpl);
    go->name = tpl->name;
    YesNoPopup* p = go->GetComponent<YesNoPopup>();
    if (!p) {
        engine::Debug::LogError(std::string("Popup template ") + kTemplate + " has no YesNoPopup");
        engine::Destroy(go);
        return nullptr;
    }
    // Set only once the component is found, so both failure paths leave the slot empty.
    instance = engine::Ref<YesNoPopup>(p);
    if (PopupManager* pm = PopupManager::instance()) pm->Add(go, {0, 0, 0}, true, false);
    p->SetInfo(title, message, std::move(yes), std::move(no));
    // With a count of zero or less the group stays as the template has it.
    if (resourceCount > 0) {
        if (p->ResourceGroup) p->ResourceGroup->SetActive(true);
        if (p->ResourceLabel) p->ResourceLabel->SetText(std::to_string(resourceCount));
    }
    if (engine::Trace::enabled()) engine::Trace::Write("popup", {{"kind", "YesNoPopup"}, {"title", title}, {"text", message}});
    return p;
}

void YesNoPopup::SetInfo(const std::string& title, const std::string& message, std::function<void()> yes, std::function<void()> no) {
    yesAction = std::move(yes);
    noAction = std::move(no);
    if (messageLabel) messageLabel->SetText(message);
    if (lbTitle) lbTitle->SetText(title);
}

void YesNoPopup::OnYesClick() {
    // Runs a local copy, so the callable outlives the popup if the action itself closes it.
    auto fn = yesAction;
    if (fn) fn();
    DestroyPopup();
}

void YesNoPopup::OnNoClick() {
    auto fn = noAction;
    if (fn) fn();
    DestroyPopup();
}

// Back closes the question without running either action.
void YesNoPopup::OnBackBtnClick() { DestroyPopup(); }

void YesNoPopup::DestroyPopup() {
    if (YesNoPopup* p = instance.get()) {
        BasePopup::DestroyPopup(p);
        // Deactivated first, so the popup is already inactive however late the destruction
        // happens.
        p->gameObject()->SetActive(false);
        engine::Destroy(p->gameObject());
    }
    instance = engine::Ref<YesNoPopup>();
}

void YesNoPopup::DeclareFields(engine::FieldList<YesNoPopup>& f) {
    BasePopup::DeclareFields(f);
    f("messageLabel", &YesNoPopup::messageLabel)("ResourceSprite", &YesNoPopup::ResourceSprite)(
        "ResourceGroup", &YesNoPopup::ResourceGroup)("ResourceLabel", &YesNoPopup::ResourceLabel)("lbTitle", &YesNoPopup::lbTitle);
    f.Method("OnYesClick", &YesNoPopup::OnYesClick).Method("OnNoClick", &YesNoPopup::OnNoClick);
}

CADENCE_COMPONENT(YesNoPopup);
