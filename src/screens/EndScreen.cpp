#include "screens/EndScreen.h"

#include "ads/AdsUtils.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "level/LevelSession.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/ui/UIRoot.h"
#include "screens/MainScreen.h"
#include "screens/PopupMessage.h"
#include "screens/SceneBtn.h"
#include "screens/TopBar.h"
#include "screens/TweenNumber.h"
#include "platform/ui/UITweener.h"
#include "sfx/Sfx.h"

#include <cmath>
#include <cstdlib>
#include <string>

void EndScreen::OnActive() {
    OnInit();
    BaseFirstTimeStep();
}

void EndScreen::LateUpdate() {
    if (revealing_ && myTopbar && myTopbar->currencyLabel && userCurrencyLabel)
        myTopbar->currencyLabel->SetText(userCurrencyLabel->GetText());
}

void EndScreen::OnDeactive() {
    StopRoutine("WaitReviveCountDown");
    FinishReveal();
}

void EndScreen::OnComeBack() {
    // The game behind this screen is over: back goes home, never to the finished game's screen.
    BattleManager::GoMain();
}

void EndScreen::OnInit() {
    instance = engine::Ref<EndScreen>(this);
    SetFillAmount(0);
    alreadyClickRevive = false;
    if (BattleManager::flags.startFromMain) {
        UpdateCurrencyReward();
        if (currencyLabel) currencyLabel->SetText(std::to_string(BattleManager::results.currencyReward));
    }
    BattleManager* bm = BattleManager::instance.get();
    bool needRevive = bm && bm->NeedRevive();
    if (reviveSet) reviveSet->SetActive(needRevive);
    DestroyOld();
    if (BattleManager::flags.startFromMain) CreateListPlayBtn();
    int score = bm ? bm->score : 0;
    int stars = bm ? bm->stars : 0;
    bool newRecord = bm && bm->newScoreRecord;
    DisplayResult(LevelSession::Current()->levelName, score, stars, newRecord);
    // Words for what the numbers mean: how the game went, the share of the rewards, the best streak.
    if (resultLabel) resultLabel->SetText(bm && bm->myGameState == GameState::Lose ? "Level failed" : "Level complete");
    if (rewardsLabel) rewardsLabel->SetText(std::to_string(std::lround(BattleManager::results.percentComplete * 100.0f)) + "%");
    if (streakLabel) streakLabel->SetText(std::to_string(BattleManager::results.bestStreak));
    if (myGrid) myGrid->Reposition();
    if (engine::Trace::enabled()) {
        nlohmann::ordered_json r = ShownResults();
        r["level"] = LevelSession::Current()->levelName;
        engine::Trace::Write("end_screen", std::move(r));
    }
    if (needRevive) StartRoutine("WaitReviveCountDown", WaitReviveCountDown());
    StopRoutine("RevealResults");
    StartRoutine("RevealResults", RevealResults());
}

namespace {
// The number a label shows, 0 for none.
long long Shown(const engine::Ref<engine::UILabel>& l) { return l ? std::strtoll(l->GetText().c_str(), nullptr, 10) : 0; }
}  // namespace

void EndScreen::FinishReveal() {
    if (!revealing_) return;
    StopRoutine("RevealResults");
    revealing_ = false;
    // Everything as the reveal would have left it.
    for (engine::UILabel* l : {scoreLabel.get(), currencyLabel.get(), userCurrencyLabel.get()})
        if (l)
            if (auto* t = l->gameObject()->GetComponent<TweenNumber>()) t->SetEnabled(false);
    if (scoreLabel) scoreLabel->SetText(revealed_["score"].dump());
    if (currencyLabel) currencyLabel->SetText(revealed_["currencyEarned"].dump());
    if (userCurrencyLabel) userCurrencyLabel->SetText(revealed_["currencyTotal"].dump());
    OnUpdateCurrency();
    const int stars = revealed_.value("stars", 0);
    for (size_t i = 0; i < lstStarsActive.size(); ++i)
        if (lstStarsActive[i]) {
            lstStarsActive[i]->SetActive(static_cast<int>(i) < stars);
            lstStarsActive[i]->transform()->SetLocalScale(engine::Vec3::one);
        }
}

engine::Routine EndScreen::RevealResults() {
    revealed_ = ShownResults();
    revealing_ = true;
    const long long score = Shown(scoreLabel), earned = Shown(currencyLabel), total = Shown(userCurrencyLabel);
    std::vector<engine::GameObject*> won;
    for (auto& s : lstStarsActive)
        if (s && s->activeSelf()) {
            won.push_back(s.get());
            s->SetActive(false);
        }
    auto count = [](const engine::Ref<engine::UILabel>& l, long long from, long long to, float seconds) {
        if (!l) return;
        auto* t = engine::UITweener::Begin<TweenNumber>(l->gameObject(), 0);
        t->SetNumber(from);
        t = TweenNumber::Begin(l->gameObject(), seconds, to);
        t->curve = engine::UITweener::Curve::EaseOut;
    };
    if (scoreLabel) scoreLabel->SetText("0");
    if (currencyLabel) currencyLabel->SetText("0");
    if (userCurrencyLabel) userCurrencyLabel->SetText(std::to_string(total - earned));
    if (myTopbar && myTopbar->currencyLabel) myTopbar->currencyLabel->SetText(std::to_string(total - earned));
    co_await engine::WaitForSeconds(kRevealDelay);
    count(scoreLabel, 0, score, kScoreCount);
    co_await engine::WaitForSeconds(kScoreCount);
    int popped = 0;
    for (engine::GameObject* star : won) {
        // Each star pops in with a little overshoot as it lands in its slot.
        star->SetActive(true);
        auto* pop = engine::UITweener::Begin<engine::TweenScale>(star, 0.25f);
        pop->from = {0.2f, 0.2f, 1};
        pop->to = {1, 1, 1};
        pop->curve = engine::UITweener::Curve::Keyframes;
        pop->keys = {{0, 0}, {0.7f, 1.15f}, {1, 1}};
        pop->Sample(0, false);
        sfx::StarShown(popped++);
        co_await engine::WaitForSeconds(kStarGap);
    }
    count(currencyLabel, 0, earned, kCoinCount);
    count(userCurrencyLabel, total - earned, total, kCoinCount);
    co_await engine::WaitForSeconds(kCoinCount);
    revealing_ = false;
    OnUpdateCurrency();
}

nlohmann::ordered_json EndScreen::ShownResults() const {
    if (revealing_) {
        // Counting up: the numbers it counts to, with the offer as it stands now.
        nlohmann::ordered_json r = revealed_;
        const bool revive = reviveSet && reviveSet->activeSelf();
        r["reviveOffered"] = revive;
        r.erase("reviveCountdown");
        if (revive && countdownTimerLabel) r["reviveCountdown"] = countdownTimerLabel->GetText();
        return r;
    }
    auto text = [](const engine::Ref<engine::UILabel>& l) { return l ? l->GetText() : std::string(); };
    auto number = [&](const engine::Ref<engine::UILabel>& l) {
        std::string t = text(l);
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        return (!t.empty() && end && *end == 0) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(t);
    };
    int stars = 0;
    for (const auto& s : lstStarsActive)
        if (s && s->activeSelf()) ++stars;
    nlohmann::ordered_json sugg = nlohmann::ordered_json::array();
    for (const auto& slot : lstUnlockTransform) {
        if (!slot) continue;
        for (engine::Transform* ch : slot->children())
            if (auto* b = ch->gameObject()->GetComponent<SceneBtn>(); b && !ch->gameObject()->destroyPending())
                sugg.push_back({{"sceneName", b->mySceneCfg.sceneName}, {"unlockType", static_cast<int>(b->myUnlockType)}});
    }
    bool revive = reviveSet && reviveSet->activeSelf();
    nlohmann::ordered_json r{{"result", text(resultLabel)},
                             {"title", text(titleLabel)},
                             {"score", number(scoreLabel)},
                             {"stars", stars},
                             {"newRecord", newScoreObj && newScoreObj->activeSelf()},
                             {"currencyEarned", number(currencyLabel)},
                             {"currencyTotal", number(userCurrencyLabel)},
                             {"rewards", text(rewardsLabel)},
                             {"bestStreak", number(streakLabel)},
                             {"suggestions", std::move(sugg)},
                             {"reviveOffered", revive}};
    if (revive) r["reviveCountdown"] = text(countdownTimerLabel);
    return r;
}

void EndScreen::DisplayResult(const std::string& curSceneName, int score, int stars, bool newScoreRecord) {
    if (newScoreObj) newScoreObj->SetActive(newScoreRecord);
    // Two stars switch on indexes 0 and 1 and switch off the rest; the explicit off matters
    // because the last game's stars may still be showing.
    for (size_t i = 0; i < lstStarsActive.size(); ++i)
        if (lstStarsActive[i]) lstStarsActive[i]->SetActive(static_cast<int>(i) < stars);
    if (const SceneCfg* cfg = ConfigManager::catalogue.dicSceneCfg.Find(curSceneName))
        if (titleLabel) titleLabel->SetText(cfg->title);
    if (scoreLabel) scoreLabel->SetText(std::to_string(score));
    if (myGrid) myGrid->Reposition();
    OnUpdateCurrency();
}

void EndScreen::CreateListPlayBtn() {
    if (unlockSet) unlockSet->SetActive(!lstUnlockedScene.empty());
    for (size_t i = 0; i < lstUnlockedScene.size(); ++i) {
        // Suggestion i goes into slot i, and the first missing slot ends the loop: three
        // suggestions with two slots give two buttons and one logged error.
        if (i >= lstUnlockTransform.size() || !lstUnlockTransform[i]) {
            engine::Debug::LogError("EndScreen: no slot for suggestion " + std::to_string(i));
            break;
        }
        engine::GameObject* go = engine::AddChild(lstUnlockTransform[i]->gameObject(), playUnlockBtnTemplate.get());
        if (!go) {
            engine::Debug::LogError("EndScreen: no suggestion button template");
            break;
        }
        go->name = "PlayUnlockBtn_" + lstUnlockedScene[i].sceneName;
        if (auto* b = go->GetComponent<SceneBtn>()) b->OnInit(lstUnlockedScene[i], false);
    }
}

void EndScreen::DestroyOld() {
    for (auto& slot : lstUnlockTransform) {
        engine::Transform* t = slot.get();
        if (!t) continue;
        while (t->childCount() > 0) {
            engine::Transform* ch = t->GetChild(0);
            // Detaching lowers childCount at once, which the loop relies on; if Destroy alone left
            // the child in place until later, the loop would not end.
            ch->SetParent(nullptr, false);
            engine::Destroy(ch->gameObject());
        }
    }
}

void EndScreen::UpdateCurrencyReward() {
    FinishReveal();  // a purchase changes the total: no count may run over it
    if (userCurrencyLabel)
        userCurrencyLabel->SetText(std::to_string(ConfigManager::progress.myUserData ? ConfigManager::progress.myUserData->myCurrency : 0));
}

void EndScreen::OnUpdateCurrency() {
    if (myTopbar) myTopbar->OnUpdateCurrency();
}

void EndScreen::TweenCurrency(int fromValue, int toValue, SceneBtn* sceneBtn) {
    FinishReveal();
    if (myTopbar) myTopbar->TweenCurrency(fromValue, toValue, sceneBtn);
}

void EndScreen::SetFillAmount(float percent) {
    if (fillReviveCircle) fillReviveCircle->fillAmount = percent;
}

void EndScreen::SetCountdownLabel(const std::string& s) {
    if (countdownTimerLabel) countdownTimerLabel->SetText(s);
    if (engine::Trace::enabled()) engine::Trace::Write("revive_countdown", {{"text", s}});
}

// Adds up the frame times and shows the whole seconds left. With a total of 5 the label starts at
// 5, turns to 4 once elapsed reaches 1 and to 0 when it reaches 5; the first pass that finds
// elapsed above 5 withdraws the offer.
engine::Routine EndScreen::WaitReviveCountDown() {
    const float total = BattleManager::reviveConfirmTimer;
    float elapsed = 0;
    int shown = 0;
    const int whole = static_cast<int>(total);
    SetCountdownLabel(std::to_string(whole));
    for (;;) {
        // A revive press ends the routine without the withdrawal, which would clear the revive
        // just asked for.
        if (elapsed > total || alreadyClickRevive) {
            if (!alreadyClickRevive) OnNotReceiveClickReviveBtn();
            co_return;
        }
        elapsed += engine::Time::deltaTime;
        int sec = static_cast<int>(elapsed);
        if (sec != shown) {
            SetCountdownLabel(std::to_string(whole - sec));
            shown = sec;
        }
        // At 1.25 of 5 seconds the fill is 0.25; a total of zero counts as full instead of being
        // divided by.
        SetFillAmount(total > 0 ? elapsed / total : 1.0f);
        co_await engine::NextFrame();
    }
}

// Retry and Home leave the game behind: an open revive offer is withdrawn first, so a reload is never a
// free revive and the offer never stays frozen on screen under the ad overlay.
void EndScreen::WithdrawReviveOffer() {
    StopRoutine("WaitReviveCountDown");
    if (reviveSet) reviveSet->SetActive(false);
    BattleManager::SetRevive(false);
}

void EndScreen::RetryBtn() {
    WithdrawReviveOffer();
    // Closed or failed, the interstitial does not keep the player on the end screen.
    if (BattleManager::flags.useAds && AdsUtils::ShouldDisplayAds())
        AdsUtils::ShowInterstitial(AdType::BattleEndInterestialRetry, ScreenAdOutcomes(BattleManager::PlayAgain, BattleManager::PlayAgain));
    else BattleManager::PlayAgain();
}

void EndScreen::GoMainBtn() {
    WithdrawReviveOffer();
    if (BattleManager::flags.useAds && AdsUtils::ShouldDisplayAds())
        AdsUtils::ShowInterstitial(AdType::BattleEndInterestialGoMain, ScreenAdOutcomes(BattleManager::GoMain, BattleManager::GoMain));
    else BattleManager::GoMain();
}

void EndScreen::OnClickReviveBtn() {
    StopRoutine("WaitReviveCountDown");
    if (reviveSet) reviveSet->SetActive(false);
    alreadyClickRevive = true;
    BattleManager::SetRevive(true);
    if (engine::Trace::enabled()) engine::Trace::Write("revive_pressed", {{"level", LevelSession::Current()->levelName}});
    if (!BattleManager::flags.useAds) BattleManager::PlayAgain();
    else
        AdsUtils::ShowRewardsAds(RewardData("", 0), AdType::BattleEndRevive, RewardType::Ruby,
                                 ScreenAdOutcomes(BattleManager::PlayAgain, [] {
                                     if (EndScreen::instance) EndScreen::instance->OnNotReceiveClickReviveBtn();
                                     else BattleManager::SetRevive(false);
                                 }));
}

void EndScreen::OnNotReceiveClickReviveBtn() {
    BattleManager::SetRevive(false);
    if (reviveSet) reviveSet->SetActive(false);
    if (engine::Trace::enabled()) engine::Trace::Write("revive_withdrawn", {{"level", LevelSession::Current()->levelName}});
}

void EndScreen::DeclareFields(engine::FieldList<EndScreen>& f) {
    f("myTopbar", &EndScreen::myTopbar)("reviveSet", &EndScreen::reviveSet)("countdownTimerLabel", &EndScreen::countdownTimerLabel)(
        "fillReviveCircle", &EndScreen::fillReviveCircle)("myGrid", &EndScreen::myGrid)("currencyLabel", &EndScreen::currencyLabel)(
        "userCurrencyLabel", &EndScreen::userCurrencyLabel)("titleLabel", &EndScreen::titleLabel)("scoreLabel", &EndScreen::scoreLabel)(
        "newScoreObj", &EndScreen::newScoreObj)("unlockSet", &EndScreen::unlockSet)(
        "playUnlockBtnTemplate", &EndScreen::playUnlockBtnTemplate)("lstUnlockTransform", &EndScreen::lstUnlockTransform)(
        "lstStarsActive", &EndScreen::lstStarsActive)("resultLabel", &EndScreen::resultLabel)("rewardsLabel", &EndScreen::rewardsLabel)(
        "streakLabel", &EndScreen::streakLabel);
    f.Method("RetryBtn", &EndScreen::RetryBtn)
        .Method("GoMainBtn", &EndScreen::GoMainBtn)
        .Method("OnClickReviveBtn", &EndScreen::OnClickReviveBtn)
        .Method("OnComeBack", &EndScreen::OnComeBack);
}

CADENCE_COMPONENT(EndScreen);
