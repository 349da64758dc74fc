#pragma once
// A reduced end screen (title, score, stars, retry and home). No screen value names it, so the screen
// manager never makes it; it stays available to content that wants a smaller result panel.
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"
#include "screens/GameScreen.h"

#include <vector>

class EndGameScreen : public GameScreen {
public:
    engine::Ref<engine::UILabel> titleLabel;
    engine::Ref<engine::UILabel> scoreLabel;
    engine::Ref<engine::GameObject> newScoreObj;
    engine::Ref<engine::GameObject> starSetObj;
    std::vector<engine::Ref<engine::GameObject>> lstStarsActive;

    void OnActive() override { BaseFirstTimeStep(); }
    void OnInit() {}
    void RetryBtn();
    void GoMainBtn();

    static void DeclareFields(engine::FieldList<EndGameScreen>& f);
};
