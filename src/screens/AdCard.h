#pragma once
// The advertisement as the player sees it while the ad network's stand-in "plays" one: a full card that
// says "Advertisement", counts down to its end and offers a close button once it may be closed, in place
// of the "Loading Ads" box (which shows again while nothing plays).
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"

class AdCard : public engine::Component {
public:
    engine::Ref<engine::GameObject> card;
    engine::Ref<engine::GameObject> loadingBox;
    engine::Ref<engine::UILabel> countdownLabel;
    engine::Ref<engine::GameObject> closeBtn;

    void Update() override;
    void OnCloseClick();
    // What the countdown says `left` seconds before a `kind` ad ends.
    static std::string CountdownText(const std::string& kind, double left);

    static void DeclareFields(engine::FieldList<AdCard>& f) {
        f("card", &AdCard::card)("loadingBox", &AdCard::loadingBox)("countdownLabel", &AdCard::countdownLabel)("closeBtn", &AdCard::closeBtn);
        f.Method("OnCloseClick", &AdCard::OnCloseClick);
    }
};
