#pragma once
// A few words laid over a screen for a moment ("Unlocked ..." as an unlocked level loads): no press
// needed, nothing stops, gone after its seconds or with the screen.
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"

#include <string>

class ScreenNotice : public engine::Component {
public:
    static constexpr const char* kTemplate = "GUI/Gadget/ScreenNotice";
    engine::Ref<engine::UILabel> label;
    float secondsLeft = 2.5f;

    // Shows `text` over `host` for `seconds` of real time; null when there is no template or host.
    static ScreenNotice* Show(engine::GameObject* host, const std::string& text, float seconds);
    static ScreenNotice* Current() { return current_.get(); }

    void Update() override;
    void OnDisable() override;
    static void DeclareFields(engine::FieldList<ScreenNotice>& f) { f("label", &ScreenNotice::label); }
    static void ResetClassValues() { current_ = engine::Ref<ScreenNotice>(); }

private:
    static inline engine::Ref<ScreenNotice> current_;
};
