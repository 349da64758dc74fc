#pragma once
// The screen shown while a level plays. It only displays what the game controller sends: loading
// indicator, countdown label, score, song progress, combo feedback and the stamina battery.
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"
#include "screens/GameScreen.h"

#include <string>
#include <vector>

class MusicVisualManager;
class SpriteQuality;

class BattleScreen : public GameScreen {
public:
    engine::Ref<engine::UISprite> spriteGetCenter;
    engine::Ref<engine::UISprite> spriteActionZone;
    engine::Ref<engine::GameObject> loadingObj;
    static inline engine::Ref<BattleScreen> instance;
    engine::Ref<engine::UILabel> startLabel;
    engine::Ref<engine::UILabel> timerLabel;
    engine::Ref<engine::UILabel> scoreLabel;
    engine::Ref<MusicVisualManager> myMusicVisualManager;
    std::vector<engine::Ref<SpriteQuality>> lstSpriteQuality;
    int curObjActive = -1;
    float disableTimer = 0;
    static constexpr float timeToDisable = 1.0f;
    engine::Ref<engine::UILabel> comboLbl;
    float disableComboLabelTimer = 0;
    bool comboLabelActive = false;
    std::vector<engine::Ref<engine::UISprite>> BatteryList;
    int lastStamina = 0;
    float fillStaminaBar = 0;
    float staminaBarUpdateDelay = 0.05f;
    float staminaBarUpdateTimer = 0;

    void OnActive() override;
    void OnInit();
    void SetLoadingObj(bool enable);
    void DisableComboObj();
    void SetActiveStartLabel(bool active);
    void SetStartLabel(const std::string& s);
    void SetSCoreLabel(int score);
    void UpdateTimer(float timer);
    void UpdateStamina(int value);
    void SetCombo(int index);
    void SetLabel(int starNumber);
    void OnChangeActionZoneState(bool enable);
    void OnChangeCenterState(bool enable);
    // The pause button of the display (wired in the template).
    void OnClickPause();
    engine::Ref<engine::GameObject> pauseBtn;
    // A new game's progress, score and combo start from nothing before its first frame is drawn (a
    // retry, a revive or another level reuses this screen with the last game's labels on it); the
    // controller then shows its own (a revive's score as it was at the checkpoint).
    void FreshHud();
    // Replaces the base screen's step: no back key while a level plays.
    void Update() override;

    // The battery's level step on one cell name (exposed for tests): the rising and falling rewrites.
    static bool RaiseCellName(std::string& name);
    static bool LowerCellName(std::string& name);

    static void DeclareFields(engine::FieldList<BattleScreen>& f);
};
