#pragma once
// What the parts of a level ask each other, as small interfaces: the game clock and the controller's
// events (answered by the game controller), the course's zone questions (the spawner), and what the
// course needs of the runner and the camera. They sit below every part, so a part asks the one it needs
// without knowing the class behind it; the level's context (track/LevelContext.h) hands them over once.
#include "level/RunnerTypes.h"
#include "platform/Object.h"

#include <memory>
#include <vector>

namespace engine {
class AudioSource;
class Transform;
}  // namespace engine
struct FollowOnTime;
struct SpawnInfo;

// A weak handle to a scene object seen through one of its interfaces: empty once the object has gone,
// like engine::Ref, so a part never reaches into a level that is being torn down.
template <class I>
class LevelLink {
public:
    LevelLink() = default;
    LevelLink(std::nullptr_t) {}
    template <class C, class = std::enable_if_t<std::is_convertible_v<C*, I*> && std::is_base_of_v<engine::Object, C>>>
    LevelLink(C* object) {
        if (!object) return;
        ptr_ = object;
        life_ = static_cast<const engine::Object*>(object)->LifeToken();
    }
    // Any object, or nothing: a stand-in of a test need not be a scene object; it then never expires.
    static LevelLink Unowned(I* p) {
        LevelLink l;
        l.ptr_ = p;
        l.unowned_ = true;
        return l;
    }

    I* get() const { return (ptr_ && (unowned_ || !life_.expired())) ? ptr_ : nullptr; }
    I* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    I* ptr_ = nullptr;
    std::weak_ptr<int> life_;
    bool unowned_ = false;
};

// The game clock and the level's state, kept by the game controller.
class GameClock {
public:
    virtual ~GameClock() = default;
    // Seconds of song time; negative during the start delay.
    virtual float Timer() const = 0;
    // The global time scale the controller last set (an obstacle's, inside its zone).
    virtual float TimeScale() const = 0;
    // The runner's speed outside obstacles, in world units per second.
    virtual float BaseSpeed() const = 0;
    // Seconds of running before the song starts.
    virtual float TimerDelayStart() const = 0;
    // The game times a revive may resume from (the level's checkpoints), ascending.
    virtual std::vector<float> Checkpoints() const { return {}; }
    virtual bool GameOnProgress() const = 0;
    virtual bool IsPaused() const = 0;
};

// What the level's parts tell the game controller, and the few of its settings they read.
class LevelEvents {
public:
    virtual ~LevelEvents() = default;
    // A reward was picked up / passed the runner uncollected.
    virtual void OnEatAReward(int staminaGain = 1) = 0;
    virtual void OnMissReward() = 0;
    // An action spends (negative) or a reward gives stamina; true when it is now below zero.
    virtual bool AddStamina(int change) = 0;
    virtual int Stamina() const = 0;
    // Rewards taken in a row (the picture swells with it).
    virtual int Streak() const { return 0; }
    // The runner died / reached the end of the course.
    virtual void OnPlayerDead() = 0;
    virtual void OnGameEnd() = 0;
    // The runner's zone events, relayed between the course and the runner.
    virtual void OnEnterObstacleZone() = 0;
    virtual void OnExitObstacleZone() = 0;
    virtual void OnEnterNewConnect() = 0;
    virtual void OnExitNeWConnect() = 0;
    virtual void StartGetIntoCenter() = 0;
    virtual void SetCamFollow() = 0;
    // World units of sideways movement per inch of finger travel; actions free of stamina (developer).
    virtual float MoveDistancePerInches() const = 0;
    virtual bool CheatPass() const = 0;
    // The song's audio source, or none.
    virtual engine::AudioSource* Song() const = 0;
};

// The level's camera cues, kept by the game controller.
class CameraCues {
public:
    virtual ~CameraCues() = default;
    // The next cue once the clock has reached it (at most one per call), else none.
    virtual const FollowOnTime* GetFollowTarget() = 0;
    // The last cue at or before a checkpoint (-1 for none) and the last ones that set the offset and the
    // rotation (in-out, left as they are when none does).
    virtual int GetPreviousFollowIndex(float checkPointTimer, int& offsetIndex, int& rotationIndex) const = 0;
    virtual const FollowOnTime* FollowCue(int index) const = 0;
};

// The course's zone questions, on the game clock, answered by the spawner.
class CourseZones {
public:
    virtual ~CourseZones() = default;
    virtual bool IsEnterObstacleZone() const = 0;
    virtual bool HasExitObstacleZone() const = 0;
    virtual bool IsEnterNewConnect() const = 0;
    virtual bool HasExitNewConnectZone() const = 0;
    // The clock has reached the next return to the centre line; the seconds left to its obstacle.
    virtual bool HasToGetIntoCenter(float& timeLeft) const = 0;
    virtual std::shared_ptr<SpawnInfo> GetCurCenterSpawnInfo() const = 0;
    virtual std::shared_ptr<SpawnInfo> GetCurSpawnInfo() const = 0;
    // Where the runner starts (z), and where it stands when the clock passes 0.
    virtual float StartZ() const = 0;
    virtual float PosZWhenTimerStart() const = 0;
    virtual bool HasConnectors() const = 0;
    // How fast the runner climbs a connector.
    virtual float ConnectorSpeed() const = 0;
    virtual void RotateRope(int index) = 0;
    virtual void RotateBOB() = 0;
};

// What the course's pieces (obstacles, scenery, the spawner on a revive) need of the runner.
class CourseRunner {
public:
    virtual ~CourseRunner() = default;
    // The runner's body, and the point that the camera and the scenery follow (its model).
    virtual engine::Transform* Body() = 0;
    virtual engine::Transform* FollowPoint() = 0;
    virtual bool IsDead() const = 0;
    virtual MoveState State() const = 0;
    // The placement whose zone the runner is in, or none; the actions it has taken there.
    virtual const SpawnInfo* CurrentZone() const = 0;
    virtual int ActionNumber() const = 0;
    virtual void OnReceivePlayerAction() = 0;
    // An obstacle part is taken in / let go by the runner's hands; the pivot that holds it, or none.
    virtual engine::Transform* HoldPart(HumanPartType part) = 0;
    virtual void ReleasePart(HumanPartType part) = 0;
    // A revive placed beyond the last obstacle or connector marks them passed.
    virtual void OnEnterLastobstacle() = 0;
    virtual void OnPassLastObstacle() = 0;
    virtual void OnEnterLastNewConnect() = 0;
    virtual void OnPassLastConnect() = 0;
};

// What the course needs of the camera: a revive puts it where the cues before the checkpoint left it.
class CourseCamera {
public:
    virtual ~CourseCamera() = default;
    virtual void OnPrepareRevive(int offsetIndex, int rotationIndex) = 0;
};
