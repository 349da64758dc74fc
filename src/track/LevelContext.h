#pragma once
// The collaborators of one level, gathered once when the level is prepared and handed to each part:
// the session being played, the controller's clock, events and camera cues, the course's zone questions,
// the runner and the camera as the course sees them, and the track's own pieces. A part keeps its copy for the life of the level;
// every link goes empty with its object, so nothing here outlives the scene.
#include "level/LevelLinks.h"
#include "level/LevelSession.h"
#include "platform/Object.h"
#include "track/SpeedCurve.h"

#include <memory>

class EndEnvi;
class EnviSpawner;
class MissTrigger;
class MusicVisualManager;
class PlaybackManager;
class Pool;
class Spawner;

struct LevelContext {
    // The level being played, as it was chosen; a context starts with the session handed down when it
    // is made.
    std::shared_ptr<const LevelSession> session = LevelSession::Current();
    LevelLink<GameClock> clock;
    LevelLink<LevelEvents> events;
    LevelLink<CameraCues> cues;
    LevelLink<CourseZones> course;
    LevelLink<CourseRunner> runner;
    LevelLink<CourseCamera> camera;
    // The runner's speed over the song when the level's scene gives one (a song that changes tempo);
    // empty, the level runs at the clock's base speed.
    SpeedCurve speeds;
    engine::Ref<Spawner> spawner;
    engine::Ref<Pool> pool;
    engine::Ref<EnviSpawner> scenery;

    // The level scene's spawner (as the course too), pool and scenery: the track's parts, found by the
    // track itself. The controller calls it as it gathers the level.
    void FindCourse();
    // The pieces that come and go during a level, as they are now: the miss trigger the spawner lays as
    // it prepares, the end piece of the scenery, the song loader and the visualiser (none when absent).
    MissTrigger* CourseMissTrigger() const;
    EndEnvi* EndScenery() const;
    PlaybackManager* SongLoader() const;
    MusicVisualManager* Visualiser() const;

    // The clock's answers, or what a level without a controller stands on.
    float Timer() const { return clock ? clock->Timer() : 0.0f; }
    float BaseSpeed() const { return clock ? clock->BaseSpeed() : 5.0f; }
    // The runner's speed outside obstacles at song time t: the curve's, or the base speed.
    float FreeSpeedAt(double t) const { return speeds.empty() ? BaseSpeed() : speeds.At(t); }
    float TimeScale() const { return clock ? clock->TimeScale() : 1.0f; }
    bool GameOnProgress() const { return clock && clock->GameOnProgress(); }
};
