#include "runner/Player.h"

#include "platform/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "runner/CamBattle.h"
#include "runner/FollowObj.h"
#include "runner/ModelSet.h"
#include "sfx/Sfx.h"
#include "track/LevelContext.h"
#include "track/NewConnect.h"
#include "track/Obstacle.h"
#include "track/ObstaclePivotSet.h"
#include "track/Pool.h"
#include "level/SpawnInfo.h"
#include "track/TriggerBase.h"

#include <cmath>

namespace {
nlohmann::ordered_json Vec(const engine::Vector3& v) { return nlohmann::ordered_json::array({v.x, v.y, v.z}); }
}  // namespace

void Player::Awake() {
    instance = this;
    if (!myTransform) myTransform = transform();
}

void Player::SetLevel(std::shared_ptr<const LevelContext> level) { level_ = std::move(level); }

float Player::Clock() const { return level_ ? level_->Timer() : 0.0f; }
float Player::BaseSpeed() const { return level_ ? level_->BaseSpeed() : 5.0f; }
float Player::FreeSpeed() const { return level_ ? level_->FreeSpeedAt(Clock()) : 5.0f; }
float Player::TimeScale() const { return level_ ? level_->TimeScale() : 1.0f; }

// ---- preparation --------------------------------------------------------------------------------------------

void Player::OnPrepare() {
    measures.dpi = engine::Screen::dpi();
    timerStartAcceleration = 0;
    curSpeedX = steering.speedPlayerX;
    if (!myTransform) myTransform = transform();
    if (!myAnimator) myAnimator = GetComponentInChildren<engine::Animator>();
    for (auto& set : lstModelSet)
        if (set) set->OnInit();
    if (ModelSet* set = GetActiveModelSet()) {
        if (set->myAnimator) myAnimator = set->myAnimator;
        if (set->myModelTransformGet) modelTransformGet = set->myModelTransformGet;
        if (set->myModelTransformSet) modelTransformSet = set->myModelTransformSet;
    }
    for (auto& set : lstModelSet)
        if (set) set->SetModel(myModelType);
    if (!modelTransformGet) modelTransformGet = myTransform;
    if (!modelTransformSet) modelTransformSet = myTransform;
    CourseZones* course = level_ ? level_->course.get() : nullptr;
    float startZ = course ? course->StartZ() : 0.0f;
    myTransform->SetPosition(engine::Vector3(0, 0, startZ));
    engine::Physics::Teleported(myTransform.get());
    myMoveState = MoveState::Move;
    curSpeed = FreeSpeed();
    passAllNewConnect = !course || !course->HasConnectors();
}

void Player::InstallHandObj() {
    Pool* pool = level_ ? level_->pool.get() : nullptr;
    engine::GameObject* tpl = pool ? pool->handObjPrefab.get() : nullptr;
    engine::Vector3 at = modelTransformGet ? modelTransformGet->position() : myTransform->position();
    engine::GameObject* go = tpl ? engine::Instantiate(tpl, at, engine::IdentityRotation())
                                 : engine::GameObject::Create("HandObj");
    if (!tpl) go->transform()->SetPosition(at);
    handObj = go->transform();
    // Hand and goal start on the model's x, so the first frame has no sideways gap to close.
    handX = curX = at.x;
}

// ---- per frame ----------------------------------------------------------------------------------------------

void Player::Update() { Tick(); }

void Player::Tick() {
    LevelEvents* bm = level_ ? level_->events.get() : nullptr;
    // A non-null bm implies a non-null level_, so level_ is used without a check of its own from
    // here on.
    if (!bm || !level_->GameOnProgress() || isDead || shouldStopAtEnd) return;
    float left = 0;
    if (CourseZones* course = level_->course.get(); course && course->HasToGetIntoCenter(left)) {
        // StartGetIntoCenter reads this time, so it is stored before the event goes out.
        timeLeftToGetIntoCenter = left;
        bm->StartGetIntoCenter();
    }
    InputHandle();
    float hx = handObj ? handObj->position().x : handX;
    // The hand covers a fixed share of the gap each frame, whatever the frame time: with lerpSpeed
    // at 0.2, a hand at 0 and a goal held at 1, it goes to 0.2, then 0.36.
    handX = hx + (curX - hx) * steering.lerpSpeed;
    MoveHandle();
    FollowHand();
    bm->SetCamFollow();
}

// Sets curX, the goal that Tick eases the hand towards. A held finger wins over the keys. With
// neither, the goal is the hand's own x, which stops it, or the centre line inside an obstacle
// zone.
void Player::InputHandle() {
    float hx = handObj ? handObj->position().x : handX;
    if (engine::Input::GetMouseButtonDown(0)) {
        auto p = engine::Input::mousePosition();
        mouseDownPos = engine::Vector2(p.x, p.y);
        // Travel is measured from the press and added to the hand's x at that moment, so touching
        // the screen anywhere does not move the runner by itself.
        xMouseDown = curX = hx;
        return;
    }
    if (engine::Input::GetMouseButton(0)) {
        float travel = engine::Input::mousePosition().x - mouseDownPos.x;
        float d = measures.dpi > 0 ? measures.dpi : 160.0f;  // a screen that reports no density counts as an ordinary phone
        LevelEvents* bm = level_ ? level_->events.get() : nullptr;
        // Pixels become inches, then course units, so the same finger movement steers equally on
        // different screens. At 160 dots and 1.5 units per inch, a drag of 320 pixels is 2 inches
        // and 3 units, before the clamp to limitX.
        float units = (bm ? bm->MoveDistancePerInches() : 1.5f) * travel / d;
        curX = engine::Clamp(xMouseDown + units, -steering.limitX, steering.limitX);
        keySteering = false;
        return;
    }
    using engine::Input;
    using engine::KeyCode;
    const int dir = ((Input::GetKey(KeyCode::RightArrow) || Input::GetKey(KeyCode::D)) ? 1 : 0) -
                    ((Input::GetKey(KeyCode::LeftArrow) || Input::GetKey(KeyCode::A)) ? 1 : 0);
    if (dir != 0) {
        // The key going down is the finger going down: the travel starts from where the hand is.
        if (!keySteering) curX = hx;
        keySteering = true;
        // The goal builds up while a key is held, not the hand, so it runs ahead of the eased hand
        // until the clamp stops it.
        curX = engine::Clamp(curX + static_cast<float>(dir) * steering.keySteerSpeed * engine::Time::deltaTime, -steering.limitX, steering.limitX);
        return;
    }
    keySteering = false;
    curX = isInObstacleZone ? 0.0f : hx;
}

// The hand takes its y and z from the model, after MoveHandle's step for this frame, and its x
// from the easing. The body then closes in on that x by at most curSpeedX a second.
void Player::FollowHand() {
    const float dt = engine::Time::deltaTime;
    engine::Transform* get = modelTransformGet ? modelTransformGet.get() : myTransform.get();
    if (handObj) {
        engine::Vector3 g = get->position();
        handObj->SetPosition(engine::Vector3(handX, g.y, g.z));
    }
    // A negative start time means no speeding up. Otherwise the sideways speed grows once that
    // time is past, and reaching maxSpeedX switches the growth off until a new start time is set.
    if (timerStartAcceleration >= 0 && engine::Time::time > timerStartAcceleration) {
        curSpeedX += steering.accelerationX * dt;
        if (curSpeedX >= steering.maxSpeedX) timerStartAcceleration = -10;
    }
    // Here the hand still moves but the body ignores it; during the glide to the centre, Move sets
    // x instead.
    if (inActionZone || isGettingIntoCenter) return;
    engine::Vector3 p = myTransform->position();
    p.x = engine::MoveTowards(p.x, handX, curSpeedX * dt);
    myTransform->SetPosition(p);
}

// Only three states do anything here. In the others the runner is not stepped forward, which
// leaves an action's animation or a fall in charge of its position.
void Player::MoveHandle() {
    CourseZones* sp = level_ ? level_->course.get() : nullptr;
    LevelEvents* bm = level_ ? level_->events.get() : nullptr;
    if (!sp || !bm) return;
    switch (myMoveState) {
        case MoveState::Move: {
            // Read before the connector events go out, so a handler cannot alter this frame's
            // answer.
            bool enter = !passAllObstacle && sp->IsEnterObstacleZone();
            if (!passAllNewConnect) {
                if (inNewConnect) {
                    if (sp->HasExitNewConnectZone()) OnExitNewConnect();
                } else if (sp->IsEnterNewConnect()) {
                    bm->OnEnterNewConnect();
                }
            }
            if (enter) {
                // The entry point from StartGetIntoCenter has done its work. Left in place, Move
                // would pull the runner back to it and zero its speed once past it.
                curTargetInfo.reset();
                bm->OnEnterObstacleZone();
            }
            // A newer-kind obstacle just entered moves the runner by its animation from its entry point on;
            // a step here would carry the runner past that point.
            if (myMoveState == MoveState::ObstacleCanAction && curSpawnInfo && curSpawnInfo->myObstacle &&
                curSpawnInfo->myObstacle->isNewType)
                break;
            Move();
            break;
        }
        case MoveState::ObstacleCanAction: {
            Obstacle* o = curSpawnInfo ? curSpawnInfo->myObstacle.get() : nullptr;
            // For a newer obstacle, or none, only the end of the zone is watched and no step is
            // taken.
            if (!o || o->isNewType) {
                if (sp->HasExitObstacleZone()) OnExitObstacleZone(false);
            } else {
                // Each limit is a z that must not be passed before its action. With limits 12 and
                // 20 and no action yet, going past 12 kills the runner; once OnReceivePlayerAction
                // has counted one, 20 applies, and after two no limit is left.
                const auto& limits = curSpawnInfo->lstZActionLimit;
                engine::Transform* get = modelTransformGet ? modelTransformGet.get() : myTransform.get();
                if (curActionNumber < static_cast<int>(limits.size()) &&
                    get->position().z > limits[static_cast<size_t>(curActionNumber)]) {
                    Dead(false, 0);
                } else {
                    Move();
                }
            }
            break;
        }
        case MoveState::ObstacleRunFree:
            // The exit resets the speed first, so the step below no longer uses the zone's speed.
            if (sp->HasExitObstacleZone()) OnExitObstacleZone(false);
            Move();
            break;
        default:
            break;
    }
}

void Player::Move() {
    const float dt = engine::Time::deltaTime;
    // On free road of a level whose speed follows the song's tempo, the runner covers this frame what
    // the course was laid with over it: the controller has moved the clock on by the frame already. A
    // runner stopped at an obstacle's entry point (speed 0) waits there for its entry time, as at one speed.
    if (level_ && !level_->speeds.empty() && myMoveState == MoveState::Move && !inNewConnect && !curTargetInfo &&
        curSpeed != 0.0f && dt > 0) {
        const double now = Clock();
        curSpeed = static_cast<float>(level_->speeds.Distance(now - double(dt), now) / dt);
    }
    float step = curSpeed * dt * TimeScale();
    engine::Vector3 p = myTransform->position();
    if (curTargetInfo && step > curTargetInfo->z - p.z) {
        p.z = curTargetInfo->z;
        curSpeed = 0;
        curTargetInfo.reset();
    } else {
        p.z += step;
    }
    if (isGettingIntoCenter) {
        float s = measures.speedBackToCenter * dt;
        if (std::fabs(p.x) <= std::fabs(s) || (p.x > 0) == (measures.speedBackToCenter > 0)) {
            p.x = 0;
            isGettingIntoCenter = false;
        } else {
            p.x += s;
        }
    }
    myTransform->SetPosition(p);
}

// Plans the approach to the next obstacle, so that x reaches the centre line and z the entry point
// in time for the zone. Steering is shut off through inActionZone meanwhile.
void Player::StartGetIntoCenter() {
    inActionZone = true;
    engine::Vector3 p = myTransform->position();
    // The glide is planned to end 0.1 seconds early. From x 2 with 0.5 seconds left, centreTime is
    // 0.4 and the speed is -5 units a second.
    float centreTime = timeLeftToGetIntoCenter - 0.1f;
    if (centreTime > 0) {
        measures.speedBackToCenter = -p.x / centreTime;
    } else {
        // No time to glide back: step onto the centre line at once rather than with an unbounded speed.
        measures.speedBackToCenter = 0;
        p.x = 0;
        myTransform->SetPosition(p);
    }
    isGettingIntoCenter = centreTime > 0;
    CourseZones* course = level_ ? level_->course.get() : nullptr;
    std::shared_ptr<SpawnInfo> r = course ? course->GetCurCenterSpawnInfo() : nullptr;
    // Without a record the sideways glide still runs and the forward speed stays as it was. A
    // record also proves that course is not null.
    if (!r) return;
    // distanceToStart is relative, so the z at the timer's start is added: 40 from a start at 5
    // gives 45.
    curTargetInfo = TargetInfo(r->timeToEnter, r->distanceToStart + course->PosZWhenTimerStart());
    float timeLeft = r->timeToEnter - Clock();
    if (timeLeft <= 0) {
        engine::Debug::LogError("error" + r->strObstacle);
        // The entry time has already come: go straight to the entry point and wait there for the zone.
        p = myTransform->position();
        p.x = 0;
        p.z = curTargetInfo->z;
        myTransform->SetPosition(p);
        isGettingIntoCenter = false;
        curSpeed = 0;
        curTargetInfo.reset();
        return;
    }
    // Spreads the remaining distance over the remaining time: 6 units in 1.5 seconds give a speed
    // of 4.
    curSpeed = (curTargetInfo->z - myTransform->position().z) / timeLeft;
}

// ---- obstacle zones -----------------------------------------------------------------------------------------

void Player::OnEnterObstacleZone(std::shared_ptr<SpawnInfo> record) {
    inActionZone = true;
    SetTimerAcceleration(false);
    isGettingIntoCenter = false;
    engine::Debug::Log(" timer enter " + std::to_string(Clock()) + " name " + (record ? record->strObstacle : std::string()));
    curActionNumber = 0;
    isInObstacleZone = true;
    // Set before the calls below because SetStateMachineIndex reads the obstacle through it. A
    // null record is accepted: the zone then runs with the generic model and no obstacle.
    curSpawnInfo = std::move(record);
    Obstacle* o = curSpawnInfo ? curSpawnInfo->myObstacle.get() : nullptr;
    if (engine::Trace::enabled() && curSpawnInfo) {
        nlohmann::ordered_json line = {{"name", curSpawnInfo->strObstacle},
                                       {"index", curSpawnInfo->index},
                                       {"timer", Clock()},
                                       {"beat", curSpawnInfo->timeMusic},
                                       {"runner", Vec(myTransform->position())},
                                       {"obstacle", Vec(o ? o->transform()->position() : engine::Vector3(0, 0, 0))}};
        // On a sound device, where the listener is in the song as the runner enters (never headless).
        engine::AudioSource* song = level_ && level_->events ? level_->events->Song() : nullptr;
        if (song && song->followsDevice()) line["heard"] = song->heardTimeAtFrameStart();
        engine::Trace::Write("zone_enter", std::move(line));
    }
    // The model changes before the controller: SwitchModel may point myAnimator at another
    // animator, and the obstacle's controller has to go to that one.
    bool changed = SwitchModel(o ? o->myModelType : ModelType::Generic);
    if (o && o->isNewType) SwapAnimatorController(o->myAnim);
    if (CamBattle::instance && CamBattle::instance->myFollowObj)
        CamBattle::instance->myFollowObj->ShouldFollowY(o && o->shouldFollowY);
    myMoveState = MoveState::ObstacleCanAction;
    SetStateMachineIndex(0);
    if (changed) ChangeCamTarget();
}

void Player::OnExitObstacleZone(bool passThrough) {
    curTargetInfo.reset();
    if (!passThrough) {
        engine::Debug::Log(" timer exit " + std::to_string(Clock()) + " name " + (curSpawnInfo ? curSpawnInfo->strObstacle : std::string()));
        inActionZone = false;
        SetTimerAcceleration(true);
        bool changed = SwitchModel(ModelType::Generic);
        SetTouched(false);
        ResetPlayerPosToModel(false);
        if (engine::Trace::enabled() && curSpawnInfo) {
            Obstacle* o = curSpawnInfo->myObstacle.get();
            engine::Vector3 end = (o && o->endPos) ? o->endPos->position() : myTransform->position();
            engine::Trace::Write("zone_exit", {{"name", curSpawnInfo->strObstacle},
                                               {"index", curSpawnInfo->index},
                                               {"timer", Clock()},
                                               {"runner", Vec(myTransform->position())},
                                               {"end", Vec(end)}});
        }
        SetDefaultAnimatorController();
        curActionNumber = 0;
        isInObstacleZone = false;
        curSpawnInfo.reset();
        myMoveState = MoveState::Move;
        curSpeed = FreeSpeed();
        if (changed) ChangeCamTarget();
    }
    if (LevelEvents* bm = level_ ? level_->events.get() : nullptr) bm->OnExitObstacleZone();
}

// Lets the runner run freely through the rest of the zone, at a speed meant to reach the
// obstacle's endPos at the exit time. Without an endPos the speed is left as it was.
void Player::OnSwitchRunState() {
    bool changed = SwitchModel(ModelType::Generic);
    myMoveState = MoveState::ObstacleRunFree;
    Obstacle* o = curSpawnInfo ? curSpawnInfo->myObstacle.get() : nullptr;
    if (o && o->endPos) {
        // Move multiplies its step by TimeScale(), so the time left is scaled too. With both
        // scales at 0.5, 2 seconds and 6 units left give a speed of 6; Move then covers 3 units a
        // second, which makes 6 in 2 seconds.
        float timeLeft = (curSpawnInfo->timeToExit - Clock()) * o->myTimeScale;
        float dz = o->endPos->position().z - myTransform->position().z;
        // At or past the exit time the zone ends this frame; no speed could make up the rest.
        curSpeed = timeLeft > 0 ? dz / timeLeft : 0.0f;
    }
    if (changed) ChangeCamTarget();
}

// Returns whether the type changed, which tells callers if the camera needs a new target. The type
// is stored first because GetActiveModelSet looks the set up by it. Whatever the new set does not
// supply keeps its previous value.
bool Player::SwitchModel(ModelType type) {
    if (type == myModelType) return false;
    myModelType = type;
    ModelSet* set = GetActiveModelSet();
    for (auto& s : lstModelSet)
        if (s) s->SetModel(type);
    if (set) {
        if (set->myAnimator) myAnimator = set->myAnimator;
        if (set->myModelTransformGet) modelTransformGet = set->myModelTransformGet;
        if (set->myModelTransformSet) modelTransformSet = set->myModelTransformSet;
    }
    return true;
}

// Brings the root to where the animation has taken the model, then clears the set transform's
// local y and z so that the offset is not counted twice. A root at z 10 with the model at 14 goes
// to 14; x stays the root's own.
void Player::ResetPlayerPosToModel(bool toObstacleHeight) {
    engine::Debug::Log("SET ");
    engine::Transform* set = modelTransformSet ? modelTransformSet.get() : myTransform.get();
    engine::Transform* get = modelTransformGet ? modelTransformGet.get() : myTransform.get();
    Obstacle* o = curSpawnInfo ? curSpawnInfo->myObstacle.get() : nullptr;
    // Height and depth are read before the root moves, since transforms below it would move along
    // and give other values.
    float y = (toObstacleHeight && o) ? o->transform()->position().y : set->position().y;
    float z = get->position().z;
    myTransform->SetPosition(engine::Vector3(myTransform->position().x, y, z));
    // If set is the root itself, clearing its local y and z would undo the move just made.
    if (set != myTransform.get()) {
        engine::Vector3 lp = set->localPosition();
        set->SetLocalPosition(engine::Vector3(lp.x, 0, 0));
    }
}

void Player::OnStateMachineChange() {
    Obstacle* o = curSpawnInfo ? curSpawnInfo->myObstacle.get() : nullptr;
    if (!o || o->IsOldType()) SetStateMachineIndex(stateMachineIndex + 1);
}

void Player::SetStateMachineIndex(int i) {
    if (i > 3) engine::Debug::LogError("error " + std::to_string(i));
    stateMachineIndex = i;
    Obstacle* o = curSpawnInfo ? curSpawnInfo->myObstacle.get() : nullptr;
    // The speed changes only if the obstacle lists a value of 0 or more for this index. With 4, -1
    // and 6, index 1 keeps the 4 from index 0, and index 2 gives 6.
    if (o && i >= 0 && i < static_cast<int>(o->lstSpeedAnimZ.size()) && o->lstSpeedAnimZ[static_cast<size_t>(i)] >= 0)
        speedAnimZ = o->lstSpeedAnimZ[static_cast<size_t>(i)];
}

// ---- connectors ---------------------------------------------------------------------------------------------

void Player::OnEnterNewConnect() {
    inNewConnect = true;
    CourseZones* course = level_ ? level_->course.get() : nullptr;
    curSpeed = course ? course->ConnectorSpeed() : ConnectorPiece{}.speed;
}

void Player::OnExitNewConnect() {
    inNewConnect = false;
    curSpeed = FreeSpeed();
    if (LevelEvents* bm = level_ ? level_->events.get() : nullptr) bm->OnExitNeWConnect();
}

// ---- trigger volumes ----------------------------------------------------------------------------------------

void Player::OnTriggerEnter(engine::Collider& other) {
    if (isDead) return;
    // A collider with no TriggerBase is something to crash into and kills the runner. Of the
    // marked ones, rewards, connector triggers and the end are handled; another kind has no
    // effect.
    TriggerBase* trigger = other.gameObject()->GetComponentInParent<TriggerBase>();
    if (!trigger) {
        if (engine::Trace::enabled())
            engine::Trace::Write("runner_hit", {{"object", other.gameObject()->name}, {"timer", Clock()}});
        Dead(false, 0);
        return;
    }
    if (auto* reward = dynamic_cast<ObsReward*>(trigger)) {
        reward->OnCollid();
    } else if (auto* connect = dynamic_cast<ConnectTrigger*>(trigger)) {
        connect->OnCollid();
        SwitchClimb(connect->myConnectTriggerType == ConnectTriggerType::Enter);
    } else if (auto* end = dynamic_cast<EndTrigger*>(trigger)) {
        end->OnCollid();
        if (LevelEvents* bm = level_ ? level_->events.get() : nullptr) bm->OnGameEnd();
    }
}

// ---- death --------------------------------------------------------------------------------------------------

void Player::Dead(bool animationOnly, float fallSpeed) {
    if (isDead) return;
    isDead = true;
    sfx::Fall();
    if (engine::Trace::enabled())
        engine::Trace::Write("runner_dead", {{"timer", Clock()},
                                             {"animationOnly", animationOnly},
                                             {"obstacle", curSpawnInfo ? curSpawnInfo->strObstacle : std::string()},
                                             {"runner", Vec(myTransform->position())}});
    if (!animationOnly) {
        myMoveState = MoveState::Dead;
        Obstacle* o = curSpawnInfo ? curSpawnInfo->myObstacle.get() : nullptr;
        if (o) {
            myDieType = o->myDieType;
            if (myAnimator) myAnimator->SetInteger("DieType", static_cast<int>(myDieType));
            if (myDieType == DieType::JumpFall) StartRoutine("Fall", Fall(fallSpeed));
        } else {
            engine::Debug::LogError("dead error ");
        }
        if (myAnimator) myAnimator->SetTrigger("Die");
    }
    if (LevelEvents* bm = level_ ? level_->events.get() : nullptr) bm->OnPlayerDead();
}

engine::Routine Player::Fall(float forwardSpeed) {
    // Read once and then carried along, so this routine overrides other moves of the runner while
    // it lasts; Tick makes none, as isDead is set.
    engine::Vector3 p = myTransform->position();
    float vy = 0, elapsed = 0;
    while (elapsed < 5.0f) {
        float dt = engine::Time::deltaTime * TimeScale();
        p.z += forwardSpeed * dt;
        // Speed is updated before height. With fallVel.y at -10 and steps of 0.1, the speed is -1,
        // then -2, and the total drop 0.1, then 0.3.
        vy += dt * fallVel.y;
        p.y += dt * vy;
        myTransform->SetPosition(p);
        elapsed += dt;
        co_await engine::NextFrame();
        // A frozen clock would otherwise keep this routine alive for ever.
        if (engine::Time::deltaTime <= 0 && TimeScale() <= 0) break;
    }
}

void Player::OnPlayerDead() {
    if (curSpawnInfo && curSpawnInfo->myObstacle) curSpawnInfo->myObstacle->OnPlayerDead();
}

// ---- small operations ---------------------------------------------------------------------------------------

void Player::SetTimerAcceleration(bool grow) {
    // Both cases put the sideways speed back to its starting value. Growth then waits
    // timeStartAccelerationX seconds, or stays off with the negative time that FollowHand tests
    // for.
    curSpeedX = steering.speedPlayerX;
    timerStartAcceleration = grow ? engine::Time::time + steering.timeStartAccelerationX : -10.0f;
}

void Player::SetTouched(bool b) {
    isTouched = b;
    if (myAnimator) myAnimator->SetBool(strTouched, b);
}

void Player::Blink(const engine::Vector3& v) { myTransform->SetPosition(myTransform->position() + v); }

void Player::SwitchClimb(bool b) {
    if (myAnimator) myAnimator->SetBool(strControl, b);
}

void Player::SetMouseUp() {
    if (myAnimator) myAnimator->SetTrigger(strKeyMouseUp);
}

void Player::GetUpWhileSlide() {
    ResetPlayerPosToModel(false);
    if (myAnimator) myAnimator->SetTrigger("GetupSlide");
}

void Player::ResetTouchAndAction() {
    SetTouched(false);
    curActionNumber = 0;
}

void Player::SwapAnimatorController(const std::shared_ptr<engine::AnimatorController>& c) {
    // A null controller leaves the current one running, so an obstacle without its own needs no
    // special case.
    if (myAnimator && c) myAnimator->SetController(c);
}

void Player::SetDefaultAnimatorController() { SwapAnimatorController(defaultAnim); }

void Player::ResetAnimatorSpeed() {
    if (myAnimator) myAnimator->speed = 1;
}

void Player::ChangeCamTarget() {
    // The follower holds on to its target, so after a model change it has to fetch the runner's
    // follow point again.
    if (CamBattle::instance && CamBattle::instance->myFollowObj) CamBattle::instance->myFollowObj->OnChangeTarget();
}

void Player::ReSetToBaseSpeed() { curSpeed = FreeSpeed(); }

void Player::OnReceivePlayerAction() {
    Obstacle* o = curSpawnInfo ? curSpawnInfo->myObstacle.get() : nullptr;
    // A newer obstacle, or none, just gets the touched flag. For an older one MoveHandle stands
    // still in ObstacleAction, and the count moves on to the next z limit.
    if (!o || o->isNewType) {
        SetTouched(true);
        return;
    }
    SwapAnimatorController(o->myAnim);
    myMoveState = MoveState::ObstacleAction;
    ++curActionNumber;
}

void Player::OnActionComplete() {
    ResetPlayerPosToModel(false);
    size_t limits = curSpawnInfo ? curSpawnInfo->lstZActionLimit.size() : 0;
    // With two limits, the first action leaves the count at 1 and gives ObstacleIdle; the second
    // makes it 2 and gives Stop.
    myMoveState = curActionNumber < static_cast<int>(limits) ? MoveState::ObstacleIdle : MoveState::Stop;
    OnStateMachineChange();
}

void Player::OnSetHumanPartPivot(ObstaclePivotSet& pivotSet) {
    if (ModelSet* set = GetActiveModelSet()) set->StartSetPivot(pivotSet.myHumanPartType);
}

void Player::UnSetHumanPartPivot(ObstaclePivotSet& pivotSet) {
    if (ModelSet* set = GetActiveModelSet()) set->Unset(pivotSet.myHumanPartType);
}

// Starts the pivot and returns its transform, already placed at its bones if it has some. Null
// means no active set, a part outside the list or an empty slot.
engine::Transform* Player::HoldPart(HumanPartType part) {
    ModelSet* set = GetActiveModelSet();
    if (!set) return nullptr;
    set->StartSetPivot(part);
    const int i = static_cast<int>(part);
    if (i < 0 || i >= static_cast<int>(set->myListSetPivot.size())) return nullptr;
    HumanPartPivot* pivot = set->myListSetPivot[static_cast<size_t>(i)].get();
    return pivot ? pivot->transform() : nullptr;
}

// Looks the active set up anew, so it reaches the pivot that HoldPart started only while the model
// type is unchanged.
void Player::ReleasePart(HumanPartType part) {
    if (ModelSet* set = GetActiveModelSet()) set->Unset(part);
}

// The type's number is the index, so lstModelSet has to be in ModelType order. A type beyond the
// list or an empty slot gives null, which callers check for.
ModelSet* Player::GetActiveModelSet() const {
    int i = static_cast<int>(myModelType);
    if (i < 0 || i >= static_cast<int>(lstModelSet.size())) return nullptr;
    return lstModelSet[static_cast<size_t>(i)].get();
}

void Player::DeclareFields(engine::FieldList<Player>& f) {
    f("myMoveState", &Player::myMoveState)("curSpeedX", &Player::curSpeedX)("fallVel", &Player::fallVel)(
        "lstModelSet", &Player::lstModelSet)("myModelType", &Player::myModelType)("myAnimator", &Player::myAnimator)(
        "defaultAnim", &Player::defaultAnim)("modelTransformGet", &Player::modelTransformGet)(
        "modelTransformSet", &Player::modelTransformSet)("myTransform", &Player::myTransform);
    // These names are plain strings, so renaming a method in C++ leaves its registered name as it
    // was.
    f.Method("OnReceivePlayerAction", &Player::OnReceivePlayerAction)
        .Method("OnActionComplete", &Player::OnActionComplete)
        .Method("SetMouseUp", &Player::SetMouseUp)
        .Method("GetUpWhileSlide", &Player::GetUpWhileSlide)
        .Method("OnStartSlideAnim", &Player::OnStartSlideAnim)
        .Method("ResetTouchAndAction", &Player::ResetTouchAndAction)
        .Method("SetDefaultAnimatorController", &Player::SetDefaultAnimatorController)
        .Method("ResetAnimatorSpeed", &Player::ResetAnimatorSpeed)
        .Method("SetSpeed", &Player::SetSpeed)
        .Method("SetState", &Player::SetState)
        .Method("ReSetToBaseSpeed", &Player::ReSetToBaseSpeed)
        .Method("SetInActionZone", &Player::SetInActionZone)
        .Method("SetGetIntoCenter", &Player::SetGetIntoCenter)
        .Method("SwitchClimb", &Player::SwitchClimb);
}

CADENCE_COMPONENT(Player);
