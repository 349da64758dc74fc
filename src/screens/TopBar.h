#pragma once
// The currency bar of the main and end screens; after a purchase it counts the balance down and then
// starts the bought level.
#include "data/SceneCfg.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"
#include "platform/ui/UIWidget.h"

class TweenNumber;
class SceneBtn;

class TopBar : public engine::Component {
public:
    engine::Ref<TweenNumber> currencyTween;
    SceneCfg curLoadSceneCfg;
    engine::Ref<engine::UILabel> currencyLabel;

    static constexpr float kCountDuration = 0.7f;
    static constexpr float kLoadDelay = 0.5f;

    void OnUpdateCurrency();
    void TweenCurrency(int fromValue, int toValue, SceneBtn* sceneBtn);
    void OnFinishTween();
    // The settings button: opens the settings popup.
    void OnSettingsClick();
    engine::Routine WaitLoadScene();

    static void DeclareFields(engine::FieldList<TopBar>& f);
};
