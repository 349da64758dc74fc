#include "track/LevelContext.h"

#include "song/MusicVisualManager.h"
#include "song/PlaybackManager.h"
#include "track/EndEnvi.h"
#include "track/EnviSpawner.h"
#include "track/MissTrigger.h"
#include "track/Pool.h"
#include "track/Spawner.h"

void LevelContext::FindCourse() {
    spawner = Spawner::instance;
    course = spawner.get();
    pool = Pool::instance;
    scenery = EnviSpawner::instance;
}

MissTrigger* LevelContext::CourseMissTrigger() const { return MissTrigger::instance.get(); }

EndEnvi* LevelContext::EndScenery() const { return EndEnvi::instance.get(); }

PlaybackManager* LevelContext::SongLoader() const { return PlaybackManager::instance.get(); }

MusicVisualManager* LevelContext::Visualiser() const { return MusicVisualManager::instance.get(); }
