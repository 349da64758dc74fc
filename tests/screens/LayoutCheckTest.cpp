// The layout check over every screen and popup at the phone's portrait, a 16:9 window and a 21:9 one:
// no two texts overlap, no text is cut or off the screen, every button is on it. A deliberately
// overlapped label shows the check sees a fault.
#include "LayoutCheck.h"
#include "ScreensFixture.h"

#include "platform/ui/UIAnchor.h"
#include "screens/BattleScreen.h"
#include "screens/PausePopup.h"
#include "screens/PopupCalibration.h"
#include "screens/PopupManager.h"
#include "screens/SettingsPopup.h"
#include "screens/FirstRunGuide.h"
#include "screens/SongBrowser.h"

using namespace screens_test;

namespace {

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{540, 960}, {1280, 720}, {2560, 1080}};

class LayoutTest : public ScreensTest {
protected:
    void SetSize(Size s) {
        engine::Screen::SetSize(s.w, s.h);
        for (auto* root : engine::World::Get().FindObjectsOfType<engine::UIRoot>()) engine::UIAnchor::ApplyAll(root->gameObject());
    }
    // Checks `top` at every size; `what` names the state in the faults.
    void CheckAtEverySize(const engine::GameObject* top, const std::string& what) {
        ASSERT_TRUE(top) << what;
        for (Size s : kSizes) {
            SetSize(s);
            Seconds(0.3f);  // appearance tweens finish, anchors settle
            for (const std::string& f : LayoutFaults(top)) ADD_FAILURE() << what << ": " << f;
        }
        SetSize({720, 1280});
    }
    BattleManager* Game(GameState state, bool checkpoint) {
        auto* bm = engine::GameObject::Create("BattleManager")->AddComponent<BattleManager>();
        bm->myGameState = state;
        if (checkpoint) bm->lstReviveTime = {1.0f};
        BattleManager::revive.deadTimer = 2.0f;
        bm->score = 1234567;
        bm->stars = 3;
        bm->newScoreRecord = true;
        LevelSession::HandDown(LevelSession::Of(ConfigManager::catalogue.dicSceneCfg.begin()->first,
                                                &ConfigManager::catalogue.dicSceneCfg.begin()->second));
        return bm;
    }
};

}  // namespace

TEST_F(LayoutTest, SongListAndEveryPopupLayOutAtEveryWindowShape) {
    Boot();
    CheckAtEverySize(Screen(GAME_SCREEN::MainScreen)->gameObject(), "song list");

    CheckAtEverySize(SettingsPopup::Create()->gameObject(), "settings");
    SettingsPopup::DestroyPopup();

    PopupCalibration* cal = PopupCalibration::Open();
    ASSERT_TRUE(cal);
    CheckAtEverySize(cal->gameObject(), "calibration, listening");
    // Both results, the longer one last.
    for (const auto& taps : {std::vector<double>{}, std::vector<double>(16, 2.9)}) {
        const PopupCalibration::Result r = PopupCalibration::Measure(taps);
        cal->title->SetText(r.ok ? "Saved" : "Try again");
        cal->hint->SetText(r.text);
        cal->okButton->SetActive(true);
        if (cal->visualButton) cal->visualButton->SetActive(true);
        CheckAtEverySize(cal->gameObject(), "calibration result \"" + r.text + "\"");
    }
    cal->OnAndroidBackBtnTouch();
    Frame();

    CheckAtEverySize(YesNoPopup::Create("Unlock song", "Unlock \"Canon in D\" for 300 coins?", {}, {}, 300)->gameObject(), "yes/no");
    YesNoPopup::DestroyPopup();
    CheckAtEverySize(PopupNetworkError::CreateMessage("Not enough Coin!", 30, false)->gameObject(), "not enough coin");
    CheckAtEverySize(PopupNetworkError::CreateMessage("cannot connect to server", 30, true)->gameObject(), "network error");
    CheckAtEverySize(PopUpAdsLoading::CreateMessage("Loading Ads")->gameObject(), "ads loading");
    PopupMessage::DestroyPopup();
    CheckAtEverySize(PausePopup::Create()->gameObject(), "pause");
    PausePopup::DestroyPopup();
    SongBrowser* browser = SongBrowser::Create();
    ASSERT_TRUE(browser);
    CheckAtEverySize(browser->gameObject(), "song browser");
}

TEST_F(LayoutTest, GameDisplayAndBothEndScreensLayOutAtEveryWindowShape) {
    Boot();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    BattleScreen* bs = BattleScreen::instance.get();
    ASSERT_TRUE(bs);
    // Everything the display can show at once, at its widest.
    bs->SetLoadingObj(false);
    bs->SetSCoreLabel(1234567);
    bs->UpdateTimer(100);
    bs->SetActiveStartLabel(true);
    bs->SetStartLabel("Start!");
    bs->SetLabel(999);
    bs->SetCombo(3);
    engine::Time::SetTimeScale(0, "test");  // the feedback stays while the sizes are checked
    CheckAtEverySize(bs->gameObject(), "game display");
    engine::Time::SetTimeScale(1, "test");
    // A first game's guide over the display, its card and then a hint.
    bs->SetActiveStartLabel(false);
    bs->DisableComboObj();
    FirstRunGuide::OnGameStarting(bs->gameObject());
    if (FirstRunGuide::Current()) {
        CheckAtEverySize(bs->gameObject(), "game display with the first game's card");
        FirstRunGuide::OnReward();
        bs->SetLabel(12);  // a streak under way as the hint shows
        CheckAtEverySize(bs->gameObject(), "game display with a first game's hint");
    }

    Game(GameState::Lose, true);
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
    EndScreen* end = EndScreen::instance.get();
    ASSERT_TRUE(end);
    ASSERT_TRUE(end->reviveSet->activeSelf());
    CheckAtEverySize(end->gameObject(), "end screen, revive offered");

    Restart();
    Boot();
    Game(GameState::Started, false);
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg)
        if (!cfg.unlockAtStart && EndScreen::lstUnlockedScene.size() < 2) EndScreen::lstUnlockedScene.push_back(cfg);
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
    ASSERT_TRUE(EndScreen::instance->unlockSet->activeSelf());
    Seconds(4);  // the results have counted up
    CheckAtEverySize(EndScreen::instance->gameObject(), "end screen, won");
}

TEST_F(LayoutTest, TheCheckSeesAnOverlappedLabelAndATextTooLongForItsBox) {
    Boot();
    engine::GameObject* box = Find(SettingsPopup::Create()->gameObject(), "Box");
    ASSERT_TRUE(box);
    EXPECT_TRUE(LayoutFaults(box).empty());
    // A label laid over the title, and one whose words cannot fit its box at its type size.
    engine::GameObject* over = engine::GameObject::Create("Overlapping");
    over->transform()->SetParent(Find(box, "Title")->transform(), false);
    auto* l = over->AddComponent<engine::UILabel>();
    l->text = "Overlapping";
    l->size = {400, 60};
    l->fontSize = 36;
    engine::GameObject* tight = engine::GameObject::Create("Tight");
    tight->transform()->SetParent(box->transform(), false);
    tight->transform()->SetLocalPosition({0, -650, 0});
    auto* t = tight->AddComponent<engine::UILabel>();
    t->text = "Far too many words for so small a box";
    t->size = {120, 40};
    t->fontSize = 36;
    const auto faults = LayoutFaults(box);
    auto has = [&](const std::string& s) {
        return std::any_of(faults.begin(), faults.end(), [&](const std::string& f) { return f.find(s) != std::string::npos; });
    };
    EXPECT_TRUE(has("texts overlap at 720x1280: Box/Title \"Settings\" and Box/Title/Overlapping")) << testing::PrintToString(faults);
    EXPECT_TRUE(has("text cut at 720x1280: Box/Tight")) << testing::PrintToString(faults);
    EXPECT_TRUE(has("text off screen at 720x1280: Box/Tight")) << testing::PrintToString(faults);
}
