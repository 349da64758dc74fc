/*
 * Declares a yes/no popup that Create builds from a template and keeps in one static slot until
 * DestroyPopup empties it, so a new question replaces the old one.
 */
#pragma once
// A question with yes and no; its own slot, separate from the messages.
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"
#include "screens/BasePopup.h"

#include <functional>
#include <string>

class YesNoPopup : public BasePopup {
public:
    engine::Ref<engine::UILabel> messageLabel;
    // Either action may be empty; the button then only closes the popup.
    std::function<void()> yesAction;
    std::function<void()> noAction;
    static inline engine::Ref<YesNoPopup> instance;
    engine::Ref<engine::UISprite> ResourceSprite;
    engine::Ref<engine::GameObject> ResourceGroup;
    engine::Ref<engine::UILabel> ResourceLabel;
    engine::Ref<engine::UILabel> lbTitle;

    static constexpr const char* kTemplate = "GUI/Popup/YesNoPopup";

    // Returns null when the template can't be loaded or lacks this component, so check the result
    // before use.
    static YesNoPopup* Create(const std::string& title, const std::string& message, std::function<void()> yesAction,
                              std::function<void()> noAction, int resourceCount);
    static void DestroyPopup();

    void SetInfo(const std::string& title, const std::string& message, std::function<void()> yes, std::function<void()> no);
    void OnYesClick();
    void OnNoClick();
    void OnBackBtnClick() override;

    static void DeclareFields(engine::FieldList<YesNoPopup>& f);
};
