#pragma once
// The top gadget panel (name, rank, arena). Nothing shows it as shipped; the screen manager can.
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"

class GadgetPanelTop : public engine::Component {
public:
    engine::Ref<engine::UILabel> lbDisplayName;
    engine::Ref<engine::UILabel> lbRank;
    engine::Ref<engine::UILabel> lbArena;
    static inline engine::Ref<GadgetPanelTop> Instance;

    void Awake() override { Instance = this; }
    void SetRank(int rank, bool isTween);
    void SettingClick() {}

    static void DeclareFields(engine::FieldList<GadgetPanelTop>& f);
};
