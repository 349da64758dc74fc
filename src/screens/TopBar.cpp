/*
 * Shows the coin balance and, after a purchase, counts to the new one before the bought level
 * starts. TweenCurrency remembers the level and runs the tween; OnFinishTween starts
 * WaitLoadScene, which pauses and then plays the remembered level. curLoadSceneCfg carries the
 * level between these steps, so another call with a button before the pause ends replaces it.
 */
#include "screens/TopBar.h"

#include "data/ConfigManager.h"
#include "platform/Trace.h"
#include "screens/MainScreen.h"
#include "screens/SceneBtn.h"
#include "screens/SettingsPopup.h"
#include "screens/TweenNumber.h"

#include <string>

void TopBar::OnUpdateCurrency() {
    // Without user data the label shows 0.
    if (currencyLabel) currencyLabel->SetText(std::to_string(ConfigManager::progress.myUserData ? ConfigManager::progress.myUserData->myCurrency : 0));
}

void TopBar::TweenCurrency(int fromValue, int toValue, SceneBtn* sceneBtn) {
    // A copy, so the level is still known if the button goes away while counting; a null button
    // keeps the last one.
    if (sceneBtn) curLoadSceneCfg = sceneBtn->mySceneCfg;
    if (!currencyTween) {
        // Without a counting tween the bought level still starts, after the same pause.
        OnUpdateCurrency();
        OnFinishTween();
        return;
    }
    currencyTween->SetEnabled(true);
    currencyTween->from = fromValue;
    currencyTween->to = toValue;
    currencyTween->ResetToBeginning();
    currencyTween->duration = kCountDuration;
    currencyTween->PlayForward();
}

void TopBar::OnFinishTween() {
    if (engine::Trace::enabled())
        engine::Trace::Write("currency_counted", {{"shown", currencyLabel ? currencyLabel->GetText() : std::string()},
                                                  {"level", curLoadSceneCfg.sceneName}});
    StartRoutine("WaitLoadScene", WaitLoadScene());
}

engine::Routine TopBar::WaitLoadScene() {
    co_await engine::WaitForSeconds(kLoadDelay);
    SceneCfg cfg = curLoadSceneCfg;
    MainScreen::ClickBtnPlay(cfg);
}

void TopBar::OnSettingsClick() { SettingsPopup::Create(); }

void TopBar::DeclareFields(engine::FieldList<TopBar>& f) {
    f("currencyTween", &TopBar::currencyTween)("currencyLabel", &TopBar::currencyLabel);
    f.Method("OnFinishTween", &TopBar::OnFinishTween).Method("OnUpdateCurrency", &TopBar::OnUpdateCurrency)
        .Method("OnSettingsClick", &TopBar::OnSettingsClick);
}

CADENCE_COMPONENT(TopBar);
