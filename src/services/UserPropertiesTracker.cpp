#include "services/UserPropertiesTracker.h"

#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/PlayerPrefs.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/sdk/Firebase.h"
#include "services/Development.h"


CADENCE_COMPONENT(UserPropertiesTracker);

UserPropertiesTracker* UserPropertiesTracker::Instance() {
    if (UserPropertiesTracker* p = instance.get()) return p;
    engine::Debug::LogError("InterstitialManager instance is null, is this an error?");
    return nullptr;
}

// The first component to wake becomes the instance. A later one marks itself and leaves before
// filling keyMap; the mark keeps its pause and quit handlers from adding the same span a second
// time.
void UserPropertiesTracker::Awake() {
    if (instance && instance.get() != this) {
        duplicate_ = true;
        engine::Destroy(this);
        return;
    }
    instance = engine::Ref<UserPropertiesTracker>(this);
    // A key missing from this list is refused by SetProperty, so a new constant in the header must
    // be added here too.
    for (const char* k : {AB, UID, BANNERADS_CLICK, BANNERADS_SHOW, FULLADS_CLICK, FULLADS_FINISH, FULLADS_SHOW,
                          VIDEOADS_CLICK, VIDEOADS_FINISH, VIDEOADS_SHOW, IAPLTV, LVL, SCREEN, SESSION, SESSION_DURATION,
                          SONG_BUY, SONG_END, SONG_START, TOTAL_TIME, PLAY_TIME, CCOL, COWN, SCOL, SOWN})
        keyMap[k] = k;
}

// A duplicate being destroyed must not clear the reference to the real instance.
void UserPropertiesTracker::OnDestroy() {
    if (instance.get() == this) instance.Reset();
}

bool UserPropertiesTracker::SetProperty(const std::string& key, const std::string& value) {
    auto it = keyMap.find(key);
    if (it == keyMap.end()) {
        engine::Debug::LogError(name() + " you are not init for this key, and it not be tracked!");
        return false;
    }
    Development::Log("UserPropertiesTracker [" + key + "] : " + value);
    engine::sdk::firebase::Analytics::SetUserProperty(it->second, value);
    return true;
}

bool UserPropertiesTracker::SetProperty(const std::string& key, float value) {
    return SetProperty(key, engine::NumberText(value));
}

int UserPropertiesTracker::GetCachedInt(const std::string& key) const { return engine::PlayerPrefs::GetInt(key, 0); }
float UserPropertiesTracker::GetCachedFloat(const std::string& key) const { return engine::PlayerPrefs::GetFloat(key, 0); }

// Saved at once: a counter that a crash could take back would report the same value twice.
void UserPropertiesTracker::CacheInt(const std::string& key, int value) {
    engine::PlayerPrefs::SetInt(key, value);
    engine::PlayerPrefs::Save();
}
void UserPropertiesTracker::CacheFloat(const std::string& key, float value) {
    engine::PlayerPrefs::SetFloat(key, value);
    engine::PlayerPrefs::Save();
}
void UserPropertiesTracker::CacheString(const std::string& key, const std::string& value) {
    engine::PlayerPrefs::SetString(key, value);
    engine::PlayerPrefs::Save();
}

// With 4 stored, 5 is reported and then stored. The count is stored even when SetProperty refuses
// the key.
void UserPropertiesTracker::AddCount(const char* key) {
    int v = GetCachedInt(key) + 1;
    SetProperty(key, v);
    CacheInt(key, v);
}

void UserPropertiesTracker::AddSongEnd() {
    AddCount(SONG_END);
    AddTimeSP(playTimePassed);
}

void UserPropertiesTracker::AddSongStart() {
    AddCount(SONG_START);
    // Starts the span that GetDiffPlayDateTime measures; the seconds gathered for the previous
    // song are dropped below.
    curPlayTime = Now();
    playTimePassed = 0;
}

void UserPropertiesTracker::AddTotalPlayTime(float seconds) {
    float v = GetCachedFloat(TOTAL_TIME) + seconds;
    SetProperty(TOTAL_TIME, v);
    CacheFloat(TOTAL_TIME, v);
}

void UserPropertiesTracker::AddTimeSP(float seconds) {
    float v = GetCachedFloat(PLAY_TIME) + seconds;
    SetProperty(PLAY_TIME, v);
    CacheFloat(PLAY_TIME, v);
}

double UserPropertiesTracker::Now() { return engine::Time::realtimeSinceStartupAsDouble(); }

// Returns the seconds since the stamp and moves the stamp to now, so no span is counted twice:
// stamp 10, now 25 gives 15 and leaves 25. An unset stamp is set and gives 0.
double UserPropertiesTracker::Diff(std::optional<double>& stamp) {
    double now = Now();
    if (!stamp) {
        stamp = now;
        return 0;
    }
    double d = now - *stamp;
    stamp = now;
    return d > 0 ? d : 0;
}

void UserPropertiesTracker::OnApplicationPause(bool paused) {
    if (duplicate_) return;
    paused_ = paused;
    // Resuming at 100 s and pausing at 160 s adds 60. The next resume stamps afresh, which leaves
    // the time in the background out of the total.
    if (paused) AddTotalPlayTime(static_cast<float>(GetDiffTotalDateTime()));
    else curTotalTime = Now();
}

void UserPropertiesTracker::OnApplicationQuit() {
    if (duplicate_) return;
    // Quitting from the background adds nothing: the time since the pause was not spent in the game.
    if (paused_) return;
    AddTotalPlayTime(static_cast<float>(GetDiffTotalDateTime()));
}
