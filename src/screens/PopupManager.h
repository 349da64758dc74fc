#pragma once
// The popup root: stacks each new popup above everything already shown (panel depths) and keeps the list
// of open popups, the last being the front one.
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <string>
#include <vector>

class BasePopup;

class PopupManager : public engine::Component {
public:
    // The root's component, looked up by the tag "PopupManager" when the cached one is gone.
    static PopupManager* instance();

    std::vector<engine::Ref<BasePopup>> _listCurrentPopup;
    std::vector<std::string> mListPopupOnTop;
    std::vector<std::string> mListPopupSpecial;

    void Awake() override { DestroyChilds(); }

    void Add(engine::GameObject* obj, const engine::Vector3& position, bool setLayer, bool allwayOnTop);
    bool IsPopupMenuShowing() const;
    // Class-wide form used by the screens' back key: false when there is no popup root.
    static bool IsPopupMenuShowingNow();
    void RemovePopup(BasePopup* popup);
    void RemoveFrontPopup();
    // The popup in front: the last live one listed, null for none.
    BasePopup* FrontPopup() const;
    void CallBackOnBackButtonClick() { RemoveFrontPopup(); }
    void RemoveAllPopup();
    void AddToSpecialList(const std::string& name);
    void DestroyChilds();

    static void DeclareFields(engine::FieldList<PopupManager>& f);

private:
    bool InNameLists(const std::string& name) const;
    static inline engine::Ref<PopupManager> _instance;
};
