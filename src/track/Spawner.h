#pragma once
// Turns the song's note times into the obstacle course of one game, and answers the zone questions of
// the runner and the game controller on the game clock while it runs.
#include "level/LevelLinks.h"
#include "level/SpawnInfo.h"
#include "platform/GameObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Obstacle;
class Pool;
struct LevelContext;
class SpeedCurve;

// How beats are chosen: the least gap after an obstacle, and the time left to get back to the centre line
// before an obstacle's first beat. Tunings, not state.
struct CoursePlacement {
    float timeObstacleDelay = 0;
    float timeToGetCenter = 0.2f;
};

class Spawner : public engine::Component, public CourseZones {
public:
    static inline engine::Ref<Spawner> instance;
    static constexpr CoursePlacement placement{};

    std::vector<std::string> lstObstacleStr;
    engine::Ref<engine::Transform> startTransform;
    std::vector<NewConnectTimer> lstConnectTimer;
    bool addUnusedBeat = true;
    float posZWhenTimerStart = 0;
    std::vector<SpawnTimeBeat> ListSpawnTime;
    std::vector<std::shared_ptr<SpawnInfo>> myListSpawnInfo;
    std::vector<std::shared_ptr<SpawnInfo>> lstTimeToGetIntoCenter;
    std::vector<BeatInfo> lstBeatInfo;
    std::vector<uint8_t> dicChosenBeatIndex;  // by beat index: 1 once an obstacle cues that beat
    std::vector<float> lstChosenTimer;
    std::vector<NewConnectInfo> lstNewConnectInfo;
    int numberOfRewards = 0;
    int curSpawnIndex = -1;
    int curNeWconnectIndex = -1;
    int nextCenterIndex = 0;
    engine::Ref<engine::Transform> myTransform;

    // Course as laid (for the course command and tests): the floor spans and the end marker.
    std::vector<NewConnectInfo> lstFloorSpan;
    engine::Vector3 endMarkerPos{0, 0, 0};
    engine::Vector3 endVisualPos{0, 0, 0};
    engine::Ref<engine::GameObject> myMissTrigger;

    void Awake() override;

    // The level's collaborators (the clock, the pool, the runner and camera on a revive), handed over
    // once when the level is prepared; the course it lays hands them on to its obstacles.
    void SetLevel(std::shared_ptr<const LevelContext> level);
    const std::shared_ptr<const LevelContext>& Level() const { return level_; }

    // ---- preparation ----
    void OnPrepare();
    void LoadFromConfig();
    void InitSpawnList();
    // A level's sequence is written for Easy's notes. On any other tab, whose notes can outlast it, it
    // starts over from its first entry as often as the notes need, so the course lasts as long as the
    // song; on Easy it is laid as written.
    void RepeatSequenceOverNotes();
    void SelectTimer(const std::vector<float>& lstInput);
    // An obstacle (or, with `zero`, a reward) on this note would reach into a climbing connector or
    // hold a checkpoint: from its centre return to its exit.
    bool CrossesConnector(float note, const Obstacle& tpl, bool zero) const;
    void AddSpawnTimeBeat(float timer, int originalBeatIndex, float timerToGetCenter);
    void AddBeatInfo(const SpawnInfo& spawnInfo);
    void AddUnusedBit();
    float GetDistanceBetweenFreeRunTimer(float timer1, float timer2) const;
    engine::Vector3 GetDistanceOnTimer(float timer) const;
    void SpawnNewConnect();
    void SpawnConnect();
    void SpawnConnect(float startD, float endD, float yHeight);
    void TempLoop(std::vector<NewConnectInfo>& lstConnectResult, int& nextNewConnectIndex,
                  float& nextNewConnectDistance, float tempStartPoint, float endDistance, float y);
    void SpawnMissTrigger();
    static bool IsEmptySpace(const std::string& s);
    // A rest, or a name with no loadable template (which is laid as a rest).
    bool IsRest(const std::string& name) const;
    // Lays the course on these note times instead of the playback manager's (course command, tests).
    void SetNotes(std::vector<float> notes);
    const std::vector<float>& Notes() const;

    // ---- during the game (on the level's game clock) ----
    bool IsEnterObstacleZone() const override;
    bool OnEnterObstacleZone();
    bool CurObstacleIsLast() const;
    std::shared_ptr<SpawnInfo> GetCurSpawnInfo() const override;
    void SetCurSpawnIdex(int index) { curSpawnIndex = index; }
    bool HasExitObstacleZone() const override;
    bool IsEnterNewConnect() const override;
    bool OnEnterNewConnect();
    bool HasExitNewConnectZone() const override;
    bool HasToGetIntoCenter(float& timeLeft) const override;
    void OnStartGetIntoCenter() { ++nextCenterIndex; }
    std::shared_ptr<SpawnInfo> GetCurCenterSpawnInfo() const override;
    float StartZ() const override;
    float PosZWhenTimerStart() const override { return posZWhenTimerStart; }
    bool HasConnectors() const override { return !lstConnectTimer.empty(); }
    float ConnectorSpeed() const override;
    bool ShouldPlaySprite(float timer, int audioIndex, float& timeLeft, bool& fullDuration) const;
    bool ShouldPlayAudio(float timer, int audioIndex) const;
    void RotateRope(int index) override;
    void RotateBOB() override;
    void PrepareRevive(float checkPointTimer, int& playAudioIndex, int& curSpawnIndex, float& timer,
                       int& nextFollowOnTimeIndex);

    static void DeclareFields(engine::FieldList<Spawner>& f);

private:
    float Clock() const;
    float BaseSpeed() const;
    // The level's speed curve, none when it runs at its base speed.
    const SpeedCurve* Speeds() const;
    // World units of free run (outside obstacles and connectors) from t1 to t2.
    float FreeRun(float t1, float t2) const;
    Pool* LevelPool() const;
    std::shared_ptr<const LevelContext> level_;
    // The note times the course is laid on.
    std::vector<float> notes_;
    std::vector<float> checkpoints_;  // kept out of the zones while a tab other than Easy is laid
    bool notesSet_ = false;
};
