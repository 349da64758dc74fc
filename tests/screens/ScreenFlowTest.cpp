// Start-up, the song list, screen switching with its back stack, the back key, and choosing, buying and
// unlocking levels by tapping the entries at their screen points.
#include "ScreensFixture.h"

#include "platform/Visuals.h"
#include "screens/SceneBtn.h"

using namespace screens_test;

namespace {
std::vector<GAME_SCREEN> Stack() { return ScreenManager::instance().mScreenStack; }
}  // namespace

TEST_F(ScreensTest, StartUpShowsTheMainScreenAndListsEveryLevelOnceInCatalogueOrder) {
    Boot();
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::MainScreen);
    auto lists = Events("song_list");
    ASSERT_EQ(lists.size(), 1u);  // built once, after the catalogue and the player's data
    const Json& levels = lists[0]["levels"];
    ASSERT_EQ(levels.size(), ConfigManager::catalogue.dicSceneCfg.size());
    size_t i = 0;
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg) {
        SCOPED_TRACE(name);
        EXPECT_EQ(levels[i]["sceneName"], name);
        EXPECT_EQ(levels[i]["stars"], 0);
        UnlockType expected = cfg.unlockAtStart ? UnlockType::Unlocked : cfg.myUnlockType;
        EXPECT_EQ(levels[i]["unlockType"], static_cast<int>(expected));
        if (expected == UnlockType::Currency) {
            EXPECT_EQ(levels[i]["cost"], cfg.unlockCost);
        }
        // Exactly the button group of the entry's kind shows.
        engine::GameObject* e = Entry(name);
        ASSERT_TRUE(e);
        const char* groups[] = {"Buttons/AdBtn", "Buttons/CurrencyBtn", "Buttons/PlayBtn"};
        for (int g = 0; g < 3; ++g) EXPECT_EQ(Find(e, groups[g])->activeSelf(), g == static_cast<int>(expected)) << groups[g];
        ++i;
    }
    // Back right after start-up: nothing to go back to.
    BackKey();
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::MainScreen);
    // With no picture drawn, the world behind the list is not built: no camera, nothing under it.
    engine::GameObject* world = engine::World::Get().Find("MenuWorld");
    ASSERT_TRUE(world);
    EXPECT_TRUE(world->transform()->children().empty());
    EXPECT_EQ(engine::Camera::main(), nullptr);

    // The start-up scene loaded again (home from a level) brings a second root, which removes itself;
    // the cached screens and the interface root stay.
    GameScreen* main = Screen(GAME_SCREEN::MainScreen);
    GUIManager* gui = GUIManager::instance.get();
    engine::World::Get().LoadScene("Start");
    Frame();
    EXPECT_EQ(GUIManager::instance.get(), gui);
    EXPECT_EQ(Screen(GAME_SCREEN::MainScreen), main);
    EXPECT_EQ(engine::World::Get().FindObjectsOfType<GUIManager>().size(), 1u);
}

TEST_F(ScreensTest, BackStackFollowsTheSwitches) {
    using S = GAME_SCREEN;
    struct Case {
        std::vector<S> switches;
        std::vector<S> stack;
        S current;
    };
    const Case cases[] = {
        {{S::BattleScreen}, {}, S::BattleScreen},
        {{S::BattleScreen, S::EndScreen}, {S::BattleScreen}, S::EndScreen},
        {{S::BattleScreen, S::EndScreen, S::BattleScreen}, {}, S::BattleScreen},  // retry unwinds
        {{S::BattleScreen, S::EndScreen, S::MainScreen}, {S::BattleScreen, S::EndScreen}, S::MainScreen},
        {{S::BattleScreen, S::EndScreen, S::MainScreen, S::BattleScreen, S::EndScreen}, {S::BattleScreen}, S::EndScreen},
    };
    Boot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.size());
        ScreenManager::setScreen(S::MainScreen, false);
        ScreenManager::instance().ClearBackStack();
        for (S s : c.switches) ScreenManager::setScreen(s, false);
        EXPECT_EQ(Stack(), c.stack);
        EXPECT_EQ(ScreenManager::instance().CurrentScreen(), c.current);
        // Exactly one screen is active.
        int active = 0;
        for (S s : {S::MainScreen, S::BattleScreen, S::EndScreen})
            if (GameScreen* g = Screen(s)) active += g->gameObject()->activeSelf() ? 1 : 0;
        EXPECT_EQ(active, 1);
    }
    // The same screen again: nothing without hardfork; with it, the screen is shown anew.
    ScreenManager::setScreen(S::MainScreen, false);
    size_t lists = Events("song_list").size();
    ScreenManager::setScreen(S::MainScreen, false);
    EXPECT_EQ(Events("song_list").size(), lists);
    ScreenManager::setScreen(S::MainScreen, true);
    EXPECT_EQ(Events("song_list").size(), lists + 1);
}

TEST_F(ScreensTest, BackKeyNeverReopensAFinishedGame) {
    Boot();
    ScreenManager::setScreen(GAME_SCREEN::BattleScreen, false);
    BackKey();  // the game display has no back key
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::BattleScreen);
    ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
    // With a popup up, the screen ignores the key.
    PopupMessage::Create("hello");
    BackKey();
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::EndScreen);
    PopupMessage::DestroyPopup();
    Frame();
    // On the end screen, back goes home (not to the game display of the finished game).
    BackKey();
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::MainScreen);
    EXPECT_EQ(engine::SceneManager::GetActiveSceneName(), "Start");
    ASSERT_FALSE(Stack().empty());
    // On the main screen, back reopens nothing of it either.
    BackKey();
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::MainScreen);
    EXPECT_TRUE(Stack().empty());
}

TEST_F(ScreensTest, TappingAnUnlockedEntryPlaysItsLevel) {
    Boot();
    std::string level;
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg)
        if (cfg.unlockAtStart && level.empty()) level = name;
    ASSERT_FALSE(level.empty());
    EXPECT_EQ(MainScreen::EntryButton(level), Find(Entry(level), "Buttons/PlayBtn"));
    Tap(MainScreen::EntryButton(level));
    EXPECT_EQ(LevelSession::Current()->levelName, level);
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::BattleScreen);
    auto plays = Events("play_level");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["level"], level);
    // A second request while the level loads is ignored.
    MainScreen::ClickBtnPlay(*ConfigManager::catalogue.dicSceneCfg.Find(level));
    EXPECT_EQ(Events("play_level").size(), 1u);
}

// A level whose catalogue entry is broken past what its card shows is found out when it is played: the
// list says so and stays, and the level is not opened.
TEST_F(ScreensTest, TappingALevelWhoseEntryIsBrokenSaysSoAndStaysOnTheList) {
    Boot();
    ASSERT_TRUE(ConfigManager::LoadConfig(
        R"({"Broken": {"id": 1, "title": "Broken", "unlockAtStart": true, "currencyReward": "many"}})"));
    MainScreen::instance->OnInit();
    Frame();
    ASSERT_TRUE(MainScreen::EntryButton("Broken"));
    Tap(MainScreen::EntryButton("Broken"));
    EXPECT_TRUE(Events("play_level").empty());
    EXPECT_EQ(ScreenManager::instance().CurrentScreen(), GAME_SCREEN::MainScreen);
    ASSERT_TRUE(PopupMessage::instance);
    EXPECT_NE(ConfigManager::catalogue.dicSceneCfg.Problem("Broken").find("Broken.currencyReward"), std::string::npos);
}

TEST_F(ScreensTest, BuyingWithCurrencyCountsDownThenPlaysOrSaysNotEnoughCoin) {
    std::string level;
    int cost = 0;
    struct Case {
        int extra;  // balance minus price
        bool buys;
    };
    for (const Case c : {Case{0, true}, Case{-1, false}}) {
        SCOPED_TRACE(c.extra);
        Restart();
        Boot();
        for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg)
            if (!cfg.unlockAtStart && cfg.myUnlockType == UnlockType::Currency && level.empty()) {
                level = name;
                cost = cfg.unlockCost;
            }
        ASSERT_FALSE(level.empty());
        ConfigManager::progress.myUserData->myCurrency = cost + c.extra;
        engine::GameObject* buy = Find(Entry(level), "Buttons/CurrencyBtn");
        ASSERT_EQ(Find(buy, "CostLabel")->GetComponent<engine::UILabel>()->GetText(), std::to_string(cost));
        int frameOfTap = engine::Time::frameCount;
        Tap(buy);
        if (!c.buys) {
            EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, cost - 1);
            const SceneData* d = ConfigManager::GetSceneData(level);
            EXPECT_TRUE(!d || !d->unlocked);
            auto popups = Events("popup");
            ASSERT_EQ(popups.size(), 1u);
            EXPECT_EQ(popups[0]["text"], "Not enough Coin!");
            EXPECT_EQ(popups[0]["kind"], "PopupNetworkError");
            Seconds(2.9f);
            EXPECT_TRUE(Events("popup_closed").empty());
            Seconds(0.2f);
            EXPECT_EQ(Events("popup_closed").size(), 1u);  // a 3-second message
            EXPECT_TRUE(Events("play_level").empty());
            continue;
        }
        EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 0);
        ASSERT_TRUE(ConfigManager::GetSceneData(level));
        EXPECT_TRUE(ConfigManager::GetSceneData(level)->unlocked);
        // The stored progress has the purchase too.
        EXPECT_NE(engine::PlayerPrefs::GetString("userDataKey").find(level), std::string::npos);
        auto* label = Find(Screen(GAME_SCREEN::MainScreen)->gameObject(), "TopBar/CurrencyLabel")->GetComponent<engine::UILabel>();
        Seconds(0.35f);
        int shown = std::stoi(label->GetText());
        EXPECT_GT(shown, 0);
        EXPECT_LT(shown, cost);
        // Pressing the bought entry again before the level loads does nothing.
        Tap(buy);
        EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 0);
        Seconds(0.45f);
        EXPECT_EQ(label->GetText(), "0");
        EXPECT_TRUE(Events("play_level").empty());
        Seconds(0.5f);
        auto plays = Events("play_level");
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0]["level"], level);
        // 0.7 s of counting and 0.5 s of pause after the tap (give or take the frames of the tap itself).
        int frames = plays[0]["frame"].get<int>() - frameOfTap;
        EXPECT_NEAR(frames, 72, 3);
    }
}

TEST_F(ScreensTest, AdvertisementUnlockGoesThroughTheAdFrontOrStraightWithoutAds) {
    for (bool useAds : {true, false}) {
        SCOPED_TRACE(useAds);
        Restart();
        Boot();
        BattleManager::flags.useAds = useAds;
        std::string level;
        for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg)
            if (!cfg.unlockAtStart && cfg.myUnlockType == UnlockType::Ad && level.empty()) level = name;
        ASSERT_FALSE(level.empty());
        // The ad network is scripted: it pays out when the test says so.
        std::function<void()> payOut;
        AdsBackend network;
        network.showRewardVideo = [&payOut](RewardType, std::function<void()> watched, std::function<void()>) {
            payOut = std::move(watched);
        };
        AdsUtils::SetBackend(network);
        Tap(Find(Entry(level), "Buttons/AdBtn"));
        if (useAds) {
            auto req = Events("ad_request");
            ASSERT_EQ(req.size(), 1u);
            EXPECT_EQ(req[0]["adType"], "SongRewardPlay");
            EXPECT_EQ(req[0]["unlockSceneName"], level);
            auto popups = Events("popup");
            ASSERT_FALSE(popups.empty());
            EXPECT_EQ(popups[0]["text"], "Loading Ads");
            ASSERT_TRUE(payOut);
            payOut();
        } else {
            EXPECT_TRUE(Events("ad_request").empty());
        }
        ASSERT_TRUE(ConfigManager::GetSceneData(level));
        EXPECT_TRUE(ConfigManager::GetSceneData(level)->unlocked);
        ASSERT_EQ(Events("play_level").size(), 1u);
        EXPECT_EQ(LevelSession::Current()->levelName, level);
        EXPECT_FALSE(AdsUtils::request.isLoadingAds);
        EXPECT_FALSE(PopupMessage::instance);
    }
    // A payout with no reward record only logs.
    AdsUtils::request.curRewardData.reset();
    size_t plays = Events("play_level").size();
    MainScreen::OnCompleteUnlockSong();
    EXPECT_EQ(Events("play_level").size(), plays);
}

// Everything the song list and a level's opening leave in class-wide state goes with one reset: a fresh
// run in the same process (the world, the clocks and the class-wide state reset) traces the same lines.
TEST_F(ScreensTest, AFreshRunInTheSameProcessTracesLikeTheFirst) {
    auto run = [&] {
        Boot();
        std::string level;
        for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg)
            if (cfg.unlockAtStart && level.empty()) level = name;
        Tap(MainScreen::EntryButton(level));
        Seconds(6);
        return engine::Trace::Captured();
    };
    const auto first = run();
    ASSERT_FALSE(Events("play_level").empty());
    Restart();
    engine::Time::Reset();
    engine::Input::Reset();
    engine::Input::SetSource(input_);
    const auto second = run();
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(second[i], first[i]) << "line " << i;
}
