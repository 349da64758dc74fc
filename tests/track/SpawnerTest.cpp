// Laying the course: beat selection, placement times and distances, the beat list, free-run distance,
// floor and its cut around connectors, connector pieces, the end marker, revive placement and the zone
// questions, plus the data faults the spawner must survive. The course is laid from a level context
// alone: a stand-in clock, the pool and the spawner, with no controller, screens or class-wide values.
#include "app/ClassWideState.h"
#include "data/ConfigManager.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "runner/Player.h"
#include "track/LevelContext.h"
#include "track/NewConnect.h"
#include "track/Obstacle.h"
#include "track/Pool.h"
#include "track/Spawner.h"

#include <gtest/gtest.h>

namespace {

// The game clock as the course reads it, set by hand.
struct StandInClock : GameClock {
    float timer = 0;
    float baseSpeed = 5;
    float delay = 1.0f;
    float Timer() const override { return timer; }
    float TimeScale() const override { return 1; }
    float BaseSpeed() const override { return baseSpeed; }
    float TimerDelayStart() const override { return delay; }
    bool GameOnProgress() const override { return true; }
    bool IsPaused() const override { return false; }
};

class SpawnerTest : public testing::Test {
protected:
    void SetUp() override {
        engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
        engine::Time::Reset();
        cadence::ResetClassWideState();
        pool = engine::GameObject::Create("Pool")->AddComponent<Pool>();
        pool->connectorPiece = ConnectorPiece{3, 1, 1.0f / 3.0f};
        start = engine::GameObject::Create("Start")->transform();
        spawner = engine::GameObject::Create("Spawner")->AddComponent<Spawner>();
        spawner->startTransform = start;
        HandOver();
    }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::Resources::ClearCache();
    }

    // The level's context as preparation hands it over; a runner joins it for the revive cases.
    void HandOver(Player* runner = nullptr, NoteTab tab = NoteTab::Easy, SpeedCurve speeds = {}) {
        auto level = std::make_shared<LevelContext>();
        level->speeds = std::move(speeds);
        level->session = std::make_shared<const LevelSession>(LevelSession::Of("NoSuchLevel", nullptr, tab));
        level->clock = LevelLink<GameClock>::Unowned(&clock);
        level->course = spawner;
        level->spawner = spawner;
        level->pool = pool;
        if (runner) {
            level->runner = runner;
            runner->SetLevel(level);
        }
        spawner->SetLevel(level);
    }

    // A template obstacle: live but inactive, as the pool would hold a loaded one.
    Obstacle* AddTemplate(const std::string& name, float firstBeat, float duration, float length, float yAfter = 0,
                          std::vector<float> safe = {0.3f}) {
        auto* go = engine::GameObject::Create(name);
        auto* o = go->AddComponent<Obstacle>();
        o->firstBeatDuration = firstBeat;
        o->unscaleActionDuration = duration;
        o->yAfter = yAfter;
        o->lstSafeDuration = std::move(safe);
        auto* end = engine::GameObject::Create(name + "End");
        end->transform()->SetParent(go->transform(), false);
        end->transform()->SetLocalPosition({0, 0, length});
        o->endPos = end->transform();
        o->OnPrepare();
        go->SetActive(false);
        pool->dicObstacle[name] = o;
        return o;
    }

    void Lay(std::vector<std::string> seq, std::vector<float> notes) {
        spawner->lstObstacleStr = std::move(seq);
        spawner->SetNotes(std::move(notes));
        spawner->OnPrepare();
    }

    StandInClock clock;
    Pool* pool = nullptr;
    Spawner* spawner = nullptr;
    engine::Transform* start = nullptr;
};

TEST_F(SpawnerTest, WorkedSelectionAndPlacement) {
    AddTemplate("A", 0.5f, 1.5f, 4);
    AddTemplate("B", 0.5f, 1.5f, 4);
    Lay({"A", " ", "B"}, {1.0f, 1.5f, 2.0f, 3.0f, 4.0f});

    ASSERT_EQ(spawner->ListSpawnTime.size(), 2u);
    EXPECT_FLOAT_EQ(spawner->ListSpawnTime[0].timer, 1.0f);
    EXPECT_EQ(spawner->ListSpawnTime[0].originalBeatIndex, 0);
    EXPECT_NEAR(spawner->ListSpawnTime[0].timeToGetIntoCenter, 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(spawner->ListSpawnTime[1].timer, 3.0f);
    EXPECT_EQ(spawner->ListSpawnTime[1].originalBeatIndex, 3);
    EXPECT_NEAR(spawner->ListSpawnTime[1].timeToGetIntoCenter, 2.3f, 1e-6);

    // Start z 0, one second of run-up at 5: the clock reads 0 five units in.
    EXPECT_FLOAT_EQ(spawner->posZWhenTimerStart, 5.0f);
    ASSERT_EQ(spawner->myListSpawnInfo.size(), 2u);
    const SpawnInfo& a = *spawner->myListSpawnInfo[0];
    const SpawnInfo& b = *spawner->myListSpawnInfo[1];
    EXPECT_FLOAT_EQ(a.timeToEnter, 0.5f);
    EXPECT_FLOAT_EQ(a.timeToExit, 2.0f);
    EXPECT_FLOAT_EQ(a.distanceToStart, 2.5f);
    EXPECT_FLOAT_EQ(b.timeToEnter, 2.5f);
    EXPECT_FLOAT_EQ(b.distanceToStart, 2.5f + 4 + 2.5f);
    EXPECT_FLOAT_EQ(b.spawnPosZ, 5 + 9.0f);
    EXPECT_FLOAT_EQ(b.myObstacle->transform()->position().z, 14.0f);
    EXPECT_EQ(spawner->lstTimeToGetIntoCenter.size(), 2u);
    EXPECT_EQ(spawner->lstTimeToGetIntoCenter[1].get(), spawner->myListSpawnInfo[1].get());

    // Beat list: every note once, the two action beats with their windows, the others 0.05.
    ASSERT_EQ(spawner->lstBeatInfo.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(spawner->lstBeatInfo[i].index, i);
    EXPECT_TRUE(spawner->lstBeatInfo[0].isMain);
    EXPECT_FLOAT_EQ(spawner->lstBeatInfo[0].safeBeatDuration, 0.3f);
    EXPECT_FALSE(spawner->lstBeatInfo[1].isMain);
    EXPECT_FLOAT_EQ(spawner->lstBeatInfo[1].safeBeatDuration, 0.05f);
    EXPECT_TRUE(spawner->lstBeatInfo[3].isMain);
}

// An obstacle played at twice the speed: its lead-in, its zone and its beat windows all take half the time.
TEST_F(SpawnerTest, TimeScaledObstacleZoneTimes) {
    Obstacle* s = AddTemplate("S", 0.5f, 1.5f, 4, 0, {0.3f});
    s->myTimeScale = 2;
    Lay({"S", "S"}, {2.0f, 3.0f, 5.0f});
    ASSERT_EQ(spawner->myListSpawnInfo.size(), 2u);
    struct Want { float beat, enter, exit; } want[] = {{2.0f, 1.75f, 2.5f}, {5.0f, 4.75f, 5.5f}};
    for (size_t i = 0; i < 2; ++i) {
        const SpawnInfo& info = *spawner->myListSpawnInfo[i];
        EXPECT_FLOAT_EQ(info.timeMusic, want[i].beat) << i;
        EXPECT_FLOAT_EQ(info.timeToEnter, want[i].enter) << i;
        EXPECT_FLOAT_EQ(info.timeToExit, want[i].exit) << i;
    }
    EXPECT_FLOAT_EQ(spawner->lstBeatInfo[0].safeBeatDuration, 0.15f);
}

TEST_F(SpawnerTest, RewardsAndNegativeDurations) {
    AddTemplate("A", 0.0f, 1.0f, 5);
    AddTemplate("R", 0.0f, 0.0f, 3, /*yAfter*/ 0.5f);  // a pick-up: no length, but it can raise the course
    AddTemplate("N", 0.0f, -1.0f, 3);                  // negative: a pick-up when placed, yet centred when chosen
    Lay({"R", "A", "N", "A"}, {1, 2, 3, 4, 5, 6});

    ASSERT_EQ(spawner->myListSpawnInfo.size(), 4u);
    const auto& r = *spawner->myListSpawnInfo[0];
    EXPECT_TRUE(r.nonDurationType);
    EXPECT_FLOAT_EQ(spawner->ListSpawnTime[0].timeToGetIntoCenter, -1.0f);
    EXPECT_FLOAT_EQ(spawner->ListSpawnTime[0].timer, 1.0f);  // no centre allowance for a pick-up
    EXPECT_FLOAT_EQ(spawner->myListSpawnInfo[1]->spawnPosY, 0.5f);
    const auto& n = *spawner->myListSpawnInfo[2];
    EXPECT_TRUE(n.nonDurationType);
    EXPECT_GE(spawner->ListSpawnTime[2].timeToGetIntoCenter, 0.0f);
    EXPECT_EQ(spawner->numberOfRewards, 2);
    // Pick-ups leave the floor whole: spans only break at the two real obstacles (plus the run-out).
    EXPECT_EQ(spawner->lstFloorSpan.size(), 3u);
}

TEST_F(SpawnerTest, EmptySequenceLaysOnlyTheRunOut) {
    Lay({}, {1, 2, 3});
    EXPECT_TRUE(spawner->myListSpawnInfo.empty());
    ASSERT_EQ(spawner->lstFloorSpan.size(), 1u);
    EXPECT_FLOAT_EQ(spawner->lstFloorSpan[0].distanceToStart, 0.0f);
    EXPECT_FLOAT_EQ(spawner->lstFloorSpan[0].endDistance, 750.0f);
    EXPECT_FLOAT_EQ(spawner->endMarkerPos.z, 7.5f);
    EXPECT_EQ(spawner->numberOfRewards, 0);
    EXPECT_EQ(spawner->lstBeatInfo.size(), 3u);
}

TEST_F(SpawnerTest, FreeRunDistanceAcrossConnectors) {
    spawner->lstConnectTimer = {NewConnectTimer(3.0f, 4.0f)};
    EXPECT_FLOAT_EQ(spawner->GetDistanceBetweenFreeRunTimer(2.0f, 6.0f), 18.0f);
    spawner->lstConnectTimer = {NewConnectTimer(1.5f, 2.5f)};
    EXPECT_FLOAT_EQ(spawner->GetDistanceBetweenFreeRunTimer(2.0f, 6.0f), 20.0f);
    EXPECT_FLOAT_EQ(spawner->GetDistanceBetweenFreeRunTimer(2.0f, 2.0f), 0.0f);
}

// A level whose speed follows its song's tempo: 5 until 10 s, rising to 7 by 12 s. Free run is the
// curve's distance, a connector's stretch taken out of it at the connector's own speed, and the course
// is laid on it, so a runner at the curve's speed meets every placement on its time.
TEST_F(SpawnerTest, ACourseOnASpeedCurveIsLaidByItsDistance) {
    std::string problem;
    HandOver(nullptr, NoteTab::Easy, SpeedCurve::Read(engine::Json::parse("[[10, 5], [12, 7]]"), problem));
    ASSERT_EQ(problem, "");
    const struct {
        float from, to, distance;
    } runs[] = {
        {2, 6, 20},          // before the change: 5 a second
        {9, 13, 5 + 12 + 7},  // 1 s at 5, the ramp's 2 s at 6 on average, 1 s at 7
        {13, 15, 14},
        {-1, 0, 5},           // the run-up before the song holds the first speed
    };
    for (const auto& r : runs) EXPECT_FLOAT_EQ(spawner->GetDistanceBetweenFreeRunTimer(r.from, r.to), r.distance) << r.from;
    spawner->lstConnectTimer = {NewConnectTimer(10.0f, 11.0f)};  // 1 s at the connector's 3 instead of 5.5
    EXPECT_FLOAT_EQ(spawner->GetDistanceBetweenFreeRunTimer(9.0f, 13.0f), 5 + 3 + 6.5f + 7);
    spawner->lstConnectTimer.clear();

    AddTemplate("A", 0, 1, 4);
    AddTemplate("R", 0, 0, 0);
    Lay({"R", "A", "R", "R"}, {4, 8, 13, 14});
    ASSERT_EQ(spawner->myListSpawnInfo.size(), 4u);
    EXPECT_FLOAT_EQ(spawner->posZWhenTimerStart, 5.0f);
    const auto& laid = spawner->myListSpawnInfo;
    EXPECT_FLOAT_EQ(laid[0]->distanceToStart, 20);
    EXPECT_FLOAT_EQ(laid[1]->distanceToStart, 40);
    // Out of A at 9 (4 units on), then 1 s at 5, the ramp's 12, 1 s at 7.
    EXPECT_FLOAT_EQ(laid[2]->distanceToStart, 40 + 4 + 24);
    EXPECT_FLOAT_EQ(laid[3]->distanceToStart - laid[2]->distanceToStart, 7);
    EXPECT_FLOAT_EQ(spawner->GetDistanceOnTimer(12.0f).z, 5 + 40 + 4 + 5 + 12);
}

TEST_F(SpawnerTest, ConnectorPieceCount) {
    auto* piece = engine::GameObject::Create("Piece");
    auto* nc = piece->AddComponent<NewConnect>();
    auto* enter = engine::GameObject::Create("Enter");
    auto* exit = engine::GameObject::Create("Exit");
    enter->transform()->SetParent(piece->transform(), false);
    exit->transform()->SetParent(piece->transform(), false);
    nc->enterTrigger = enter;
    nc->exitTrigger = exit;
    piece->SetActive(false);
    pool->newConnectPrefab = piece;
    pool->connectorPiece.duration = 1.0f;
    struct Case { float span; size_t pieces; } cases[] = {{2.0f, 2}, {2.0005f, 2}, {2.002f, 3}, {0.5f, 1}};
    for (const auto& c : cases) {
        size_t before = engine::World::Get().FindObjectsOfType<NewConnect>(true).size();
        spawner->lstConnectTimer = {NewConnectTimer(10.0f, 10.0f + c.span)};
        spawner->lstNewConnectInfo.clear();
        spawner->SpawnNewConnect();
        auto all = engine::World::Get().FindObjectsOfType<NewConnect>(true);
        EXPECT_EQ(all.size() - before, c.pieces) << "span " << c.span;
        // Only the first piece keeps the enter trigger and only the last the exit trigger.
        std::vector<NewConnect*> laid(all.begin() + static_cast<long>(before), all.end());
        for (size_t j = 0; j < laid.size(); ++j) {
            EXPECT_EQ(laid[j]->enterTrigger->activeSelf(), j == 0);
            EXPECT_EQ(laid[j]->exitTrigger->activeSelf(), j + 1 == laid.size());
        }
    }
}

TEST_F(SpawnerTest, FloorCutAroundAConnector) {
    clock.delay = 0;
    auto* a = AddTemplate("A", 0, 1, 4);
    spawner->posZWhenTimerStart = 0;
    for (float d : {10.0f, 30.0f}) {
        auto info = std::make_shared<SpawnInfo>();
        info->distanceToStart = d;
        info->obstacleDistance = 4;
        info->myObstacle = a;
        spawner->myListSpawnInfo.push_back(info);
    }
    spawner->lstNewConnectInfo.emplace_back(1.0f, 2.0f, 18.0f, 24.0f, 2.0f);
    spawner->SpawnConnect();
    std::vector<std::array<float, 3>> want = {{0, 10, 0}, {14, 18, 0}, {24, 30, 2}, {34, 784, 0}};
    ASSERT_EQ(spawner->lstFloorSpan.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_FLOAT_EQ(spawner->lstFloorSpan[i].distanceToStart, want[i][0]) << i;
        EXPECT_FLOAT_EQ(spawner->lstFloorSpan[i].endDistance, want[i][1]) << i;
        EXPECT_FLOAT_EQ(spawner->lstFloorSpan[i].yCoord, want[i][2]) << i;
    }
}

TEST_F(SpawnerTest, FirstConnectorPastItsSpanKeepsTheSpanHeight) {
    // A connector that starts inside the first floor span and runs past its end: logged, and the tail
    // takes the span's own height instead of an earlier connector that does not exist.
    clock.delay = 0;
    auto* a = AddTemplate("A", 0, 1, 4, 1.0f);
    spawner->posZWhenTimerStart = 0;
    auto info = std::make_shared<SpawnInfo>();
    info->distanceToStart = 10;
    info->myObstacle = a;
    spawner->myListSpawnInfo.push_back(info);
    spawner->lstNewConnectInfo.emplace_back(1.0f, 2.0f, 8.0f, 12.0f, 0.0f);
    spawner->SpawnConnect();
    ASSERT_FALSE(spawner->lstFloorSpan.empty());
    EXPECT_FLOAT_EQ(spawner->lstFloorSpan[0].distanceToStart, 0.0f);
    EXPECT_FLOAT_EQ(spawner->lstFloorSpan[0].endDistance, 10.0f);
    EXPECT_FLOAT_EQ(spawner->lstFloorSpan[0].yCoord, 0.0f);
}

TEST_F(SpawnerTest, MissingTemplateIsARest) {
    AddTemplate("A", 0, 1, 5);
    Lay({"A", "NoSuchObstacle", "A"}, {1, 2, 3, 4, 5});
    ASSERT_EQ(spawner->myListSpawnInfo.size(), 2u);
    EXPECT_EQ(spawner->myListSpawnInfo[0]->strObstacle, "A");
    EXPECT_EQ(spawner->myListSpawnInfo[1]->strObstacle, "A");
    // The unknown name used up one note like a rest: A on 1.0, the rest on 2.0, A on 3.0.
    EXPECT_FLOAT_EQ(spawner->ListSpawnTime[1].timer, 3.0f);
    EXPECT_EQ(pool->lstMissingObstacle, std::vector<std::string>{"NoSuchObstacle"});
}

// A level's sequence and connectors are written for Easy. On another tab the sequence starts over when
// the notes outlast it, and a note whose placement would reach into a connector is passed over; on Easy
// the course is laid as written.
TEST_F(SpawnerTest, AnotherTabRepeatsTheSequenceAndKeepsConnectorsClear) {
    struct Case {
        NoteTab tab;
        std::vector<float> timers;
    };
    const Case cases[] = {
        {NoteTab::Easy, {1, 2}},
        // R 1, A 2 (out at 2.5), R 3, A 4 (its centre return at 3.8, out at 4.5, touching the connector),
        // R not on 5 (inside the connector) but on 6, A 7, R 8.
        {NoteTab::Hard, {1, 2, 3, 4, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NoteTabName(c.tab));
        engine::World::Get().Reset();
        SetUp();
        HandOver(nullptr, c.tab);
        AddTemplate("A", 0, 0.5f, 2);
        AddTemplate("R", 0, 0, 0);
        spawner->lstConnectTimer = {NewConnectTimer(4.5f, 5.5f)};
        Lay({"R", "A"}, {1, 2, 3, 4, 5, 6, 7, 8});
        std::vector<float> timers;
        for (const auto& b : spawner->ListSpawnTime) timers.push_back(b.timer);
        EXPECT_EQ(timers, c.timers);
        EXPECT_EQ(spawner->myListSpawnInfo.size(), c.timers.size());
    }
}

// An obstacle of two steps cues the note after its own too; on a tab sparser than its level was written
// for, that note can come after the obstacle's end, and the next placement waits for the note after it
// (on Easy the level is laid as written, and such a clash is only reported).
TEST_F(SpawnerTest, AnotherTabLeavesAnObstaclesLaterBeatsToIt) {
    for (NoteTab tab : {NoteTab::Easy, NoteTab::SupperEasy}) {
        SCOPED_TRACE(NoteTabName(tab));
        engine::World::Get().Reset();
        SetUp();
        HandOver(nullptr, tab);
        AddTemplate("S", 0, 0.5f, 2, 0, {0.3f, 0.3f})->numberOfSteps = 2;
        AddTemplate("R", 0, 0, 0);
        Lay({"S", "R"}, {1, 2, 3});
        ASSERT_EQ(spawner->ListSpawnTime.size(), 2u);
        EXPECT_EQ(spawner->ListSpawnTime[1].originalBeatIndex, tab == NoteTab::Easy ? 1 : 2);
        if (tab != NoteTab::Easy) {
            EXPECT_EQ(spawner->lstBeatInfo.size(), 3u) << "every note cued once";
        }
    }
}

TEST_F(SpawnerTest, SequenceLongerThanTheSongStopsAtTheLastNote) {
    auto* a = AddTemplate("A", 0, 0.5f, 2, 0, {0.3f, 0.3f, 0.3f});  // claims three notes
    a->numberOfSteps = 3;
    Lay({"A", "A", "A", "A"}, {1, 2, 3});
    // The second would need notes past the song's end: placement stops there.
    EXPECT_EQ(spawner->ListSpawnTime.size(), 3u);
    EXPECT_EQ(spawner->myListSpawnInfo.size(), 1u);
    EXPECT_EQ(spawner->lstBeatInfo.size(), 3u);
}

TEST_F(SpawnerTest, SafeWindowsPastTheSongAreNotRead) {
    // One step is enough to be placed, but three windows are listed: the beats past the song are left out
    // and two obstacles claiming one beat are only reported.
    AddTemplate("A", 0, 0.5f, 2, 0, {0.3f, 0.3f, 0.3f});
    Lay({"A", "A", "A"}, {1, 2, 3});
    EXPECT_EQ(spawner->myListSpawnInfo.size(), 3u);
    for (const auto& b : spawner->lstBeatInfo) EXPECT_LT(b.index, 3);
}

TEST_F(SpawnerTest, RevivePlacement) {
    AddTemplate("A", 0, 1, 5);
    Lay({"A", "A", "A"}, {1.2f, 5.2f, 12.2f});
    ASSERT_EQ(spawner->myListSpawnInfo.size(), 3u);
    ASSERT_FLOAT_EQ(spawner->myListSpawnInfo[2]->timeToEnter, 12.2f);
    auto* player = engine::GameObject::Create("Player")->AddComponent<Player>();
    HandOver(player);
    int audio = 7, index = 0, cue = 0;
    float timer = 0;
    spawner->PrepareRevive(10.2f, audio, index, timer, cue);
    EXPECT_FLOAT_EQ(timer, 10.2f);
    EXPECT_EQ(index, 1);
    const auto& p = *spawner->myListSpawnInfo[2];
    EXPECT_NEAR(player->transform()->position().z, spawner->posZWhenTimerStart + p.distanceToStart - 10.0f, 1e-4);

    // Past every obstacle's entry: the runner resumes on the course at that time, all obstacles behind it.
    spawner->PrepareRevive(20.0f, audio, index, timer, cue);
    EXPECT_EQ(index, 2);
    EXPECT_NEAR(player->transform()->position().z, spawner->GetDistanceOnTimer(20.0f).z, 1e-4);
}

// A revive past the last connector and the last obstacle: nothing behind the checkpoint is entered again
// and both count as passed, so the scenery can stop.
TEST_F(SpawnerTest, RevivePastTheLastConnectorAndObstacleLeavesNothingToEnter) {
    AddTemplate("A", 0, 1, 5);
    spawner->lstConnectTimer = {NewConnectTimer(3.0f, 4.0f), NewConnectTimer(8.0f, 9.0f)};
    Lay({"A", "A"}, {1.2f, 5.2f});
    ASSERT_EQ(spawner->myListSpawnInfo.size(), 2u);
    auto* player = engine::GameObject::Create("Player")->AddComponent<Player>();
    HandOver(player);
    player->OnPrepare();
    ASSERT_FALSE(player->PassLast());
    int audio = -1, index = -1, cue = 0;
    float timer = 0;

    spawner->PrepareRevive(6.0f, audio, index, timer, cue);  // between the connectors, past both obstacles
    EXPECT_EQ(spawner->curNeWconnectIndex, 0);
    clock.timer = 6.0f;
    EXPECT_FALSE(spawner->IsEnterNewConnect());
    EXPECT_FALSE(player->PassLast()) << "the second connector is still ahead";

    spawner->PrepareRevive(12.0f, audio, index, timer, cue);
    clock.timer = 12.0f;
    EXPECT_EQ(spawner->curNeWconnectIndex, 1);
    EXPECT_FALSE(spawner->IsEnterNewConnect()) << "the runner would enter a passed connector again";
    spawner->SetCurSpawnIdex(index);
    EXPECT_FALSE(spawner->IsEnterObstacleZone());
    EXPECT_TRUE(player->PassLast()) << "the scenery would never stop";
}

TEST_F(SpawnerTest, ZoneQuestionsOnTheClock) {
    AddTemplate("A", 0, 1, 5);
    Lay({"A", " ", "A"}, {1, 2, 3, 4});
    ASSERT_EQ(spawner->myListSpawnInfo.size(), 2u);
    EXPECT_FALSE(spawner->IsEnterNewConnect());  // no connectors: never
    clock.timer = 0.99f;
    EXPECT_FALSE(spawner->IsEnterObstacleZone());
    float left = -5;
    clock.timer = 0.8f;
    EXPECT_TRUE(spawner->HasToGetIntoCenter(left));
    EXPECT_NEAR(left, 0.2f, 1e-5);
    clock.timer = 1.0f;
    EXPECT_TRUE(spawner->IsEnterObstacleZone());
    EXPECT_FALSE(spawner->OnEnterObstacleZone());
    EXPECT_FALSE(spawner->HasExitObstacleZone());
    clock.timer = 2.0f;
    EXPECT_TRUE(spawner->HasExitObstacleZone());
    EXPECT_TRUE(spawner->OnEnterObstacleZone());  // the last one
    clock.timer = 100;
    EXPECT_FALSE(spawner->IsEnterObstacleZone());  // past the last: nothing more to enter

    // The beat-cue cursor on the last beat answers false and leaves its out-values alone.
    float tl = 42;
    bool full = true;
    EXPECT_FALSE(spawner->ShouldPlaySprite(0, static_cast<int>(spawner->lstBeatInfo.size()) - 1, tl, full));
    EXPECT_FLOAT_EQ(tl, 42.0f);
    EXPECT_TRUE(full);
}

TEST(SpawnerStatic, IsEmptySpace) {
    EXPECT_TRUE(Spawner::IsEmptySpace(""));
    EXPECT_TRUE(Spawner::IsEmptySpace("   "));
    EXPECT_FALSE(Spawner::IsEmptySpace(" a "));
    EXPECT_FALSE(Spawner::IsEmptySpace("\t"));
}

}  // namespace
