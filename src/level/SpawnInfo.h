#pragma once
// The records the spawner lays the course with: chosen beats, placements, the per-beat list and the
// spans of connectors and floor.
#include "platform/Object.h"
#include "platform/Serialize.h"

#include <string>
#include <vector>

class Obstacle;

// One chosen beat.
struct SpawnTimeBeat {
    float timeToGetIntoCenter = -1;  // -1: no return to the centre line needed
    float timer = 0;
    int originalBeatIndex = 0;

    SpawnTimeBeat() = default;
    SpawnTimeBeat(float timer_, int originalBeatIndex_, float timeToGetIntoCenter_)
        : timeToGetIntoCenter(timeToGetIntoCenter_), timer(timer_), originalBeatIndex(originalBeatIndex_) {}

    static void DeclareFields(engine::FieldList<SpawnTimeBeat>& f) {
        f("timeToGetIntoCenter", &SpawnTimeBeat::timeToGetIntoCenter)("timer", &SpawnTimeBeat::timer)(
            "originalBeatIndex", &SpawnTimeBeat::originalBeatIndex);
    }
};

// One placed obstacle.
struct SpawnInfo {
    float timeToGetIntoCenter = 0;
    int myBeatIndex = 0;
    int index = 0;
    std::string strObstacle;
    float obstacleDistance = 0;
    float distanceToStart = 0;
    float spawnPosZ = 0;
    float spawnPosY = 0;
    bool nonDurationType = false;
    float timeMusic = 0;
    float timeToEnter = 0;
    float timeToExit = 0;
    std::vector<float> lstZActionLimit;
    engine::Ref<Obstacle> myObstacle;
};

// One beat of the song.
struct BeatInfo {
    static constexpr float unusedBitTime = 0.05f;

    int index = 0;
    float beatTimer = 0;
    float safeBeatDuration = 0;
    bool isMain = false;

    BeatInfo() = default;
    // A beat no obstacle claims gets the short default window whatever duration is given.
    BeatInfo(int index_, float time, float duration, bool isMain_)
        : index(index_), beatTimer(time), safeBeatDuration(isMain_ ? duration : unusedBitTime), isMain(isMain_) {}
};

// One climbing connector as set on the level.
struct NewConnectTimer {
    float startTime = 0;
    float endTime = 0;

    NewConnectTimer() = default;
    NewConnectTimer(float s, float e) : startTime(s), endTime(e) {}

    static void DeclareFields(engine::FieldList<NewConnectTimer>& f) {
        f("startTime", &NewConnectTimer::startTime)("endTime", &NewConnectTimer::endTime);
    }
};

// A span along the course: a climbing connector (isNew) or a floor span.
struct NewConnectInfo {
    bool isNew = false;
    float yCoord = 0;
    float timeToEnter = 0;
    float timeToExit = 0;
    float distanceToStart = 0;
    float endDistance = 0;

    NewConnectInfo() = default;
    NewConnectInfo(float timeEnter, float timeExit, float startDistance, float distanceEnd, float height)
        : isNew(true), yCoord(height), timeToEnter(timeEnter), timeToExit(timeExit), distanceToStart(startDistance),
          endDistance(distanceEnd) {}
    NewConnectInfo(float startDistance, float distanceEnd, float height)
        : isNew(false), yCoord(height), distanceToStart(startDistance), endDistance(distanceEnd) {}
};
