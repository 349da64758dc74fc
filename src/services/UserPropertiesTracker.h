/*
 * Gives game code one component through which to report user properties, with small named calls
 * over a few shared paths. Counter calls go through AddCount, which stores and reports; level,
 * screen, session duration and user id go straight to SetProperty and are not stored. Time totals
 * are fed from two stamps and from playTimePassed, which AddSongStart resets, AddPlayTimePass
 * raises and AddSongEnd adds to the stored play time.
 */
#pragma once
// Per-device counters and totals (ad impressions and clicks, purchases, play time, ...) kept in the
// preferences store and reported to Firebase as user properties. Also adds up the time the application
// spends in the foreground, from pause, resume and quit. Main thread only.
#include "platform/GameObject.h"

#include <map>
#include <optional>
#include <string>

class UserPropertiesTracker : public engine::Component {
public:
    // Each string is the Firebase property name and, for counters and totals, also the preferences
    // key. Changing one makes its stored value start again from 0.
    static constexpr const char* AB = "ab";
    static constexpr const char* UID = "uid";
    static constexpr const char* BANNERADS_CLICK = "bannerads_click";
    static constexpr const char* BANNERADS_SHOW = "bannerads_show";
    static constexpr const char* FULLADS_CLICK = "fullads_click";
    static constexpr const char* FULLADS_FINISH = "fullads_finish";
    static constexpr const char* FULLADS_SHOW = "fullads_show";
    static constexpr const char* VIDEOADS_CLICK = "videoads_click";
    static constexpr const char* VIDEOADS_FINISH = "videoads_finish";
    static constexpr const char* VIDEOADS_SHOW = "videoads_show";
    static constexpr const char* IAPLTV = "iapltv";
    static constexpr const char* LVL = "lvl";
    static constexpr const char* SCREEN = "screen";
    static constexpr const char* SESSION = "session";
    static constexpr const char* SESSION_DURATION = "session_duration";
    static constexpr const char* SONG_BUY = "song_buy";
    static constexpr const char* SONG_END = "song_end";
    static constexpr const char* SONG_START = "song_start";
    static constexpr const char* TOTAL_TIME = "total_time";
    static constexpr const char* PLAY_TIME = "play_time";
    static constexpr const char* CCOL = "ccol";
    static constexpr const char* COWN = "cown";
    static constexpr const char* SCOL = "scol";
    static constexpr const char* SOWN = "sown";

    // Set by the first Awake and cleared when that same component is destroyed.
    static inline engine::Ref<UserPropertiesTracker> instance;
    // The instance; none (with an error line) when nobody placed one.
    static UserPropertiesTracker* Instance();

    // Accepted key to the property name sent to Firebase. Awake maps each key to itself; a key
    // that is absent is rejected.
    std::map<std::string, std::string> keyMap;
    // Stamps in seconds of the real-time clock (engine::Time::realtimeSinceStartupAsDouble): a monotonic
    // clock, so a wall-clock change on the device never makes a span negative or huge. Unset until stamped.
    std::optional<double> curTotalTime;
    // Set at song start and moved on by each GetDiffPlayDateTime call.
    std::optional<double> curPlayTime;
    // Seconds handed in through AddPlayTimePass since the last AddSongStart.
    float playTimePassed = 0;

    bool SetProperty(const std::string& key, const std::string& value);
    // Keeps integers out of the float overload, whose shortest form would report 100000 as
    // "1e+05".
    bool SetProperty(const std::string& key, int value) { return SetProperty(key, std::to_string(value)); }
    bool SetProperty(const std::string& key, float value);

    // A key that was never stored reads as 0, so a first count becomes 1.
    int GetCachedInt(const std::string& key) const;
    float GetCachedFloat(const std::string& key) const;
    void CacheInt(const std::string& key, int value);
    void CacheFloat(const std::string& key, float value);
    void CacheString(const std::string& key, const std::string& value);

    // Each of these raises its stored counter by one, saves the preferences and reports the new
    // count.
    void AddInterstitialClickCount() { AddCount(FULLADS_CLICK); }
    void AddInterstitialShowCount() { AddCount(FULLADS_SHOW); }
    void AddInterstitialFinishCount() { AddCount(FULLADS_FINISH); }
    void AddRewardVideoClickCount() { AddCount(VIDEOADS_CLICK); }
    void AddRewardVideoShowCount() { AddCount(VIDEOADS_SHOW); }
    void AddRewardVideoFinishCount() { AddCount(VIDEOADS_FINISH); }
    void AddBannerAdsClickCount() { AddCount(BANNERADS_CLICK); }
    void AddBannerAdsShowCount() { AddCount(BANNERADS_SHOW); }
    void AddIAPLtvCount() { AddCount(IAPLTV); }
    void AddSessionCount() { AddCount(SESSION); }
    void AddSongBuy() { AddCount(SONG_BUY); }
    void AddSongEnd();
    void AddSongStart();
    void AddSownCount() { AddCount(SOWN); }

    // The setters here send the given value as it is: nothing is added up or kept for the next
    // launch.
    void SetLevel(int level) { SetProperty(LVL, level); }
    void AddScreen(const std::string& screen) { SetProperty(SCREEN, screen); }
    void AddSessionDuration(int seconds) { SetProperty(SESSION_DURATION, seconds); }
    void SetUID(const std::string& uid) { SetProperty(UID, uid); }
    void SetABTestting(const std::string&) {}

    void AddTotalPlayTime(float seconds);
    void AddTimeSP(float seconds);
    // Banks the foreground time so far. It moves the same stamp that pause and quit use, so they
    // later add just the remainder.
    void UpdateTotalPlayTime() { AddTotalPlayTime(static_cast<float>(GetDiffTotalDateTime())); }
    void UpdateTotalTimeSP() { AddTimeSP(playTimePassed); }
    void AddPlayTimePass(float seconds) { playTimePassed += seconds; }
    // Not a plain getter: reading restarts the span, so a caller that drops the result loses that
    // time from the total.
    double GetDiffTotalDateTime() { return Diff(curTotalTime); }
    double GetDiffPlayDateTime() { return Diff(curPlayTime); }

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    static void DeclareFields(engine::FieldList<UserPropertiesTracker>&) {}

private:
    void AddCount(const char* key);
    static double Now();
    static double Diff(std::optional<double>& stamp);
    // Set in Awake when another instance already exists.
    bool duplicate_ = false;
    // Last state given to OnApplicationPause; tells quit whether the current span was already
    // added.
    bool paused_ = false;
};
