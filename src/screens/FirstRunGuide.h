#pragma once
// Teaches a new player on their first game: a short card over the start of the game (how to steer,
// what to collect, what the obstacles do), then one hint at the first reward taken and one at the first
// obstacle that costs stamina. The music goes on under it and nothing waits for a press. Shown once (the
// settings remember it); the settings' "How to play" asks for it again on the next game.
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"

#include <string>

class FirstRunGuide : public engine::Component {
public:
    static constexpr const char* kTemplate = "GUI/Gadget/FirstRunGuide";
    static constexpr const char* kSeenKey = "howToPlaySeen";
    static constexpr float kCardSeconds = 6.0f;
    static constexpr float kHintSeconds = 3.0f;

    engine::Ref<engine::GameObject> card;
    engine::Ref<engine::GameObject> hint;
    engine::Ref<engine::UILabel> hintLabel;

    // A game begins on the game screen `host` (its level is ready): the guide comes up when it is due.
    static void OnGameStarting(engine::GameObject* host);
    // The game took its first reward / lost stamina for the first time.
    static void OnReward();
    static void OnStaminaLost();
    // From the settings: the next game shows the guide again.
    static void AskAgain();
    // The guide of the game being played, null when there is none.
    static FirstRunGuide* Current() { return current_.get(); }
    static bool Due();

    void Update() override;
    void OnDisable() override;
    static void DeclareFields(engine::FieldList<FirstRunGuide>& f) {
        f("card", &FirstRunGuide::card)("hint", &FirstRunGuide::hint)("hintLabel", &FirstRunGuide::hintLabel);
    }
    static void ResetClassValues() { current_ = engine::Ref<FirstRunGuide>(); }

private:
    void ShowHint(const std::string& text);
    float cardLeft_ = kCardSeconds;
    float hintLeft_ = 0;
    bool rewardHinted_ = false;
    bool obstacleHinted_ = false;
    static inline engine::Ref<FirstRunGuide> current_;
};

// The settings' "How to play" entry: the guide comes back at the start of the next game.
class HowToPlayEntry : public engine::Component {
public:
    void OnClick();
    static void DeclareFields(engine::FieldList<HowToPlayEntry>& f) { f.Method("OnClick", &HowToPlayEntry::OnClick); }
};
