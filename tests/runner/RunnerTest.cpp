// The runner, its state hooks, the camera follower, the obstacle reactions, the miss trigger and the
// scenery ring, each on the edge cases that break them.
#include "app/ClassWideState.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "platform/Animator.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "runner/CamBattle.h"
#include "runner/FollowObj.h"
#include "track/Movers.h"
#include "runner/Player.h"
#include "runner/StateEnterManager.h"
#include "screens/MainScreen.h"
#include "screens/ScreensGameView.h"
#include "track/EndEnvi.h"
#include "track/EnviSpawner.h"
#include "track/MissTrigger.h"
#include "track/Obstacle.h"
#include "track/ObstaclePivotSet.h"
#include "level/SpawnInfo.h"
#include "track/Spawner.h"
#include "track/TriggerBase.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One frame at 60 per second; the frame counts and step sizes expected below follow from it.
constexpr float kDt = 1.0f / 60.0f;

class RunnerTest : public testing::Test {
protected:
    void SetUp() override {
        GameView::Install(&ScreensGameView::Get());  // what the app installs at start-up
        engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
        engine::Time::Reset();
        engine::Input::Reset();
        cadence::ResetClassWideState();
        LevelSession::HandDown(LevelSession::Of("NoSuchLevel", nullptr));
        bm = engine::GameObject::Create("BattleManager")->AddComponent<BattleManager>();
        bm->baseSpeed = 5;
        bm->curStamina = 10;
        bm->SetGameState(GameState::Started);
        spawner = engine::GameObject::Create("Spawner")->AddComponent<Spawner>();
        player = engine::GameObject::Create("Player")->AddComponent<Player>();
        bm->GatherLevel();
        engine::Time::AdvanceFrame(kDt);  // one frame gone: the frame times the runner reads
    }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::Resources::ClearCache();
        engine::Input::Reset();
        cadence::ResetClassWideState();
        engine::Time::Reset();
    }
    void Press(float x, bool wasHeld, bool held) {
        engine::InputFrame prev, cur;
        prev.pointerHeld = wasHeld;
        cur.pointerHeld = held;
        cur.pointer = {x, 100};
        prev.pointer = {x, 100};
        engine::Input::SetStateForTest(prev, cur);
    }
    // An obstacle placed at z, with a record as the spawner makes it.
    std::shared_ptr<SpawnInfo> Record(Obstacle* o, float enter, float exit) {
        auto r = std::make_shared<SpawnInfo>();
        r->myObstacle = o;
        r->timeToEnter = enter;
        r->timeToExit = exit;
        r->strObstacle = o->gameObject()->name;
        return r;
    }
    BattleManager* bm = nullptr;
    Spawner* spawner = nullptr;
    Player* player = nullptr;
};

TEST_F(RunnerTest, FingerDragIsClampedAndDriftsBackInsideAZone) {
    Player::measures.dpi = 100;
    player->OnPrepare();
    player->InstallHandObj();
    Player::measures.dpi = 100;
    Press(100, false, true);
    player->InputHandle();
    Press(200, true, true);  // one inch: three units wanted, one allowed
    player->InputHandle();
    EXPECT_FLOAT_EQ(player->curX, 1.0f);
    Press(100, true, true);  // back over the press point
    player->InputHandle();
    EXPECT_FLOAT_EQ(player->curX, 0.0f);

    // Finger up in an obstacle zone: the target goes to the centre line, closing half the gap per frame.
    player->handObj->SetPosition({0.8f, 0, 0});
    player->isInObstacleZone = true;
    Press(100, false, false);
    player->Tick();
    EXPECT_FLOAT_EQ(player->handX, 0.4f);
}

// Held arrow keys (or A/D) steer as a drag does: the target travels sideways at a steady pace from where
// the hand is, up to the edge; letting go is a finger lifted.
TEST_F(RunnerTest, ArrowKeysSteerAtASteadyPace) {
    player->OnPrepare();
    player->InstallHandObj();
    auto hold = [](std::set<engine::KeyCode> keys) {
        engine::InputFrame f;
        f.keys = std::move(keys);
        // The same frame serves as previous and current, so the keys read as held and not as just
        // pressed.
        engine::Input::SetStateForTest(f, f);
    };
    // The distance that one InputHandle call adds while a single direction is held.
    const float step = Player::steering.keySteerSpeed * kDt;
    hold({engine::KeyCode::RightArrow});
    player->InputHandle();
    EXPECT_FLOAT_EQ(player->curX, step);
    player->InputHandle();
    EXPECT_FLOAT_EQ(player->curX, 2 * step);
    hold({engine::KeyCode::A});
    player->InputHandle();
    // One step left from two steps right leaves one, so turning round goes on from the current
    // target without a jump.
    EXPECT_FLOAT_EQ(player->curX, step);
    hold({engine::KeyCode::LeftArrow, engine::KeyCode::D});  // both ways: no travel
    player->InputHandle();
    // With opposite keys the target equals the hand's own position, so the hand has nothing left
    // to travel to.
    EXPECT_FLOAT_EQ(player->curX, player->handObj->position().x);
    hold({engine::KeyCode::D});
    // Far more calls than the way to the edge needs, to show that the target stops at limitX and
    // does not run past it.
    for (int i = 0; i < 200; ++i) player->InputHandle();
    EXPECT_FLOAT_EQ(player->curX, Player::steering.limitX);
    hold({});
    player->InputHandle();
    EXPECT_FALSE(player->keySteering);
}

TEST_F(RunnerTest, SidewaysSpeedGrowsAfterHalfASecond) {
    player->OnPrepare();
    // Ten seconds into the run, the last frame as long as the ones stepped below.
    while (engine::Time::time < 10) engine::Time::AdvanceFrame(engine::Time::maximumDeltaTime);
    engine::Time::AdvanceFrame(kDt);
    player->SetTimerAcceleration(true);
    // 29 frames are about 0.483 s, just short of the half second, so the speed must still be at
    // its start value of 7.5.
    for (int i = 0; i < 29; ++i) {
        engine::Time::AdvanceFrame(kDt);
        player->FollowHand();
    }
    EXPECT_FLOAT_EQ(player->curSpeedX, 7.5f);
    float t = 0;
    // The timer turning negative is the sign that growth has ended; the limit of 10 s keeps a
    // fault from looping for ever.
    while (player->timerStartAcceleration >= 0 && t < 10) {
        engine::Time::AdvanceFrame(kDt);
        t += kDt;
        player->FollowHand();
    }
    EXPECT_GE(player->curSpeedX, 100.0f);
    // What is left of the wait, 0.5 - 0.483 = 0.017 s, plus the climb from 7.5 to 100 at 20 per
    // second, 4.625 s, gives about 4.64 s. The tolerance is three frames.
    EXPECT_NEAR(t, 0.5f - 29 * kDt + 92.5f / 20.0f, 0.05f);
    float last = player->curSpeedX;
    player->FollowHand();
    EXPECT_FLOAT_EQ(player->curSpeedX, last);  // growth has stopped for good
}

TEST_F(RunnerTest, ForwardTargetStopsTheRunnerOnIt) {
    player->OnPrepare();
    // The second number is the z at which the runner has to stop, 0.3.
    player->curTargetInfo = TargetInfo(1.0f, 0.3f);
    // At 30 units per second a frame would carry the runner to 0.5, past the target, so Move has
    // to cut the step short.
    player->curSpeed = 30;  // a step of 0.5
    player->Move();
    EXPECT_FLOAT_EQ(player->transform()->position().z, 0.3f);
    EXPECT_FLOAT_EQ(player->curSpeed, 0.0f);
    // Reaching the target also clears it, so a later Move does not stop the runner there again.
    EXPECT_FALSE(player->curTargetInfo.has_value());
}

TEST_F(RunnerTest, CentringReachesTheLineInTime) {
    player->OnPrepare();
    player->transform()->SetPosition({0.8f, 0, 0});
    player->timeLeftToGetIntoCenter = 1.1f;
    player->StartGetIntoCenter();
    // Covering 0.8 units at 0.8 per second takes 1 s, so the speed is worked out for a tenth of a
    // second less than the 1.1 s left. The sign points from x = 0.8 towards the centre.
    EXPECT_NEAR(Player::measures.speedBackToCenter, -0.8f, 1e-6);
    int frames = 0;
    // The limit of 200 frames ends the loop if the line is never reached.
    while (player->isGettingIntoCenter && frames < 200) {
        player->Move();
        ++frames;
    }
    // Compared exactly: the last step has to land on the line, not near it or beyond.
    EXPECT_EQ(player->transform()->position().x, 0.0f);
    EXPECT_NEAR(frames * kDt, 1.0f, 2 * kDt);
}

TEST_F(RunnerTest, CentringWithNoTimeLeftGoesStraightToTheEntry) {
    auto* o = engine::GameObject::Create("Late")->AddComponent<Obstacle>();
    auto r = Record(o, 1.0f, 2.0f);
    r->distanceToStart = 4;
    r->timeToGetIntoCenter = 0.8f;
    spawner->lstTimeToGetIntoCenter.push_back(r);
    // The index points past the record just added, so the record at 0 is the one being centred
    // for.
    spawner->nextCenterIndex = 1;
    player->OnPrepare();
    player->transform()->SetPosition({0.6f, 0, 1});
    bm->timer = 1.5f;  // the entry time has passed
    // A negative time used as a divisor would turn the speed round, and a zero one would make it
    // infinite; the checks at the end of the test guard against both.
    player->timeLeftToGetIntoCenter = -0.3f;
    player->StartGetIntoCenter();
    // The runner is placed at the obstacle's entry, 4 units after the z at which the timer
    // started, and on the centre line.
    EXPECT_FLOAT_EQ(player->transform()->position().z, spawner->posZWhenTimerStart + 4);
    EXPECT_FLOAT_EQ(player->transform()->position().x, 0.0f);
    EXPECT_GE(player->curSpeed, 0.0f);
    EXPECT_TRUE(std::isfinite(player->curSpeed));
    EXPECT_TRUE(std::isfinite(Player::measures.speedBackToCenter));
}

TEST_F(RunnerTest, DeadlyCollidersAndDeathKinds) {
    player->OnPrepare();
    // A bare collider with no reward or other component beside it is what kills the runner.
    auto* wall = engine::GameObject::Create("Wall")->AddComponent<engine::BoxCollider>();
    player->OnTriggerEnter(*wall);
    EXPECT_TRUE(player->isDead);
    EXPECT_EQ(bm->myGameState, GameState::Lose);
    // After death nothing counts.
    auto* rgo = engine::GameObject::Create("Reward");
    auto* rc = rgo->AddComponent<engine::SphereCollider>();
    rgo->AddComponent<ObsReward>();
    player->OnTriggerEnter(*rc);
    EXPECT_EQ(bm->curRewardEaten, 0);

    // Only the jump fall starts the "Fall" routine; the other two kinds just pass their number to
    // the animator.
    struct Case { DieType type; bool falls; } cases[] = {{DieType::Slide, false}, {DieType::Salmon, false}, {DieType::JumpFall, true}};
    for (const auto& c : cases) {
        // Everything made in SetUp or in the previous round is destroyed here, so bm, spawner and
        // player have to be assigned anew before they are used.
        engine::World::Get().Reset();
        bm = engine::GameObject::Create("BattleManager")->AddComponent<BattleManager>();
        bm->SetGameState(GameState::Started);
        spawner = engine::GameObject::Create("Spawner")->AddComponent<Spawner>();
        auto* go = engine::GameObject::Create("Runner");
        auto* model = engine::GameObject::Create("Model");
        model->transform()->SetParent(go->transform(), false);
        auto* anim = model->AddComponent<engine::Animator>();
        anim->SetController(engine::AnimatorController::Load("Runner/Run"));
        player = go->AddComponent<Player>();
        // Set by hand before OnPrepare and Dead, since Dead reports the kind of death through this
        // animator.
        player->myAnimator = anim;
        bm->GatherLevel();
        player->OnPrepare();
        auto* o = engine::GameObject::Create("O")->AddComponent<Obstacle>();
        o->myDieType = c.type;
        // Dead takes the kind of death from the obstacle of the current record, so the record has
        // to be in place first.
        player->curSpawnInfo = Record(o, 0, 1);
        player->Dead(false, 1.0f);
        EXPECT_EQ(player->myMoveState, MoveState::Dead);
        EXPECT_EQ(anim->GetInteger("DieType"), static_cast<int>(c.type));
        EXPECT_EQ(player->IsRoutineRunning("Fall"), c.falls) << static_cast<int>(c.type);
    }
}

TEST_F(RunnerTest, MotionStateHopAndItsSecondPass) {
    auto* holder = engine::GameObject::Create("Holder");
    auto* body = engine::GameObject::Create("Body");
    // The hook moves the parent of the animated object, which is why the positions below are read
    // from the holder and not from the body.
    body->transform()->SetParent(holder->transform(), false);
    auto* anim = body->AddComponent<engine::Animator>();
    anim->SetController(engine::AnimatorController::Load("Runner/Run"));
    MotionState hook;
    // 4 units per second for 0.5 s gives the 2 units of z expected below.
    hook.moveDir = {0, 0, 4};
    hook.moveDuration = 0.5f;
    // With a pull of 8 over 0.5 s the hop leaves the ground at 8 * 0.5 / 2 = 2 units per second
    // and peaks at 2 * 2 / (2 * 8) = 0.25.
    hook.aY = 8;
    engine::AnimatorStateInfo info;
    hook.OnStateEnter(*anim, info, 0);
    float peak = 0;
    // Starts at 1 because the entering frame counts as the first.
    int frames = 1;
    while (!hook.hasTriggered && frames < 100) {
        hook.OnStateUpdate(*anim, info, 0);
        peak = std::max(peak, holder->transform()->position().y);
        ++frames;
    }
    engine::Vector3 p = holder->transform()->position();
    EXPECT_NEAR(p.z, 2.0f, 1e-4);
    EXPECT_NEAR(peak, 0.25f, 0.02f);
    // The speed is lowered before each step is taken, so the sum ends slightly under the start: -8
    // * 0.5 / 60 / 2, about -0.033, and not exactly 0.
    EXPECT_NEAR(p.y, -8 * 0.5f * kDt / 2, 0.01f);
    EXPECT_EQ(frames, 31);  // 30 frames of movement, "exit" in the first frame after
    // A second pass through the state with the same hook neither moves nor fires again.
    hook.OnStateEnter(*anim, info, 0);
    hook.OnStateUpdate(*anim, info, 0);
    EXPECT_NEAR(holder->transform()->position().z, 2.0f, 1e-4);
}

// Without a runner every hook does nothing, the motion hook too; content can set the runner's state by
// name as it sets its other values; a grabbed part counts as held without a runner.
TEST_F(RunnerTest, HooksAndSettersContentReaches) {
    auto* holder = engine::GameObject::Create("Holder");
    auto* body = engine::GameObject::Create("Body");
    body->transform()->SetParent(holder->transform(), false);
    auto* anim = body->AddComponent<engine::Animator>();
    anim->SetController(engine::AnimatorController::Load("Runner/Run"));

    // The argument arrives as text and is turned into the state with that number; 6 is Stop.
    ASSERT_TRUE(player->InvokeMethod("SetState", {"6"}));
    EXPECT_EQ(player->myMoveState, MoveState::Stop);

    engine::Destroy(player->gameObject());
    // The destruction takes effect in the world's step, and only then is Player::instance empty.
    engine::World::Get().Step(kDt);
    ASSERT_FALSE(Player::instance);
    MotionState hook;
    hook.moveDir = {0, 0, 4};
    hook.moveDuration = 0.5f;
    engine::AnimatorStateInfo info;
    hook.OnStateEnter(*anim, info, 0);
    // With a runner, ten frames at 4 units per second would have moved the holder by more than
    // half a unit.
    for (int i = 0; i < 10; ++i) hook.OnStateUpdate(*anim, info, 0);
    EXPECT_EQ(holder->transform()->position(), engine::Vector3(0, 0, 0)) << "the hook moved its holder with no runner";

    auto* part = engine::GameObject::Create("Part")->AddComponent<ObstaclePivotSet>();
    part->SetPivot();
    EXPECT_EQ(part->myPivotState, PivotState::Set);
    // The runner's death releases a held part even when there is no runner left to let go of it.
    part->OnPlayerDead();
    EXPECT_EQ(part->myPivotState, PivotState::None);
}

TEST_F(RunnerTest, SwitchRunStateBlinkMovesTwice) {
    player->OnPrepare();
    SwitchRunState hook;
    hook.blink = true;
    hook.teleportPlayer = {0, 0, 1};
    engine::Animator* anim = engine::GameObject::Create("A")->AddComponent<engine::Animator>();
    hook.OnStateEnter(*anim, {}, 0);
    // The teleport of 1 is applied twice when blink is set, taking the runner from 0 to 2.
    EXPECT_FLOAT_EQ(player->transform()->position().z, 2.0f);
    EXPECT_EQ(player->myMoveState, MoveState::ObstacleRunFree);
}

TEST_F(RunnerTest, StaminaCostsOfAState) {
    player->OnPrepare();
    auto* o = engine::GameObject::Create("O")->AddComponent<Obstacle>();
    for (int i = 0; i < 2; ++i) o->BatteryList.push_back(engine::GameObject::Create("Battery"));
    spawner->myListSpawnInfo.push_back(Record(o, 0, 1));
    // Makes this obstacle the current one, so its batteries are those the hook takes from.
    spawner->curSpawnIndex = 0;
    engine::Animator* anim = engine::GameObject::Create("A")->AddComponent<engine::Animator>();

    // A cost of 3 with stamina 2 is still charged, giving -1 and a failure, while the cheat
    // charges nothing and succeeds. A cost of 0 succeeds with no stamina at all. Where a cost is
    // charged, one battery goes, whether it is 2 or 3.
    struct Case { int stamina, cost; bool cheat; int staminaAfter; bool success; size_t batteriesLeft; } cases[] = {
        {2, 3, false, -1, false, 1}, {2, 3, true, 2, true, 2}, {0, 0, false, 0, true, 2}, {5, 2, false, 3, true, 1}};
    for (const auto& c : cases) {
        // The previous case may have used up a battery, so each case starts again from two.
        o->BatteryList.clear();
        for (int i = 0; i < 2; ++i) o->BatteryList.push_back(engine::GameObject::Create("Battery"));
        bm->curStamina = c.stamina;
        BattleManager::flags.cheatPass = c.cheat;
        // A new hook for each case, so that nothing remembered from an earlier entry carries over.
        StateEnterManager hook;
        hook.myStaminaCost = c.cost;
        hook.OnStateEnter(*anim, {}, 0);
        EXPECT_EQ(bm->curStamina, c.staminaAfter);
        EXPECT_EQ(player->isTouched, c.success);
        EXPECT_EQ(o->BatteryList.size(), c.batteriesLeft);
    }
    BattleManager::flags.cheatPass = false;
}

TEST_F(RunnerTest, FillBatteryReplacesAsManyAsAsked) {
    auto* o = engine::GameObject::Create("O")->AddComponent<Obstacle>();
    auto batteries = [&] {
        o->BatteryList.clear();
        for (int i = 0; i < 2; ++i) {
            auto* b = engine::GameObject::Create("Battery" + std::to_string(i));
            b->transform()->SetPosition({static_cast<float>(i), 0, 0});
            o->BatteryList.push_back(b);
        }
    };
    batteries();
    // Asking for three when there are two empties the list and stops there.
    o->FillBattery(3, true);
    EXPECT_TRUE(o->BatteryList.empty());
    batteries();
    // Remembered to show the order: batteries are taken from the front, so the second one is left.
    engine::GameObject* second = o->BatteryList[1].get();
    o->FillBattery(1, false);
    ASSERT_EQ(o->BatteryList.size(), 1u);
    EXPECT_EQ(o->BatteryList[0].get(), second);
    // The flag picks the effect: false brings up the failure one. The suffix marks it as an
    // instance made from a prefab.
    EXPECT_NE(engine::World::Get().Find("FX_BatteryFill_Fail(Clone)"), nullptr);
    // A request for none leaves the remaining battery alone.
    o->FillBattery(0, true);
    EXPECT_EQ(o->BatteryList.size(), 1u);
}

TEST_F(RunnerTest, RewardCountsOnceAndTheMissTriggerTrails) {
    // A pick-up of a placed reward, counted by the controller of the placement's level.
    auto* placement = engine::GameObject::Create("Placement")->AddComponent<Obstacle>();
    placement->level = bm->level;
    auto* rgo = engine::GameObject::Create("Reward");
    rgo->transform()->SetParent(placement->transform(), false);
    rgo->AddComponent<engine::SphereCollider>();
    auto* reward = rgo->AddComponent<ObsReward>();
    reward->OnCollid();
    // A second touch of the same reward must not raise the count; switching off its collider keeps
    // further contacts from arriving.
    reward->OnCollid();
    EXPECT_EQ(bm->curRewardEaten, 1);
    EXPECT_FALSE(rgo->GetComponent<engine::SphereCollider>()->enabled());

    auto* miss = engine::GameObject::Create("Miss")->AddComponent<MissTrigger>();
    miss->SetLevel(bm->level);
    auto* wall = engine::GameObject::Create("W")->AddComponent<engine::BoxCollider>();
    miss->OnTriggerEnter(*wall);  // not yet initialised: reports nothing
    // A combo to lose, so that the miss at the end of the test has something to clear.
    bm->curComboStar = 4;
    player->transform()->SetPosition({0.3f, 1, 10});
    miss->OnInit(player->transform());
    for (int i = 0; i < 5; ++i) {
        // The runner moves first and the world steps afterwards, so the trigger has to catch up
        // within the same frame and not lag by half a unit.
        player->transform()->Translate({0, 0, 0.5f});
        engine::World::Get().Step(kDt);
        engine::Vector3 d = player->transform()->position() - miss->transform()->position();
        // The trigger stays 1.6 units behind the runner and shares its x and y, including the
        // starting 0.3 and 1.
        EXPECT_NEAR(d.z, 1.6f, 1e-5);
        EXPECT_NEAR(d.x, 0.0f, 1e-6);
        EXPECT_NEAR(d.y, 0.0f, 1e-6);
    }
    bm->SetGameState(GameState::Lose);
    // After a loss the trigger stays where it is although the runner moves on by 3 units.
    engine::Vector3 kept = miss->transform()->position();
    player->transform()->Translate({0, 0, 3});
    engine::World::Get().Step(kDt);
    EXPECT_EQ(miss->transform()->position(), kept);
    // Standing still does not switch it off: a touch still ends the combo.
    miss->OnTriggerEnter(*wall);
    EXPECT_EQ(bm->curComboStar, 0);
}

TEST_F(RunnerTest, SceneryRecyclesAndStops) {
    // Prototypes serve as the templates that the spawner copies its pieces from.
    auto* piece = engine::World::Get().CreatePrototype("Piece");
    piece->AddComponent<LoopEnvi>();
    auto* endTpl = engine::World::Get().CreatePrototype("EndPiece");
    endTpl->AddComponent<EndEnvi>();
    auto* sgo = engine::GameObject::Create("Envi");
    // Inactive until both prefabs are assigned, so that whatever runs on activation finds them
    // set.
    sgo->SetActive(false);
    auto* envi = sgo->AddComponent<EnviSpawner>();
    envi->loopEnviPrefab = piece;
    envi->endEnviPrefab = endTpl;
    sgo->SetActive(true);
    bm->GatherLevel();
    player->OnPrepare();
    envi->OnPrepare();
    // Six pieces, 93 units apart, run from -186 to -186 + 5 * 93 = 279, so there is scenery behind
    // the runner as well as ahead.
    ASSERT_EQ(envi->lstLoopedObj.size(), 6u);
    EXPECT_FLOAT_EQ(envi->lstLoopedObj[0]->transform()->position().z, -186.0f);
    EXPECT_FLOAT_EQ(envi->lstLoopedObj[5]->transform()->position().z, 279.0f);
    EndEnvi* end = EndEnvi::instance.get();
    ASSERT_NE(end, nullptr);

    // Held by pointer because the order of the list may change when a piece is recycled.
    LoopEnvi* rear = envi->lstLoopedObj[0].get();
    player->transform()->SetPosition({0, 0, 93});
    end->Follow();
    // The rear piece jumps by the length of the whole ring, 6 * 93 = 558, from -186 to 372, one
    // place past the former front piece.
    EXPECT_FLOAT_EQ(rear->transform()->position().z, 372.0f);
    // Each step also moves the next switching point on by one piece length.
    EXPECT_FLOAT_EQ(end->zLimitToSwitch, 372.0f + 93.0f);

    // A jump of 200 units gives one step this frame and the next step the frame after.
    player->transform()->SetPosition({0, 0, 293});
    end->Follow();
    // 200 units are worth more than two pieces, yet this call takes one step of 93, from 372 to
    // 465.
    EXPECT_FLOAT_EQ(end->transform()->position().z, 465.0f);
    end->Follow();
    // Three steps in all by now, hence three lengths on top of 372.
    EXPECT_FLOAT_EQ(end->zLimitToSwitch, 372.0f + 3 * 93.0f);

    end->SetStop(true);
    std::vector<float> before;
    for (auto& p : envi->lstLoopedObj) before.push_back(p->transform()->position().z);
    float endZ = end->transform()->position().z;
    // Far beyond the switching point, so any piece still following would move.
    player->transform()->SetPosition({0, 0, 2000});
    engine::World::Get().Step(kDt);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_FLOAT_EQ(envi->lstLoopedObj[i]->transform()->position().z, before[i]);
    EXPECT_FLOAT_EQ(end->transform()->position().z, endZ);
}

TEST_F(RunnerTest, CameraCueGlideAndRevivePlacement) {
    player->OnPrepare();
    auto* cam = engine::GameObject::Create("Cam");
    // The offset from the runner at the origin, which the cues and the revive below are measured
    // against.
    cam->transform()->SetPosition({0, 3, -6});
    auto* follow = cam->AddComponent<FollowObj>();
    auto* cb = cam->AddComponent<CamBattle>();
    cb->OnInit();
    // The camera did not exist when SetUp gathered the level, so it has to be gathered again
    // before OnPrepare.
    bm->GatherLevel();
    cb->OnPrepare();
    // A cue moving the offset by (0, 1, -2) over 2 s.
    bm->lstFollowOnTime.push_back(FollowOnTime({0, 4, -8}, {20, 0, 0}, 0.0f, true, false));
    bm->timer = 0;
    follow->Follow();
    // The change of (0, 1, -2) spread over 2 s gives a rate of (0, 0.5, -1) per second.
    EXPECT_NEAR(follow->deltaSubOffset.y, 0.5f, 1e-5);
    EXPECT_NEAR(follow->deltaSubOffset.z, -1.0f, 1e-5);
    // With the first call this makes 150 frames, or 2.5 s, so the glide has had time to end and
    // must not have gone past its goal.
    for (int i = 1; i < 150; ++i) follow->Follow();
    EXPECT_NEAR(follow->curSubOffset.y, 1.0f, 0.02f);
    EXPECT_NEAR(follow->curSubOffset.z, -2.0f, 0.04f);

    // A cue of no duration lands at once: the offset and the turn.
    bm->lstFollowOnTime.push_back(FollowOnTime({0, 5, -6}, {0, 90, 0}, 0.0f, true, true));
    // With no duration there is no rate to divide out, so the cue has to land by another way than
    // the glide.
    bm->lstFollowOnTime.back().lerpDuration = 0;
    bm->lstFollowOnTime.back().timer = 0;
    follow->Follow();
    // The cue's height of 5 less the starting height of 3.
    EXPECT_NEAR(follow->curSubOffset.y, 2.0f, 1e-4);
    EXPECT_NEAR(cam->transform()->eulerAngles().y, 90.0f, 1e-3) << "a cue of no duration never turned";

    // A revive before any cue: straight back to the starting offset behind the runner.
    player->transform()->SetPosition({0, 0, 50});
    follow->OnPrepareRevive(-1, -1);
    // The runner's z of 50 plus the starting offset of -6; the height is back at 3 although the
    // last cue had raised it.
    EXPECT_NEAR(cam->transform()->position().z, 44.0f, 1e-4);
    EXPECT_NEAR(cam->transform()->position().y, 3.0f, 1e-4);
}

TEST_F(RunnerTest, ObstacleParts) {
    // A reward pick-up takes no room on the course, whatever its end marker says.
    auto* go = engine::GameObject::Create("R");
    auto* o = go->AddComponent<Obstacle>();
    auto* end = engine::GameObject::Create("End");
    end->transform()->SetPosition({0, 0, 7});
    o->endPos = end->transform();
    // An action that takes no time outweighs the end marker at z = 7, so the distance is 0 and not
    // 7.
    o->unscaleActionDuration = 0;
    o->OnPrepare();
    EXPECT_FLOAT_EQ(o->distance, 0.0f);

    // The swinging weight starts once.
    auto* bobGo = engine::GameObject::Create("Bob");
    auto* anim = bobGo->AddComponent<engine::Animator>();
    anim->SetController(engine::AnimatorController::Load("Props/Bob"));
    auto* bob = bobGo->AddComponent<BobAnim>();
    bob->myAnimator = anim;
    bob->StartRotate();
    anim->Tick(kDt);
    anim->Tick(kDt);
    EXPECT_EQ(anim->currentStateName(), "Swing");
    // The second start finds alreadyRotate set and must leave the running swing alone.
    bob->StartRotate();
    EXPECT_TRUE(bob->alreadyRotate);

    // A grabbed part without a reset transform stays where the hands let it go, under the obstacle.
    auto* part = engine::GameObject::Create("Part");
    auto* pivot = part->AddComponent<ObstaclePivotSet>();
    pivot->myObstacle = o;
    // The part reaches the runner through its obstacle's level, so this link has to be there
    // before SetPivot.
    o->level = bm->level;
    pivot->myHumanPartType = HumanPartType::TwoHands;
    player->OnPrepare();
    pivot->SetPivot();
    EXPECT_EQ(pivot->myPivotState, PivotState::Set);
    // Stands for the hands carrying the part away while it is held.
    part->transform()->SetPosition({1, 2, 3});
    pivot->UnsetPivot();
    // Letting go changes the parent back to the obstacle while the world position stays at (1, 2,
    // 3).
    EXPECT_EQ(part->transform()->parent(), go->transform());
    EXPECT_EQ(part->transform()->position(), engine::Vector3(1, 2, 3));
    EXPECT_EQ(pivot->myPivotState, PivotState::None);
    // Out-of-range pivot indexes are ignored.
    o->StartSetPivot(3);
    o->UnsetPivot(-1);
}

}  // namespace

namespace {

// A part that outlives its controller (a scene torn down out of order) finds its level's links empty:
// the runner stands, the miss trigger and a pick-up report to no one, and nothing reaches freed memory.
TEST_F(RunnerTest, PartsOfALevelWhoseControllerHasGoneAskNoOne) {
    player->OnPrepare();
    auto* placement = engine::GameObject::Create("Placement")->AddComponent<Obstacle>();
    placement->level = bm->level;
    auto* rgo = engine::GameObject::Create("Reward");
    rgo->transform()->SetParent(placement->transform(), false);
    auto* reward = rgo->AddComponent<ObsReward>();
    auto* miss = engine::GameObject::Create("Miss")->AddComponent<MissTrigger>();
    miss->SetLevel(bm->level);
    miss->OnInit(player->transform());

    // Only the controller goes; the runner, the reward and the trigger keep hold of the level it
    // made.
    engine::Destroy(bm->gameObject());
    // The controller is gone for good only after this step.
    engine::World::Get().Step(kDt);
    ASSERT_FALSE(BattleManager::instance);
    // The level object lives on through the parts that share it, but its links to the controller
    // now test as empty, which is what the parts check before they call.
    ASSERT_NE(player->Level(), nullptr);
    EXPECT_FALSE(player->Level()->clock);
    EXPECT_FALSE(player->Level()->events);

    const float z = player->transform()->position().z;
    player->Tick();
    // Without a clock to read, Tick leaves the runner where it is.
    EXPECT_FLOAT_EQ(player->transform()->position().z, z);
    reward->OnCollid();
    auto* wall = engine::GameObject::Create("W")->AddComponent<engine::BoxCollider>();
    miss->OnTriggerEnter(*wall);
    // The reward still marks itself as taken, though there is no one to count it.
    EXPECT_TRUE(reward->alreadyTrigger);
}

}  // namespace
