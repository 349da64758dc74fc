/*
 * Passes the retry and home buttons of the small result panel straight to BattleManager's static
 * calls, and registers its widgets and button handlers by name so that a template can bind them.
 */
#include "screens/EndGameScreen.h"

#include "gameplay/BattleManager.h"

void EndGameScreen::RetryBtn() { BattleManager::PlayAgain(); }
void EndGameScreen::GoMainBtn() { BattleManager::GoMain(); }

void EndGameScreen::DeclareFields(engine::FieldList<EndGameScreen>& f) {
    f("titleLabel", &EndGameScreen::titleLabel)("scoreLabel", &EndGameScreen::scoreLabel)("newScoreObj", &EndGameScreen::newScoreObj)(
        "starSetObj", &EndGameScreen::starSetObj)("lstStarsActive", &EndGameScreen::lstStarsActive);
    f.Method("RetryBtn", &EndGameScreen::RetryBtn).Method("GoMainBtn", &EndGameScreen::GoMainBtn);
}

CADENCE_COMPONENT(EndGameScreen);
