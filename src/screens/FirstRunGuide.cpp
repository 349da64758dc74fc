#include "screens/FirstRunGuide.h"

#include "platform/Log.h"
#include "screens/PopupMessage.h"
#include "platform/PlayerPrefs.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/ui/UIRoot.h"

bool FirstRunGuide::Due() { return engine::PlayerPrefs::GetInt(kSeenKey, 0) == 0; }

void FirstRunGuide::OnGameStarting(engine::GameObject* host) {
    // The same game beginning again (a level ready once more after a reload) keeps the guide it has.
    if (current_ || !host || !Due()) return;
    engine::GameObject* tpl = engine::Resources::Load(kTemplate);
    if (!tpl) {
        engine::Debug::LogError(std::string("FirstRunGuide: template ") + kTemplate + " is missing");
        return;
    }
    engine::GameObject* go = engine::AddChild(host, tpl);
    if (!go) return;
    current_ = engine::Ref<FirstRunGuide>(go->GetComponent<FirstRunGuide>());
    // Seen once it has been shown, whatever happens to the game.
    engine::PlayerPrefs::SetInt(kSeenKey, 1);
    engine::PlayerPrefs::Save();
}

void FirstRunGuide::AskAgain() {
    engine::PlayerPrefs::SetInt(kSeenKey, 0);
    engine::PlayerPrefs::Save();
}

void FirstRunGuide::OnReward() {
    FirstRunGuide* g = current_.get();
    if (!g || g->rewardHinted_) return;
    g->rewardHinted_ = true;
    g->ShowHint("Your first reward! Each one you take fills your stamina.");
}

void FirstRunGuide::OnStaminaLost() {
    FirstRunGuide* g = current_.get();
    if (!g || g->obstacleHinted_) return;
    g->obstacleHinted_ = true;
    g->ShowHint("Obstacles act on the beat: meet them in time, or they cost stamina.");
}

void FirstRunGuide::ShowHint(const std::string& text) {
    if (card) card->SetActive(false);
    cardLeft_ = 0;
    if (hintLabel) hintLabel->SetText(text);
    if (hint) hint->SetActive(true);
    hintLeft_ = kHintSeconds;
}

void FirstRunGuide::OnDisable() {
    // The game screen closed: this game's guide is over.
    engine::Destroy(gameObject());
}

void FirstRunGuide::Update() {
    // Real seconds: a paused game still lets the words go.
    const float dt = engine::Time::unscaledDeltaTime;
    if (cardLeft_ > 0 && (cardLeft_ -= dt) <= 0 && card) card->SetActive(false);
    if (hintLeft_ > 0 && (hintLeft_ -= dt) <= 0 && hint) hint->SetActive(false);
}

CADENCE_COMPONENT(FirstRunGuide);

void HowToPlayEntry::OnClick() {
    FirstRunGuide::AskAgain();
    PopupMessage::Create("How to play comes up at the start of your next game", 3);
}

CADENCE_COMPONENT(HowToPlayEntry);
