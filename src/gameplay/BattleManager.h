#pragma once
// The game controller: one play of one song level, from the moment its song has arrived until the end
// screen. A fresh controller comes with every load of the level scene; what has to outlive a reload (the
// revive snapshot, the last game's results, the build flags) is class-wide.
#include "gameplay/Scoring.h"
#include "level/FollowOnTime.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"
#include "runner/RunnerParts.h"
#include "runner/V3.h"
#include "song/PlaybackManager.h"
#include "track/LevelContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine
class Player;
class Spawner;

enum class GameState : int32_t { Prepare = 0, CountDown = 1, Started = 2, Win = 3, Lose = 4, Pause = 5 };

enum class PlayMode : int32_t { Music = 0, Beep = 1 };

// The controller answers the level's parts through the small interfaces they ask (the game clock, the
// events they report, the camera cues, the song's arrival); it gathers the level's context once, when
// the level is prepared, and hands it to each part.
class BattleManager : public engine::Component,
                      public GameClock,
                      public LevelEvents,
                      public CameraCues,
                      public SongReceiver,
                      // the score, streak, stamina and results, and the rules that change them
                      public Scoring {
public:
    // ---- class-wide: one set for the whole run ----
    static inline engine::Ref<BattleManager> instance;
    // The build's switches. The defaults are the shipped build's settings, the one set: start-up
    // (SetOnFlags) and a reset go back to them, and a test changes only the switch it is about.
    struct BuildFlags {
        bool newControl = true;
        float moveDistancePerInches = 3.0f;
        bool displayTimer = true;
        bool cheatPass = false;
        bool testVive = false;
        bool useAds = true;
        bool startFromMain = true;
        void Reset() { *this = BuildFlags{}; }
    };
    static BuildFlags flags;
    // What a revive resumes from: the counters at the last checkpoint passed and the time of the last
    // death. Whether the next preparation is a revive is the level session's (LevelSession::revive).
    struct ReviveSnapshot {
        int curStaminaAtRevive = 0;
        int curScoreAtRevive = 0;
        int curRewardEatenRevive = 0;
        int curReviveIndex = -1;
        float deadTimer = 0;
        void Reset() { *this = ReviveSnapshot{}; }
    };
    static ReviveSnapshot revive;
    // The last finished game's results, for the end screen.
    struct LastResults {
        float percentComplete = 0;
        int currencyReward = 0;
        // The longest run of rewards taken in a row this game (a revive goes on counting).
        int bestStreak = 0;
        void Reset() { *this = LastResults{}; }
    };
    static LastResults results;
    // What this run has seen, for the drivers that wait on it.
    struct RunCounts {
        // Finished games switched to the end screen.
        int resultShownCount = 0;
        // Pauses, and games left for the song list from one.
        int pauseCount = 0;
        int leftToSongsCount = 0;
        void Reset() { *this = RunCounts{}; }
    };
    static RunCounts counts;
    // The level's settings read from its catalogue entry that outlive a reload (a level without an
    // entry keeps the previous ones).
    struct LevelSettings {
        float timerDelayStart = 1.0f;
        void Reset() { *this = LevelSettings{}; }
    };
    static LevelSettings settings;
    // Seconds the end screen offers the revive; the revive countdown's start.
    static constexpr float reviveConfirmTimer = 5.0f;
    static constexpr float countDownTime = 3.0f;

    // ---- one game ----
    GameState myGameState = GameState::Prepare;
    float timer = 0;
    float totalDuration = 0;
    int curPercentDuration = 0;
    PlayMode myPlayMode = PlayMode::Beep;
    bool alreadyPlayAudio = false;
    int playAudioIndex = -1;
    engine::Ref<engine::AudioSource> myAudioSource;
    float curTimeScale = 1;
    float baseSpeed = 5;
    // The runner's speed over the song, [[time, speed], ...], for a level that follows its song's tempo
    // (see SpeedCurve); null for one that runs at baseSpeed throughout.
    engine::Json speedCurve;
    float reviveTime = 10;
    std::vector<float> lstReviveTime;
    std::vector<FollowOnTime> lstFollowOnTime;
    int nextFollowOnTimeIndex = 0;
    // Set by the first OnGameEnd of this load; a game ends once.
    bool gameEnded = false;
    // The resume countdown after a pause is running (the state is CountDown meanwhile).
    bool resuming = false;

    // The level's collaborators, as handed to each part (see GatherLevel), and the runner and camera as
    // the controller drives them.
    std::shared_ptr<LevelContext> level;
    RunnerParts runnerParts;
    // The gathered spawner and runner (none before the level is gathered, or once they have gone); the
    // Need forms also say that the level lacks one.
    Spawner* Course() const;
    Player* Runner() const;
    Spawner* NeedCourse() const;
    Player* NeedRunner() const;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    // The window losing the focus (a phone sending the game to the background) pauses a game in
    // progress; the focus coming back does not resume it: the player does, from the popup.
    void OnApplicationPause(bool paused) override;

    // ---- flags and level ----
    static void SetOnFlags();
    // The level's settings and camera cues from the session's catalogue entry (a level without one keeps
    // the previous settings and has no cues).
    void SetOnCfg(const LevelSession& session);

    // ---- opening ----
    void SetAudioClip(std::shared_ptr<engine::AudioClip> clip) override;
    void OnInit() override;
    // A build that does not start from the song list plays the level scene it opened as its own session.
    void NameLevel() override;
    // Gathers the level's collaborators (the session, the spawner, pool and scenery as the track finds
    // them, the runner and camera as the runner library finds them, and this controller) into one context
    // and hands it to each of them. Preparation does it; tests that drive
    // the parts on their own call it after making them.
    std::shared_ptr<LevelContext> GatherLevel();
    // The level's speed curve as its scene gives it; a faulty one is reported (what, and at which knot)
    // and gives none, so the level runs at its base speed.
    SpeedCurve ReadSpeedCurve() const;
    void OnPrepare();
    void OnSceneReady(bool countdown);
    void OnStartGame();
    engine::Routine WaitCountdown();

    // ---- state ----
    bool GameOnProgress() const override { return myGameState == GameState::Started; }
    bool GameHasStarted() const { return static_cast<int32_t>(myGameState) > static_cast<int32_t>(GameState::CountDown); }
    // `who` names the reason in the "time_scale" trace line.
    void SetTimeScale(float scale, std::string_view who = "BattleManager.SetTimeScale");
    void SetGameState(GameState state);

    // ---- pause ----
    // Escape, P, the game display's pause button and the focus going pause a game in progress: the
    // state is Pause, the time scale 0 (the clock, the runner and every timed routine stand), the song
    // holds its place and the "Paused" popup shows. `by` says what paused it, for the trace.
    void PauseGame(const std::string& by);
    // From the popup: counts "3", "2", "1" in real time with the world still standing, then plays on,
    // the song starting again exactly where the clock stands.
    void ResumeGame();
    engine::Routine WaitResumeCountdown();
    // From the popup: Restart reloads the level, Songs goes back to the song list. Neither is a win or a
    // loss and neither sends a result.
    void LeavePause(bool toSongs);
    bool IsPaused() const override { return myGameState == GameState::Pause || resuming; }

    // ---- the game clock, as the level's parts ask it ----
    float Timer() const override { return timer; }
    float TimeScale() const override { return curTimeScale; }
    float BaseSpeed() const override { return baseSpeed; }
    float TimerDelayStart() const override { return settings.timerDelayStart; }
    std::vector<float> Checkpoints() const override { return lstReviveTime; }

    // ---- per frame ----
    void StartPlayAudio();
    void PlayBeep();

    // ---- zone relays (called by the runner) ----
    void OnEnterObstacleZone() override;
    void OnExitObstacleZone() override;
    void OnEnterNewConnect() override;
    void OnExitNeWConnect() override;
    void CheckLast();
    void OnPassLast();
    void StartGetIntoCenter() override;
    void SetCamFollow() override;
    float MoveDistancePerInches() const override { return flags.moveDistancePerInches; }
    bool CheatPass() const override { return flags.cheatPass; }
    engine::AudioSource* Song() const override { return myAudioSource.get(); }

    // ---- camera cues ----
    const FollowOnTime* GetFollowTarget() override;
    int GetPreviousFollowIndex(float checkPointTimer, int& offsetIndex, int& rotationIndex) const override;
    const FollowOnTime* FollowCue(int index) const override;

    // ---- revive ----
    bool NeedRevive();
    bool GetCheckPointTimer(float deadTime, float& checkPointTimer, bool setIndex);
    void PrepareOnRevive(float checkPointTimer);
    void SetPlaySoundInterval(float seconds);
    // Hands the session being played down again, to reopen as a revive or not.
    static void SetRevive(bool on);

    // ---- end of the game ----
    void OnPlayerDead() override;
    void OnGameEnd() override;
    static void SetDeadTimer(float t) { revive.deadTimer = t; }
    void SendAnalytics(bool win);
    void GetSuggestedUnlockScene();
    engine::Routine WaitDisplayResult();
    void OnCompleteAds();
    engine::Routine WaitStopPlayer();
    engine::Routine WaitRestart();
    engine::Routine WaitPlayAgain();

    // ---- restart, return, developer controls ----
    static void PlayAgain();
    static void GoMain();
    void CheatGame(bool win);
    void WinGame();

    // ---- scoring, combo and stamina (the rules are Scoring's; these show what they answer) ----
    void SetScore(int value);
    void AddScore(int value) { SetScore(score + value); }
    bool AddStamina(int change) override;
    int Stamina() const override { return curStamina; }
    int Streak() const override { return curComboStar; }
    void OnEatAReward(int staminaGain = 1) override;
    void OnMissReward() override;
    void CheckResult(const std::string& sceneName, int finalScore, int finalStars);

    // ---- conversions ----
    static V3 FromVector3(const engine::Vector3& v) { return V3(v.x, v.y, v.z); }
    static engine::Vector3 FromV3(const V3& v) { return engine::Vector3(v.x, v.y, v.z); }

    // The session being played: the level context's once gathered, before that the one handed down.
    std::shared_ptr<const LevelSession> Session() const;

    // Back to the values a fresh run starts with (tests and the headless driver between runs).
    static void ResetClassValues();

    static void DeclareFields(engine::FieldList<BattleManager>& f);
};
// Out of the class: a record's member defaults are complete only once the class is.
inline BattleManager::BuildFlags BattleManager::flags;
inline BattleManager::ReviveSnapshot BattleManager::revive;
inline BattleManager::LastResults BattleManager::results;
inline BattleManager::RunCounts BattleManager::counts;
inline BattleManager::LevelSettings BattleManager::settings;
