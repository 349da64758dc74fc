#pragma once
// The results after a game: title, score, stars, new-record badge, currency earned and the total, the
// suggested levels, and after a loss a five-second revive offer. Retry, home and revive buttons.
#include "data/SceneCfg.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"
#include "platform/ui/UIGrid.h"
#include "platform/ui/UIWidget.h"
#include "screens/GameScreen.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class TopBar;
class SceneBtn;

class EndScreen : public GameScreen {
public:
    engine::Ref<TopBar> myTopbar;
    engine::Ref<engine::GameObject> reviveSet;
    engine::Ref<engine::UILabel> countdownTimerLabel;
    bool alreadyClickRevive = false;
    engine::Ref<engine::UISprite> fillReviveCircle;
    engine::Ref<engine::UIGrid> myGrid;
    engine::Ref<engine::UILabel> currencyLabel;
    engine::Ref<engine::UILabel> userCurrencyLabel;
    // "Level complete" or "Level failed", the share of rewards collected and the best streak.
    engine::Ref<engine::UILabel> resultLabel;
    engine::Ref<engine::UILabel> rewardsLabel;
    engine::Ref<engine::UILabel> streakLabel;
    static inline std::vector<SceneCfg> lstUnlockedScene;
    static inline engine::Ref<EndScreen> instance;
    engine::Ref<engine::UILabel> titleLabel;
    engine::Ref<engine::UILabel> scoreLabel;
    engine::Ref<engine::GameObject> newScoreObj;
    engine::Ref<engine::GameObject> unlockSet;
    engine::Ref<engine::GameObject> playUnlockBtnTemplate;
    std::vector<engine::Ref<engine::Transform>> lstUnlockTransform;
    std::vector<engine::Ref<engine::GameObject>> lstStarsActive;

    void OnActive() override;
    // While the coins count up, the top bar's total counts with them (after the count's step this frame).
    void LateUpdate() override;
    void OnDeactive() override;
    // A back press here goes home; it never reopens the finished game's screen.
    void OnComeBack() override;
    void OnInit();
    void DisplayResult(const std::string& curSceneName, int score, int stars, bool newScoreRecord);
    void CreateListPlayBtn();
    void DestroyOld();
    void UpdateCurrencyReward();
    void OnUpdateCurrency();
    void TweenCurrency(int fromValue, int toValue, SceneBtn* sceneBtn);
    void SetFillAmount(float percent);
    void SetCountdownLabel(const std::string& s);
    void WithdrawReviveOffer();
    void RetryBtn();
    void GoMainBtn();
    void OnClickReviveBtn();
    void OnNotReceiveClickReviveBtn();
    engine::Routine WaitReviveCountDown();

    // What the screen shows, read off its widgets: title, score, stars, new-record badge, currency
    // earned and total, suggestions, and the revive offer. For result summaries and the trace. While the
    // results still count up, the numbers are the ones they count to.
    nlohmann::ordered_json ShownResults() const;

    // The results arrive: the score counts up, the won stars pop into their slots one after another,
    // then the currency earned and the total count up.
    engine::Routine RevealResults();
    bool revealing() const { return revealing_; }
    // Ends a reveal at once with everything shown as it counts to.
    void FinishReveal();
    static constexpr float kRevealDelay = 0.25f;
    static constexpr float kScoreCount = 0.8f;
    static constexpr float kStarGap = 0.3f;
    static constexpr float kCoinCount = 0.6f;

    static void DeclareFields(engine::FieldList<EndScreen>& f);

private:
    bool revealing_ = false;
    nlohmann::ordered_json revealed_;  // the numbers the reveal counts to, as ShownResults gives them
};
