#include "screens/PopupManager.h"

#include "platform/World.h"
#include "platform/ui/UIWidget.h"
#include "screens/BasePopup.h"

#include <algorithm>

namespace {
bool IsGadget(const std::string& name) { return name.find("Gadget") != std::string::npos; }
}  // namespace

PopupManager* PopupManager::instance() {
    if (!_instance) {
        if (engine::GameObject* go = engine::World::Get().FindGameObjectWithTag("PopupManager"))
            _instance = engine::Ref<PopupManager>(go->GetComponent<PopupManager>());
    }
    return _instance.get();
}

bool PopupManager::IsPopupMenuShowingNow() {
    PopupManager* pm = instance();
    return pm && pm->IsPopupMenuShowing();
}

bool PopupManager::InNameLists(const std::string& name) const {
    return std::find(mListPopupOnTop.begin(), mListPopupOnTop.end(), name) != mListPopupOnTop.end() ||
           std::find(mListPopupSpecial.begin(), mListPopupSpecial.end(), name) != mListPopupSpecial.end();
}

void PopupManager::Add(engine::GameObject* obj, const engine::Vector3& position, bool /*setLayer*/, bool /*allwayOnTop*/) {
    // Walks backwards so that erasing an entry does not shift those still to be checked.
    for (size_t i = _listCurrentPopup.size(); i-- > 0;)
        if (!_listCurrentPopup[i]) _listCurrentPopup.erase(_listCurrentPopup.begin() + static_cast<long>(i));
    if (!obj) return;
    int top = 1;
    // Must run before the new object is attached, or its own panels would raise the top. Panels
    // whose object is named in either list are skipped, so they do not push ordinary popups
    // higher.
    for (engine::UIPanel* p : gameObject()->GetComponentsInChildren<engine::UIPanel>(true)) {
        if (p->gameObject()->destroyPending() || InNameLists(p->gameObject()->name)) continue;
        top = std::max(top, p->depth);
    }
    engine::Transform* t = obj->transform();
    t->SetParent(transform(), false);
    t->SetLocalScale(engine::Vec3::one);
    t->SetLocalPosition({position.x, position.y, 0});
    int next = top + 2;
    // Relies on SetParent above: a panel directly under the root is the popup's own and goes
    // lowest, and nested panels stack over it. With a highest depth of 7 the popup gets 8 and its
    // inner panels 9, 10 and so on; under an empty root they start at 2 and 3.
    for (engine::UIPanel* p : obj->GetComponentsInChildren<engine::UIPanel>(true)) {
        if (p->transform()->parent() == transform()) p->depth = top + 1;
        else p->depth = next++;
    }
    if (!_listCurrentPopup.empty() && _listCurrentPopup.back()) _listCurrentPopup.back()->OnNewPopup(obj->name);
    _listCurrentPopup.push_back(engine::Ref<BasePopup>(obj->GetComponent<BasePopup>()));
}

bool PopupManager::IsPopupMenuShowing() const {
    for (engine::Transform* ch : transform()->children()) {
        engine::GameObject* go = ch->gameObject();
        if (go->destroyPending() || IsGadget(go->name)) continue;
        if (go->activeInHierarchy()) return true;
    }
    return false;
}

void PopupManager::RemovePopup(BasePopup* popup) {
    if (_listCurrentPopup.empty()) return;
    // The name is needed after the entry has been erased. Removing a popup named in either list
    // sends no notice to the one behind it.
    std::string name = popup ? popup->gameObject()->name : std::string();
    std::erase_if(_listCurrentPopup, [popup](const engine::Ref<BasePopup>& r) { return r.raw() == popup; });
    if (name.empty() || InNameLists(name) || _listCurrentPopup.empty()) return;
    if (_listCurrentPopup.back()) _listCurrentPopup.back()->OnDestroyFrontPopup();
}

BasePopup* PopupManager::FrontPopup() const {
    for (size_t i = _listCurrentPopup.size(); i-- > 0;)
        if (BasePopup* p = _listCurrentPopup[i].get(); p && !p->gameObject()->destroyPending() && p->gameObject()->activeInHierarchy())
            return p;
    return nullptr;
}

void PopupManager::RemoveFrontPopup() {
    if (!_listCurrentPopup.empty() && _listCurrentPopup.back()) _listCurrentPopup.back()->OnBackBtnClick();
}

void PopupManager::RemoveAllPopup() {
    // Closing a popup can change the list, so the loop runs over a copy, front popup first. A
    // popup may ignore the call, but its entry is cleared all the same.
    auto copy = _listCurrentPopup;
    for (size_t i = copy.size(); i-- > 0;)
        if (copy[i]) copy[i]->OnBackBtnClick();
    _listCurrentPopup.clear();
}

void PopupManager::AddToSpecialList(const std::string& name) {
    if (std::find(mListPopupSpecial.begin(), mListPopupSpecial.end(), name) == mListPopupSpecial.end())
        mListPopupSpecial.push_back(name);
}

void PopupManager::DestroyChilds() {
    for (engine::Transform* ch : transform()->children()) {
        engine::GameObject* go = ch->gameObject();
        if (IsGadget(go->name)) continue;
        // Hidden at once, so IsPopupMenuShowing stops counting it during the second before it is
        // destroyed.
        go->SetActive(false);
        engine::Destroy(go, 1.0f);
    }
    _listCurrentPopup.clear();
}

void PopupManager::DeclareFields(engine::FieldList<PopupManager>& f) {
    f("mListPopupOnTop", &PopupManager::mListPopupOnTop)("mListPopupSpecial", &PopupManager::mListPopupSpecial);
    f.Method("RemoveFrontPopup", &PopupManager::RemoveFrontPopup).Method("RemoveAllPopup", &PopupManager::RemoveAllPopup);
}

CADENCE_COMPONENT(PopupManager);
