#pragma once
// The screen shown while a level plays. It only displays what the game controller sends: loading
// indicator, countdown label, score, song progress, combo feedback and the stamina battery.
#include "platform/GameObject.h"
#include "platform/Math.h"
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

    // ---- feedback that lands ----
    // A reward taken at `worldPos`: its points (the score's last rise) rise from it as "+N", and the
    // quality word says how it was taken (`rating`: 1 "Good", 2 "Great", 3 "Perfect").
    void ShowRewardTaken(const engine::Vector3& worldPos, int rating);
    // How squarely a reward was taken: the runner's sideways distance from its centre, in world units.
    static int RateTake(float sidewaysOffset);
    // Where a world point shows in the interface's virtual units (false behind the camera or without one).
    static bool WorldToVirtual(const engine::Vector3& worldPos, engine::Vector2& out);
    std::vector<engine::Ref<engine::UILabel>> scorePops;  // rising "+N" labels, reused in turn
    engine::Ref<engine::UILabel> readyLabel;             // "Get ready" while the runner waits for the song
    // The HUD's parts that swell on each beat.
    std::vector<engine::Ref<engine::Transform>> beatPulsed;
    static constexpr float kPopSeconds = 0.8f;
    static constexpr float kPopRise = 110;      // virtual units a pop-up rises
    static constexpr float kFlashSeconds = 0.3f;  // a battery cell's flash on a step
    static constexpr float kBeatSwell = 0.08f;    // the HUD's growth at a full beat

    // The battery's level step on one cell name (exposed for tests): the rising and falling rewrites.
    static bool RaiseCellName(std::string& name);
    static bool LowerCellName(std::string& name);

    static void DeclareFields(engine::FieldList<BattleScreen>& f);

private:
    void StepFeedback(float now, float dt);
    void FlashCell(size_t cell, bool gain);
    struct Pop {
        float age = -1;  // seconds since it rose; negative: unused
        engine::Vector2 from{0, 0};
    };
    std::vector<Pop> pops_;
    size_t nextPop_ = 0;
    int shownScore_ = 0;
    int lastGain_ = 0;
    std::vector<float> cellFlash_;  // seconds of flash left per battery cell
    std::vector<bool> cellGain_;
    float goShownUntil_ = -1;
    bool waitedForSong_ = false;
};
