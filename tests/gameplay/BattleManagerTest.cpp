// The game controller on the game clock: opening, countdown and revive, checkpoints, camera cues, the
// streak and stamina rules, results and the end of a game (once).
#include "app/ClassWideState.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/Input.h"
#include "platform/PlayerPrefs.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "screens/MainScreen.h"
#include "screens/ScreensGameView.h"
#include "services/GameInitialManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Parses the whole in-memory trace anew on each call and returns copies of the matching events in
// capture order. A second call after more frames therefore returns the earlier events again,
// followed by the new ones.
std::vector<Json> Events(const std::string& name) {
    std::vector<Json> out;
    for (const auto& line : engine::Trace::Captured()) {
        // The object is not const, so asking for an absent "event" key yields null and the line
        // just doesn't match. A line that is not JSON throws and fails the test.
        Json j = Json::parse(line);
        if (j["event"] == name) out.push_back(j);
    }
    return out;
}

class BattleManagerTest : public testing::Test {
protected:
    void SetUp() override {
        GameView::Install(&ScreensGameView::Get());  // what the app installs at start-up
        engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
        engine::Time::Reset();
        cadence::ResetClassWideState();
        engine::PlayerPrefs::DeleteAll();
        engine::Input::Reset();
        engine::Trace::CaptureToMemory(true);
        ASSERT_TRUE(ConfigManager::LoadConfig(R"({"L": {"id": 1, "timerDelayStart": 1.0, "currencyReward": 25,
            "lstFollowOnTime": [{"offsetStr": "0,4,-7", "angleStr": "18,0,0", "timer": 2}]}})"));
        LevelSession::HandDown(LevelSession::Of("L", ConfigManager::catalogue.dicSceneCfg.Find("L")));
    }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::Trace::CaptureToMemory(false);
        engine::Input::Reset();
        cadence::ResetClassWideState();
        engine::PlayerPrefs::DeleteAll();
        engine::Time::SetTimeScale(1, "test");
    }

    // A controller with its audio source and a silent song of `seconds`, as the level scene holds it.
    BattleManager* MakeGame(float seconds = 60, std::vector<float> checkpoints = {}) {
        auto* go = engine::GameObject::Create("BattleManager");
        go->AddComponent<engine::AudioSource>();
        auto* bm = go->AddComponent<BattleManager>();
        bm->myPlayMode = PlayMode::Music;
        // Checkpoints have to be in place before OnInit, because a revive looks up its resume time
        // there.
        bm->lstReviveTime = std::move(checkpoints);
        // A low rate keeps the silent clip small: 60 s are 60,000 zero samples, 2 s are 2,000.
        const int rate = 1000;
        bm->SetAudioClip(std::make_shared<engine::AudioClip>(
            "song", 1, rate, std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f)));
        return bm;
    }
    // Moves the game clock but not the song. A test that needs the song position to advance also
    // has to call AudioSource::AdvanceAll.
    void Frame(double dt = 1.0 / 60) { engine::World::Get().Step(dt); }
};

}  // namespace

TEST_F(BattleManagerTest, FreshGameOpensAtOnceAndStartsTheSongInTheFirstFrameAtZero) {
    BattleManager* bm = MakeGame(60);
    bm->OnInit();
    EXPECT_EQ(bm->myGameState, GameState::Started);
    EXPECT_FLOAT_EQ(bm->timer, -1.0f);
    EXPECT_TRUE(Events("countdown").empty());
    ASSERT_EQ(bm->lstFollowOnTime.size(), 1u);

    // Holds the clock of the frame before, so that the frame in which the song starts can be shown
    // to be the first at or above zero.
    float previous = bm->timer;
    bool started = false;
    // The lead-in of 1 s takes about 60 frames; the limit of 120 ends the loop if the song never
    // starts, and the check after it then fails.
    for (int i = 0; i < 120 && !started; ++i) {
        Frame();
        started = bm->myAudioSource->isPlaying();
        if (started) {
            EXPECT_GE(bm->timer, 0.0f);
            EXPECT_LT(previous, 0.0f);  // not a frame late
        } else {
            EXPECT_LT(bm->timer, 0.0f);
            // The clock is still negative here, and the percentage must stay at 0 instead of
            // following it below.
            EXPECT_EQ(bm->curPercentDuration, 0);
        }
        previous = bm->timer;
    }
    EXPECT_TRUE(started);
    EXPECT_FLOAT_EQ(bm->myAudioSource->time(), 0.0f);
    ASSERT_EQ(Events("song_start").size(), 1u);
}

TEST_F(BattleManagerTest, ProgressPercentageStaysWithinBoundsAndKeepsGoingAfterTheEnd) {
    BattleManager* bm = MakeGame(2);
    bm->OnInit();
    bm->OnGameEnd();  // the end trigger: the state stays Started, the clock runs on
    int maxSeen = 0;
    // 300 frames add 5 s, taking the clock from -1 to about 4. That is twice the length of the 2 s
    // song, so an unbounded percentage would reach about 200.
    for (int i = 0; i < 300; ++i) {
        Frame();
        EXPECT_GE(bm->curPercentDuration, 0);
        EXPECT_LE(bm->curPercentDuration, 100);
        maxSeen = std::max(maxSeen, bm->curPercentDuration);
    }
    EXPECT_TRUE(bm->GameOnProgress());
    // The upper bound alone would also hold for a value stuck at 0; this shows that the progress
    // really arrives at 100.
    EXPECT_EQ(maxSeen, 100);
    EXPECT_GT(bm->timer, 3.0f);
}

TEST_F(BattleManagerTest, ReviveCountsDownAndResumesAtTheCheckpointWithItsSnapshot) {
    BattleManager::SetRevive(true);
    BattleManager::revive.deadTimer = 12;
    BattleManager::revive.curReviveIndex = 1;
    BattleManager::revive.curScoreAtRevive = 340;
    BattleManager::revive.curStaminaAtRevive = 7;
    BattleManager::revive.curRewardEatenRevive = 21;
    BattleManager* bm = MakeGame(60, {5, 10, 15});
    bm->OnInit();
    EXPECT_FALSE(LevelSession::Current()->revive);  // spent by this preparation
    EXPECT_EQ(bm->myGameState, GameState::Prepare);
    EXPECT_FLOAT_EQ(bm->timer, 10.0f);
    EXPECT_FLOAT_EQ(bm->myAudioSource->time(), 10.0f);
    EXPECT_EQ(bm->score, 340);
    EXPECT_EQ(bm->curStamina, 7);
    EXPECT_EQ(bm->curRewardEaten, 21);

    std::vector<std::pair<std::string, int>> labels;  // label, frame
    int frame = 0, startedAt = -1;
    for (; frame < 300; ++frame) {
        for (const auto& e : Events("countdown"))
            if (labels.size() < 4 && (labels.empty() || e["frame"].get<int>() > labels.back().second ||
                                      e["label"] != labels.back().first)) {
                bool known = false;
                for (auto& l : labels) known |= l.first == e["label"];
                if (!known) labels.emplace_back(e["label"], frame);
            }
        if (startedAt < 0 && bm->myGameState == GameState::Started) startedAt = frame;
        Frame();
    }
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].first, "3");
    EXPECT_EQ(labels[1].first, "2");
    EXPECT_EQ(labels[2].first, "1");
    EXPECT_EQ(labels[3].first, "Start!");
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(labels[static_cast<size_t>(i)].second - labels[static_cast<size_t>(i) - 1].second, 60, 1);
    EXPECT_NEAR(startedAt, labels[3].second, 1);  // "Start!" and the start together, 3 s in
    EXPECT_NEAR(startedAt, 180, 2);
    EXPECT_TRUE(bm->myAudioSource->isPlaying());
}

TEST_F(BattleManagerTest, ReviveBeforeTheFirstCheckpointRestoresCountersAndStartsAtTheBeginning) {
    BattleManager::SetRevive(true);
    BattleManager::revive.deadTimer = 3;
    BattleManager::revive.curScoreAtRevive = 50;
    BattleManager* bm = MakeGame(60, {5, 10});
    bm->OnInit();
    EXPECT_FLOAT_EQ(bm->timer, -1.0f);
    EXPECT_EQ(bm->score, 50);
    EXPECT_FALSE(Events("revive").empty());
}

TEST_F(BattleManagerTest, AGameAfterARevivedOneStartsFromTheBeginning) {
    BattleManager::SetRevive(true);
    BattleManager::revive.deadTimer = 12;
    BattleManager::revive.curScoreAtRevive = 340;
    BattleManager* revived = MakeGame(60, {5, 10, 15});
    revived->OnInit();
    EXPECT_FLOAT_EQ(revived->timer, 10.0f);
    // The revived game is won (or the player retries): the next load is a plain game.
    engine::World::Get().Reset();
    BattleManager* next = MakeGame(60, {5, 10, 15});
    next->OnInit();
    EXPECT_EQ(next->myGameState, GameState::Started);
    EXPECT_FLOAT_EQ(next->timer, -1.0f);
    EXPECT_EQ(next->score, 0);
    EXPECT_EQ(BattleManager::revive.curReviveIndex, -1);
    EXPECT_EQ(BattleManager::revive.curScoreAtRevive, 0);
}

TEST_F(BattleManagerTest, CheckpointCursorAdvancesOncePerFrameAndTakesTheSnapshot) {
    ASSERT_TRUE(ConfigManager::LoadConfig(R"({"L": {"timerDelayStart": 0}})"));
    LevelSession::HandDown(LevelSession::Of("L", ConfigManager::catalogue.dicSceneCfg.Find("L")));  // as chosen now
    BattleManager* bm = MakeGame(60, {0.1f, 0.12f, 5.0f});
    bm->OnInit();
    bm->score = 70;
    bm->curStamina = 4;
    Frame(0.2);  // both early checkpoints lie behind the clock now
    EXPECT_EQ(BattleManager::revive.curReviveIndex, 0);
    EXPECT_EQ(BattleManager::revive.curScoreAtRevive, 70);
    bm->score = 90;
    Frame();
    EXPECT_EQ(BattleManager::revive.curReviveIndex, 1);
    EXPECT_EQ(BattleManager::revive.curScoreAtRevive, 90);
    EXPECT_EQ(BattleManager::revive.curStaminaAtRevive, 4);
    Frame();
    EXPECT_EQ(BattleManager::revive.curReviveIndex, 1);
    EXPECT_EQ(Events("checkpoint").size(), 2u);
}

TEST_F(BattleManagerTest, CheckpointForADeath) {
    BattleManager* bm = MakeGame(60, {5, 10, 15});
    struct Case {
        float death;
        bool ok;
        float checkpoint;
        int index;
    };
    // The latest checkpoint at or before the death counts. A death at exactly 5 finds 5, 4.99
    // finds none, 12 has passed 5 and 10 and gets 10, and 100 gets the last one.
    const Case cases[] = {{4.99f, false, 0, -1}, {5, true, 5, 0}, {12, true, 10, 1},
                          {15, true, 15, 2},     {100, true, 15, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.death);
        // Cleared for every case, so that the -1 expected when no checkpoint is found is not
        // hidden by an index from the case before.
        BattleManager::revive.curReviveIndex = -1;
        float cp = -1;
        EXPECT_EQ(bm->GetCheckPointTimer(c.death, cp, true), c.ok);
        if (c.ok) {
            EXPECT_FLOAT_EQ(cp, c.checkpoint);
        }
        EXPECT_EQ(BattleManager::revive.curReviveIndex, c.index);
        BattleManager::revive.deadTimer = c.death;
        // A revive needs both a lost game and a checkpoint before the death. With the same death
        // time, a game in the Started state must answer no.
        bm->myGameState = GameState::Lose;
        EXPECT_EQ(bm->NeedRevive(), c.ok);
        bm->myGameState = GameState::Started;
        EXPECT_FALSE(bm->NeedRevive());
    }
    bm->lstReviveTime.clear();
    float cp = 0;
    EXPECT_FALSE(bm->GetCheckPointTimer(12, cp, false));
}

TEST_F(BattleManagerTest, CameraCuesFireOnePerCall) {
    BattleManager* bm = MakeGame();
    // The two flags say whether a cue sets the offset and whether it sets the rotation. The first
    // two cues share the time 1 to show that neither swallows the other.
    bm->lstFollowOnTime = {FollowOnTime({0, 1, 0}, {0, 0, 0}, 1, true, false),
                           FollowOnTime({0, 2, 0}, {0, 0, 0}, 1, false, true),
                           FollowOnTime({0, 3, 0}, {0, 0, 0}, 3, true, true)};
    bm->timer = 0.5f;
    EXPECT_EQ(bm->GetFollowTarget(), nullptr);
    // At 2 s both cues of time 1 are due at once, while the one at 3 is not. The calls hand them
    // out in list order and then return null.
    bm->timer = 2;
    const FollowOnTime* a = bm->GetFollowTarget();
    const FollowOnTime* b = bm->GetFollowTarget();
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->offsetToPlayer.y, 1);
    EXPECT_FLOAT_EQ(b->offsetToPlayer.y, 2);  // same time: the next call, not the same one
    EXPECT_EQ(bm->GetFollowTarget(), nullptr);
    bm->timer = 3;
    EXPECT_NE(bm->GetFollowTarget(), nullptr);
    EXPECT_EQ(bm->GetFollowTarget(), nullptr);
    // The cursor now stands one past the last of the three cues.
    EXPECT_EQ(bm->nextFollowOnTimeIndex, 3);

    // A cue from the catalogue sets both, and takes its duration.
    FollowOnTimeCfg cfg;
    // One string has parentheses and the other does not; both forms must parse to the same kind of
    // vector.
    cfg.offsetStr = "(1,2,3)";
    cfg.angleStr = "4,5,6";
    cfg.timer = 7;
    FollowOnTime fromCfg(cfg);
    EXPECT_EQ(fromCfg.offsetToPlayer, engine::Vector3(1, 2, 3));
    EXPECT_EQ(fromCfg.targetRotation, engine::Vector3(4, 5, 6));
    // The catalogue cue names no duration here, so the default of 2 applies; its time of 7 must
    // not end up as the duration.
    EXPECT_FLOAT_EQ(fromCfg.lerpDuration, 2);
    EXPECT_TRUE(fromCfg.setOffset && fromCfg.setRotation);
    EXPECT_FLOAT_EQ(FollowOnTime().lerpDuration, 2);
}

TEST_F(BattleManagerTest, PreviousFollowIndexForACheckpoint) {
    BattleManager* bm = MakeGame();
    int o = -1, r = -1;
    // An empty list answers 0, whereas a list with no cue reached yet answers -1. A result of 0
    // therefore does not prove that there is a cue 0.
    EXPECT_EQ(bm->GetPreviousFollowIndex(5, o, r), 0);  // no cues
    EXPECT_EQ(o, -1);
    EXPECT_EQ(r, -1);
    bm->lstFollowOnTime = {FollowOnTime({}, {}, 2, true, false), FollowOnTime({}, {}, 4, false, true),
                           FollowOnTime({}, {}, 6, true, true), FollowOnTime({}, {}, 8, true, false)};
    struct Case {
        float checkpoint;
        int last, offset, rotation;
    };
    // Yields the last cue at or before the checkpoint, plus the last ones that set the offset and
    // the rotation. At 9 all four have passed: cue 3 is the last and sets the offset, but the
    // rotation still comes from cue 2.
    const Case cases[] = {{1, -1, -1, -1}, {2, 0, 0, -1}, {4, 1, 0, 1}, {7, 2, 2, 2}, {9, 3, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checkpoint);
        o = r = -1;
        EXPECT_EQ(bm->GetPreviousFollowIndex(c.checkpoint, o, r), c.last);
        EXPECT_EQ(o, c.offset);
        EXPECT_EQ(r, c.rotation);
    }
}

// The controller shows and traces what the scoring rules answer (the rules themselves: ScoringTest).
TEST_F(BattleManagerTest, RewardsAndMissesReachTheDisplayAndTheTrace) {
    BattleManager* bm = MakeGame();
    bm->OnInit();
    for (int n = 0; n < 3; ++n) bm->OnEatAReward();
    auto eaten = Events("reward_eaten");
    // Every reward writes one event with the totals as they stand after it, so the third carries
    // streak 3 and score 32.
    ASSERT_EQ(eaten.size(), 3u);
    EXPECT_EQ(eaten[0]["mark"], -1);
    EXPECT_EQ(eaten[2]["mark"], 1);
    EXPECT_EQ(eaten[2]["score"], 32);
    EXPECT_EQ(eaten[2]["streak"], 3);
    EXPECT_EQ(BattleManager::results.bestStreak, 3);
    // Taking 4 from a stamina of 2 leaves -2: the value is not held at zero.
    bm->curStamina = 2;
    EXPECT_TRUE(bm->AddStamina(-4));
    EXPECT_EQ(bm->curStamina, -2);
    bm->OnMissReward();
    EXPECT_EQ(bm->curComboStar, 0);
    EXPECT_EQ(Events("reward_missed").back()["score"], 32);
    EXPECT_EQ(BattleManager::results.bestStreak, 3) << "a miss keeps the best streak of the game";
}

TEST_F(BattleManagerTest, AGameEndsOnce) {
    engine::PlayerPrefs::DeleteAll();
    ConfigManager::LoadUserData();
    BattleManager* bm = MakeGame();
    bm->OnInit();
    for (int i = 0; i < 70; ++i) Frame();
    bm->OnGameEnd();  // the end trigger
    bm->OnGameEnd();  // the trigger handler again during the run-out
    bm->OnPlayerDead();
    bm->CheatGame(false);
    for (int i = 0; i < 60; ++i) Frame();
    ASSERT_EQ(Events("game_end").size(), 1u);
    EXPECT_TRUE(Events("game_end")[0]["win"].get<bool>());
    EXPECT_EQ(Events("result_shown").size(), 1u);
    EXPECT_EQ(BattleManager::counts.resultShownCount, 1);
    EXPECT_EQ(bm->myGameState, GameState::Started);  // the fall after the finish changed nothing
    // No rewards laid and won: full ratio, the level's whole reward, once; the record is kept.
    EXPECT_EQ(BattleManager::results.currencyReward, 25);
    EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 25);
    ASSERT_NE(ConfigManager::GetSceneData("L"), nullptr);
    EXPECT_EQ(ConfigManager::GetSceneData("L")->stars, 3);
    EXPECT_EQ(engine::PlayerPrefs::GetString("userDataKey"),
              R"({"myCurrency":25,"dicSceneData":{"L":{"unlocked":false,"sceneName":"L","stars":3,"highScore":0}}})");
}

TEST_F(BattleManagerTest, ALevelOpenedOnItsOwnStoresNothing) {
    BattleManager::flags.startFromMain = false;  // the level scene opened directly, not from the song list
    ConfigManager::LoadUserData();
    BattleManager* bm = MakeGame();
    bm->OnInit();
    bm->OnPlayerDead();
    EXPECT_EQ(bm->myGameState, GameState::Lose);
    EXPECT_EQ(ConfigManager::progress.myUserData->dicSceneData.size(), 0u);
    EXPECT_EQ(BattleManager::results.currencyReward, 0);
    EXPECT_FALSE(bm->myAudioSource->isPlaying());
}

TEST_F(BattleManagerTest, DeveloperKeysDoNothingWithTheDeveloperToolsOff) {
    // The fixture does not reset this flag, so the tests that depend on it set it themselves.
    GameInitialManager::developerToolsOn = false;
    BattleManager* bm = MakeGame();
    bm->OnInit();
    engine::InputFrame held;
    held.keys = {engine::KeyCode::End, engine::KeyCode::Home, engine::KeyCode::K};
    engine::Input::SetStateForTest({}, held);
    Frame();
    Frame();
    EXPECT_EQ(bm->myGameState, GameState::Started);
    EXPECT_TRUE(Events("game_end").empty());
}

TEST_F(BattleManagerTest, DeveloperKeys) {
    GameInitialManager::developerToolsOn = true;
    struct Case {
        engine::KeyCode key;
        GameState state;
        bool win;
    };
    for (const Case c : {Case{engine::KeyCode::End, GameState::Win, true}, Case{engine::KeyCode::Home, GameState::Lose, false}}) {
        SCOPED_TRACE(engine::KeyCodeName(c.key));
        // Capturing has to start afresh for each key, since exactly one game end is expected per
        // round.
        engine::Trace::CaptureToMemory(true);
        // Drops the controller of the previous round, which would otherwise be stepped along with
        // the new one.
        engine::World::Get().Reset();
        BattleManager* bm = MakeGame();
        bm->OnInit();
        engine::InputFrame held;
        held.keys.insert(c.key);
        engine::Input::SetStateForTest(held, held);
        // The key stays held over two frames, and the game must still end just once.
        Frame();
        Frame();
        EXPECT_EQ(bm->myGameState, c.state);
        ASSERT_EQ(Events("game_end").size(), 1u);
        EXPECT_EQ(Events("game_end")[0]["win"].get<bool>(), c.win);
        engine::Input::Reset();
    }
    // Switched off again because the flag would otherwise carry over into later tests.
    GameInitialManager::developerToolsOn = false;
}

// Pause: the world stands and the song holds its place; resume counts "3", "2", "1" in real time, then
// the clock and the song go on together from where they stood.
TEST_F(BattleManagerTest, PauseHoldsTheClockAndTheSongAndResumeGoesOnFromTheClock) {
    // Ties real time to the frames, so the resume count does not depend on how fast the test runs.
    // Unscaled time is used because the time scale is 0 throughout the pause and the count.
    engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
    // The song advances with the frames, as the engine's audio step does in a run.
    auto SongFrame = [this] {
        // The audio moves before the world is stepped, so a song started during a step first
        // advances in the next call.
        engine::AudioSource::AdvanceAll(1.0 / 60);
        Frame();
    };
    BattleManager* bm = MakeGame(60);
    bm->OnInit();
    for (int i = 0; i < 150; ++i) SongFrame();  // 1.5 s into the song
    ASSERT_TRUE(bm->myAudioSource->isPlaying());
    bm->PauseGame("button");
    EXPECT_EQ(bm->myGameState, GameState::Pause);
    EXPECT_EQ(engine::Time::timeScale, 0.0f);
    const float clock = bm->timer;
    const float heard = bm->myAudioSource->time();
    EXPECT_GT(heard, 0.4f);
    // The audio step keeps being called during these 2 s, so the unchanged position shows that the
    // paused source ignores it.
    for (int i = 0; i < 120; ++i) SongFrame();
    EXPECT_EQ(bm->timer, clock);
    EXPECT_FALSE(bm->myAudioSource->isPlaying());
    EXPECT_FLOAT_EQ(bm->myAudioSource->time(), heard);

    bm->ResumeGame();
    EXPECT_EQ(bm->myGameState, GameState::CountDown);
    // 170 frames are about 2.83 s of the 3 s count; the 20 after them bring it to about 3.17 s,
    // past its end.
    for (int i = 0; i < 170; ++i) SongFrame();  // the count is not over: nothing moves
    EXPECT_EQ(bm->timer, clock);
    EXPECT_EQ(engine::Time::timeScale, 0.0f);
    for (int i = 0; i < 20; ++i) SongFrame();
    EXPECT_EQ(bm->myGameState, GameState::Started);
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    ASSERT_TRUE(bm->myAudioSource->isPlaying());
    // One frame of difference is allowed because clock and audio are advanced at separate points
    // of a frame; the small extra covers float rounding.
    EXPECT_NEAR(bm->myAudioSource->time(), bm->timer, 1.0f / 60 + 1e-4f);
    std::vector<std::string> labels;
    for (const auto& e : Events("countdown")) labels.push_back(e["label"]);
    // A fresh game opens without a countdown, so these four labels come from the resume.
    EXPECT_EQ(labels, (std::vector<std::string>{"3", "2", "1", "Start!"}));
    ASSERT_EQ(Events("pause").size(), 1u);
    EXPECT_EQ(Events("pause")[0]["by"], "button");
    ASSERT_EQ(Events("resume").size(), 1u);
    // The fixture does not restore the clock source, so the test has to remove its own.
    engine::Time::SetRealtimeClock(nullptr);
}

TEST_F(BattleManagerTest, FocusLossAndKeysPauseAndOnlyThePlayerResumes) {
    engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
    BattleManager* bm = MakeGame(60);
    bm->OnInit();
    Frame();
    engine::World::Get().SendApplicationPause(true);
    EXPECT_EQ(bm->myGameState, GameState::Pause);
    engine::World::Get().SendApplicationPause(false);
    Frame();
    EXPECT_EQ(bm->myGameState, GameState::Pause);  // focus back: still paused
    EXPECT_EQ(Events("pause")[0]["by"], "focus");

    // P resumes (the countdown), Escape during the countdown pauses again, P resumes for good.
    auto press = [&](engine::KeyCode k) {
        engine::InputFrame down;
        down.keys.insert(k);
        engine::Input::SetStateForTest({}, down);
        Frame();
        // The key is cleared after a single frame, so one press acts once and the same key can be
        // pressed anew later.
        engine::Input::SetStateForTest({}, {});
        Frame();
    };
    press(engine::KeyCode::P);
    EXPECT_EQ(bm->myGameState, GameState::CountDown);
    press(engine::KeyCode::Escape);
    EXPECT_EQ(bm->myGameState, GameState::Pause);
    press(engine::KeyCode::P);
    // 200 frames are about 3.33 s, enough to finish the 3 s count.
    for (int i = 0; i < 200; ++i) Frame();
    EXPECT_EQ(bm->myGameState, GameState::Started);
    press(engine::KeyCode::Escape);
    EXPECT_EQ(bm->myGameState, GameState::Pause);
    // The three are the focus loss, Escape during the countdown and Escape in the running game.
    EXPECT_EQ(Events("pause").size(), 3u);
    engine::Time::SetRealtimeClock(nullptr);
}

TEST_F(BattleManagerTest, LeavingAPausedGameIsNeitherAWinNorALoss) {
    ConfigManager::LoadUserData();
    BattleManager* bm = MakeGame(60);
    bm->OnInit();
    Frame();
    bm->PauseGame("key");
    bm->LeavePause(true);
    // The game is dropped: it cannot be paused or ended afterwards.
    bm->PauseGame("key");
    bm->OnPlayerDead();
    EXPECT_EQ(Events("pause").size(), 1u);
    // Leaving has to restore the time scale that the pause set to 0, since it applies to whatever
    // runs next.
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_EQ(BattleManager::counts.leftToSongsCount, 1);
    // Gives a delayed end of the game a full second to show up before its absence is checked.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_TRUE(Events("game_end").empty());
    EXPECT_TRUE(Events("analytics_game_event").empty());
    EXPECT_EQ(ConfigManager::progress.myUserData->dicSceneData.size(), 0u);
}
