#include "gameplay/BattleManager.h"

#include "data/ConfigManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "runner/CamBattle.h"
#include "services/AnalyticService.h"
#include "sfx/MenuMusic.h"
#include "sfx/Sfx.h"
#include "song/MusicVisualManager.h"
#include "song/PlaybackManager.h"
#include "services/GameInitialManager.h"
#include "runner/Player.h"
#include "track/EndEnvi.h"
#include "track/EnviSpawner.h"
#include "track/MissTrigger.h"
#include "track/Obstacle.h"
#include "track/Pool.h"
#include "track/Spawner.h"
#include "view/GameView.h"

#include <algorithm>
#include <cmath>
#include <sstream>

CADENCE_COMPONENT(BattleManager);

namespace {
// Gives the trace a readable state; the "?" after the switch covers a number that matches no
// enumerator.
const char* StateName(GameState s) {
    switch (s) {
        case GameState::Prepare: return "Prepare";
        case GameState::CountDown: return "CountDown";
        case GameState::Started: return "Started";
        case GameState::Win: return "Win";
        case GameState::Lose: return "Lose";
        case GameState::Pause: return "Pause";
    }
    return "?";
}

// The level's collaborators are scene objects of their own; a level file that lacks one is reported
// once per call site instead of stopping the game.
template <class T>
T* Need(const engine::Ref<T>& ref, const char* what) {
    // The pointer is still null after the report, so callers have to test the result before using
    // it.
    T* p = ref.get();
    if (!p) engine::Debug::LogError(std::string("BattleManager: the level has no ") + what);
    return p;
}

// The course laid from the level's chart is empty: the loader says so as a content fault; false when no
// loader is there to say it.
bool ReportEmptyCourse(PlaybackManager* pm) {
    if (!pm) return false;
    pm->OnContentFault("the chart at " + pm->strUrl + " lays no obstacle and no reward");
    return true;
}

// A game event to every analytics module but AppsFlyer, typed as its parameters are.
void LogGameEvent(const std::string& name, const nlohmann::ordered_json& params) {
    AnalyticParams p;
    for (auto it = params.begin(); it != params.end(); ++it) {
        // An integer has to fit 32 bits here, as the cast narrows it. Whatever is neither string,
        // boolean nor integer is read as a double, so a null, array or object parameter would make
        // the JSON library throw.
        if (it->is_string()) p.emplace_back(it.key(), it->get<std::string>());
        else if (it->is_boolean()) p.emplace_back(it.key(), it->get<bool>());
        else if (it->is_number_integer()) p.emplace_back(it.key(), static_cast<int32_t>(it->get<long long>()));
        else p.emplace_back(it.key(), it->get<double>());
    }
    if (AnalyticService* a = AnalyticService::instance()) a->LogEvent(name, p, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    // Traced even when no analytics service exists, so the event can be followed in tools too.
    engine::Trace::Write("analytics_game_event", {{"name", name}, {"params", params}});
}
}  // namespace

// A cue from the catalogue sets both the offset and the rotation. GetPreviousFollowIndex still
// looks for the two separately, because a cue may carry just one of them.
FollowOnTime::FollowOnTime(const FollowOnTimeCfg& cfg)
    : offsetToPlayer(ConfigManager::StringToVector3(cfg.offsetStr)),
      targetRotation(ConfigManager::StringToVector3(cfg.angleStr)),
      timer(cfg.timer),
      lerpDuration(cfg.duration),
      setOffset(true),
      setRotation(true) {}

void BattleManager::DeclareFields(engine::FieldList<BattleManager>& f) {
    f("myPlayMode", &BattleManager::myPlayMode)("baseSpeed", &BattleManager::baseSpeed)("speedCurve", &BattleManager::speedCurve)(
        "reviveTime", &BattleManager::reviveTime)("lstReviveTime", &BattleManager::lstReviveTime)(
        "curStamina", &BattleManager::curStamina)("curRewardEaten", &BattleManager::curRewardEaten);
    f.Method("OnCompleteAds", &BattleManager::OnCompleteAds)
        .Method("CheatGame", &BattleManager::CheatGame)
        .Method("WinGame", &BattleManager::WinGame)
        .Method("PauseGame", &BattleManager::PauseGame)
        .Method("ResumeGame", &BattleManager::ResumeGame)
        .Method("OnPlayerDead", &BattleManager::OnPlayerDead);
}

Spawner* BattleManager::Course() const { return level ? level->spawner.get() : nullptr; }

Player* BattleManager::Runner() const { return runnerParts.runner.get(); }

Spawner* BattleManager::NeedCourse() const { return Need(level ? level->spawner : engine::Ref<Spawner>(), "Spawner"); }

Player* BattleManager::NeedRunner() const { return Need(runnerParts.runner, "Player"); }

std::shared_ptr<const LevelSession> BattleManager::Session() const {
    return level && level->session ? level->session : LevelSession::Current();
}

// ---- creation, flags, level ---------------------------------------------------------------------------

void BattleManager::Awake() {
    engine::Time::SetTargetFrameRate(60);
    // The manager that wakes last takes over both pointers, so a reloaded level's manager replaces
    // the one before it.
    instance = this;
    PlaybackManager::receiver = this;
    if (!myAudioSource) myAudioSource = GetComponent<engine::AudioSource>();
}

void BattleManager::OnDestroy() {
    // An obstacle's time scale must not outlive the level it belongs to (a reload during a slow zone
    // would otherwise run the next opening slowed down).
    if (curTimeScale != 1.0f) engine::Time::SetTimeScale(1.0f, "BattleManager.destroy");
}

void BattleManager::OnApplicationPause(bool paused) {
    // Getting the focus back does not resume the game; it stays paused until ResumeGame is called.
    if (paused) PauseGame("focus");
}

void BattleManager::SetOnFlags() { flags.Reset(); }

void BattleManager::NameLevel() {
    if (flags.startFromMain) return;
    // Nobody chose this level: it is the scene's own, and the level starts its session itself.
    const std::string scene = engine::SceneManager::GetActiveSceneName();
    LevelSession::HandDown(
        LevelSession::Of(scene, ConfigManager::catalogue.dicSceneCfg.Find(scene), LevelSession::Origin::OwnScene));
}

void BattleManager::SetOnCfg(const LevelSession& session) {
    if (!session.entry) return;
    settings.timerDelayStart = session.entry->timerDelayStart;
    for (const auto& c : session.entry->lstFollowOnTime) lstFollowOnTime.emplace_back(c);
}

// ---- opening ----------------------------------------------------------------------------------------------

void BattleManager::SetAudioClip(std::shared_ptr<engine::AudioClip> clip) {
    if (!myAudioSource) myAudioSource = GetComponent<engine::AudioSource>();
    if (!myAudioSource) myAudioSource = gameObject()->AddComponent<engine::AudioSource>();
    myAudioSource->clip = clip;
    // Without a clip the duration is 0, which Update takes as "no percentage" and shows as 0
    // instead of dividing by it.
    totalDuration = clip ? static_cast<float>(clip->length()) : 0.0f;
}

void BattleManager::OnInit() {
    GameView::Current().SetLoading(false);
    // The cursor names the last beat taken. Update increments it before use, so -1 makes beat 0
    // the first one.
    playAudioIndex = -1;
    curComboGuiIndex = -1;
    if (!myAudioSource) myAudioSource = GetComponent<engine::AudioSource>();
    OnPrepare();
}

void BattleManager::OnPrepare() {
    sfx::MenuMusic::Stop();
    SetScore(0);
    stars = 0;
    newScoreRecord = newStarRecord = false;
    gameEnded = false;
    SetGameState(GameState::Prepare);

    lstFollowOnTime.clear();
    nextFollowOnTimeIndex = 0;
    GatherLevel();
    SetOnCfg(*Session());
    timer = -settings.timerDelayStart;

    if (auto* s = Need(level->spawner, "Spawner")) {
        s->OnPrepare();
        // Notes that lay no obstacle and no reward make no game (it would be won at once, with full marks).
        if (s->myListSpawnInfo.empty() && ReportEmptyCourse(level->SongLoader())) return;
    }
    if (auto* p = Need(runnerParts.runner, "Player")) p->OnPrepare();
    if (auto* c = Need(runnerParts.camera, "CamBattle")) c->OnPrepare();

    bool reviving = Session()->revive;
    if (flags.testVive) {
        reviving = true;
        revive.deadTimer = reviveTime;
    }
    bool countdown = false;
    if (reviving) {
        // The flag is spent by the preparation that uses it: the game after this one (a win, a retry)
        // starts from the beginning unless the end screen asks for a revive again.
        if (LevelSession::Current()->revive) SetRevive(false);
        if (!flags.testVive) {
            curRewardEaten = revive.curRewardEatenRevive;
            curStamina = revive.curStaminaAtRevive;
            SetScore(revive.curScoreAtRevive);
        }
        float checkPoint = 0;
        if (GetCheckPointTimer(revive.deadTimer, checkPoint, flags.testVive)) PrepareOnRevive(checkPoint);
        countdown = true;
        engine::Trace::Write("revive", {{"deadTimer", revive.deadTimer}, {"checkPoint", timer}, {"score", score},
                                        {"stamina", curStamina}, {"rewardsEaten", curRewardEaten}});
    } else {
        revive.curRewardEatenRevive = 0;
        revive.curStaminaAtRevive = 0;
        revive.curScoreAtRevive = 0;
        revive.curReviveIndex = -1;
        results.bestStreak = 0;
        // Beginner forgives: the runner sets out with a full stamina bar, whatever the level gives.
        if (Session()->tab == NoteTab::SupperEasy) curStamina = std::max(curStamina, maxStamina);
    }

    if (auto* e = Need(level->scenery, "EnviSpawner")) e->OnPrepare();
    GameView::Current().UpdateStamina(curStamina);
    Player* runner = runnerParts.runner.get();
    if (MissTrigger* m = level->CourseMissTrigger()) {
        m->SetLevel(level);
        m->OnInit(runner ? runner->transform() : nullptr);
    } else {
        engine::Debug::LogError("BattleManager: the level has no miss trigger");
    }
    if (runner) runner->InstallHandObj();
    nlohmann::ordered_json prepared = {{"level", Session()->levelName}, {"timer", timer}, {"revive", countdown},
                                       {"cues", lstFollowOnTime.size()}, {"checkpoints", lstReviveTime.size()}};
    // Easy's lines stay as they were before there were difficulties.
    if (Session()->tab != NoteTab::Easy) prepared["tab"] = DifficultyName(Session()->tab);
    engine::Trace::Write("prepare", prepared);
    OnSceneReady(countdown);
}

std::shared_ptr<LevelContext> BattleManager::GatherLevel() {
    auto ctx = std::make_shared<LevelContext>();
    ctx->session = LevelSession::Current();
    ctx->clock = this;
    ctx->events = this;
    ctx->cues = this;
    ctx->FindCourse();
    ctx->speeds = ReadSpeedCurve();
    runnerParts = RunnerParts::Find();
    ctx->runner = runnerParts.runner.get();
    ctx->camera = runnerParts.camera.get();
    level = ctx;
    if (Spawner* s = ctx->spawner.get()) s->SetLevel(ctx);
    if (Player* p = runnerParts.runner.get()) p->SetLevel(ctx);
    if (CamBattle* c = runnerParts.camera.get()) c->SetLevel(ctx);
    if (EnviSpawner* e = ctx->scenery.get()) e->SetLevel(ctx);
    if (MissTrigger* m = ctx->CourseMissTrigger()) m->SetLevel(ctx);
    return ctx;
}

SpeedCurve BattleManager::ReadSpeedCurve() const {
    if (speedCurve.is_null()) return {};
    std::string problem;
    SpeedCurve curve = SpeedCurve::Read(speedCurve, problem);
    if (!problem.empty()) {
        std::ostringstream base;
        base << baseSpeed;
        engine::Debug::LogError("level \"" + Session()->levelName + "\": its scene's BattleManager speedCurve" + problem +
                                (problem[0] == '[' ? "" : ": ") + "; the level runs at its base speed " + base.str());
    }
    return curve;
}

void BattleManager::OnSceneReady(bool countdown) {
    GameView::Current().SetLoadingObj(false);
    // During this countdown the state stays Prepare, which keeps Update from advancing the clock.
    // It also means PauseGame refuses to pause here.
    if (countdown) {
        StartRoutine("WaitCountdown", WaitCountdown());
    } else {
        curTimeScale = 1;
        engine::Time::SetTimeScale(1, "BattleManager.scene_ready");
        SetGameState(GameState::Started);
    }
}

void BattleManager::OnStartGame() {
    SetTimeScale(1, "BattleManager.start");
    SetGameState(GameState::Started);
}

engine::Routine BattleManager::WaitCountdown() {
    GameView::Current().SetActiveStartLabel(true);
    float count = countDownTime;
    while (count > 0) {
        std::string label = std::to_string(static_cast<int>(count));
        GameView::Current().SetStartLabel(label);
        engine::Trace::Write("countdown", {{"label", label}});
        sfx::Countdown(label);
        count -= 1;
        co_await engine::WaitForSeconds(1);
    }
    GameView::Current().SetStartLabel("Start!");
    engine::Trace::Write("countdown", {{"label", "Start!"}});
    sfx::Countdown("Start!");
    OnStartGame();
    co_await engine::WaitForSeconds(1);
    GameView::Current().SetActiveStartLabel(false);
}

// Remembers the scale as well as applying it. Pausing calls the engine directly instead, so the
// remembered value survives and the resume can go back to it.
void BattleManager::SetTimeScale(float scale, std::string_view who) {
    curTimeScale = scale;
    engine::Time::SetTimeScale(scale, who);
}

void BattleManager::SetGameState(GameState state) {
    // Repeating the current state is ignored and leaves no trace. Prepare is let through because a
    // new manager may already be in that state, and its preparation should still be recorded.
    if (state == myGameState && state != GameState::Prepare) return;
    myGameState = state;
    engine::Trace::Write("game_state", {{"state", StateName(state)}, {"timer", timer}});
}

// ---- pause ---------------------------------------------------------------------------------------------------

void BattleManager::PauseGame(const std::string& by) {
    // Only a game in progress (or one counting down to go on after a pause) can be paused.
    if (gameEnded || !(myGameState == GameState::Started || resuming)) return;
    if (resuming) {
        StopRoutine("WaitResumeCountdown");
        resuming = false;
        GameView::Current().SetActiveStartLabel(false);
    }
    engine::Time::SetTimeScale(0, "BattleManager.pause");
    sfx::CancelCues();
    if (myAudioSource && myAudioSource->isPlaying()) myAudioSource->Pause();
    SetGameState(GameState::Pause);
    ++counts.pauseCount;
    engine::Trace::Write("pause", {{"by", by}, {"timer", timer},
                                   {"position", myAudioSource ? myAudioSource->time() : 0.0f}});
    GameView::Current().ShowPausePopup(true);
}

void BattleManager::ResumeGame() {
    if (myGameState != GameState::Pause) return;
    GameView::Current().ShowPausePopup(false);
    // Marks the countdown that follows a pause, which is what allows PauseGame to accept a game
    // whose state is no longer Started.
    resuming = true;
    SetGameState(GameState::CountDown);
    StartRoutine("WaitResumeCountdown", WaitResumeCountdown());
}

engine::Routine BattleManager::WaitResumeCountdown() {
    // Real time: the world stands (time scale 0) until the count is over.
    GameView::Current().SetActiveStartLabel(true);
    for (int count = static_cast<int>(countDownTime); count > 0; --count) {
        std::string label = std::to_string(count);
        GameView::Current().SetStartLabel(label);
        engine::Trace::Write("countdown", {{"label", label}});
        sfx::Countdown(label);
        co_await engine::WaitForSecondsRealtime(1);
    }
    GameView::Current().SetStartLabel("Start!");
    engine::Trace::Write("countdown", {{"label", "Start!"}});
    sfx::Countdown("Start!");
    resuming = false;
    engine::Time::SetTimeScale(curTimeScale, "BattleManager.resume");
    SetGameState(GameState::Started);
    if (alreadyPlayAudio && myPlayMode == PlayMode::Music && myAudioSource) {
        // The song goes on from the clock, whatever it did while held; on a sound device from where the
        // listener stopped hearing it (its source kept that), so no stretch is heard twice.
        if (!myAudioSource->resumesWhereHeard()) myAudioSource->SetTime(std::max(timer, 0.0f));
        myAudioSource->Play();
    }
    engine::Trace::Write("resume", {{"timer", timer}, {"position", myAudioSource ? myAudioSource->time() : 0.0f}});
    co_await engine::WaitForSecondsRealtime(1);
    GameView::Current().SetActiveStartLabel(false);
}

void BattleManager::LeavePause(bool toSongs) {
    if (!IsPaused()) return;
    // The player may leave while the resume countdown runs. It has to stop first, or it could set
    // the game to Started and play the song again after the level was given up.
    StopRoutine("WaitResumeCountdown");
    resuming = false;
    GameView::Current().ShowPausePopup(false);
    GameView::Current().SetActiveStartLabel(false);
    if (myAudioSource) myAudioSource->Stop();
    engine::Trace::Write("pause_left", {{"to", toSongs ? "songs" : "restart"}, {"timer", timer}});
    // The game is dropped, not ended: no result, no record, no analytics event.
    gameEnded = true;
    // The world was held at scale 0, and the next scene needs it running. The remembered scale is
    // reset too, so a slow zone does not carry over.
    curTimeScale = 1;
    engine::Time::SetTimeScale(1, "BattleManager.leave_pause");
    if (toSongs) {
        ++counts.leftToSongsCount;
        GoMain();
    } else {
        // Restarting from the popup means from the beginning, so a revive request is dropped. The
        // other branch gets the same from GoMain.
        SetRevive(false);
        PlayAgain();
    }
}

// ---- per frame ----------------------------------------------------------------------------------------------

void BattleManager::Update() {
    using engine::Input;
    using engine::KeyCode;
    const bool pauseKey = Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::P);
    // A game left from the pause popup is over: it no longer holds the world still (the song list or the
    // restarted level would otherwise open stopped) nor answers the pause key.
    if (IsPaused() && !gameEnded) {
        // Another popup going (it puts the time scale back to 1) must not start the world again.
        engine::Time::SetTimeScale(0, "BattleManager.hold_pause");
        if (pauseKey && myGameState == GameState::Pause) ResumeGame();
        else if (pauseKey) PauseGame("key");
        return;
    }
    if (pauseKey && myGameState == GameState::Started && !gameEnded) {
        PauseGame("key");
        return;
    }
    // The developer keys belong to builds with the developer tools on, as the console does.
    const bool dev = GameInitialManager::developerToolsOn;
    if (dev && !gameEnded) {
        if (Input::GetKey(KeyCode::End) && myGameState == GameState::Started) {
            SetGameState(GameState::Win);
            OnGameEnd();
        } else if (Input::GetKey(KeyCode::Home) && myGameState == GameState::Started) {
            SetGameState(GameState::Lose);
            OnGameEnd();
        }
    }
    if (dev && Input::GetKeyDown(KeyCode::K) && Course()) Course()->RotateBOB();

    if (myGameState != GameState::Started) return;
    timer += engine::Time::deltaTime;
    if (Spawner* sp = Course()) sfx::CueActions(timer, sp->myListSpawnInfo);

    if (flags.displayTimer) {
        int p = 0;
        if (totalDuration > 0) {
            float raw = timer * 100.0f / totalDuration;
            p = raw <= 0 ? 0 : (raw >= 100 ? 100 : static_cast<int>(raw));
        }
        if (p != curPercentDuration) {
            curPercentDuration = p;
            GameView::Current().UpdateTimer(p);
        }
    }

    if (Spawner* sp = Course()) {
        if (myPlayMode == PlayMode::Music) {
            float secondsLeft = 0;
            bool full = true;
            if (sp->ShouldPlaySprite(timer, playAudioIndex, secondsLeft, full)) {
                ++playAudioIndex;
                float duration = 0;
                if (playAudioIndex >= 0 && playAudioIndex < static_cast<int>(sp->lstBeatInfo.size()))
                    duration = sp->lstBeatInfo[static_cast<size_t>(playAudioIndex)].safeBeatDuration;
                if (MusicVisualManager* v = level->Visualiser()) v->InitMusicVisual(duration, secondsLeft, full);
            }
        } else if (sp->ShouldPlayAudio(timer, playAudioIndex)) {
            ++playAudioIndex;
            PlayBeep();
        }
    }

    if (timer < 0) return;
    if (!alreadyPlayAudio) StartPlayAudio();

    if (!lstReviveTime.empty() && revive.curReviveIndex < static_cast<int>(lstReviveTime.size()) - 1 &&
        timer >= lstReviveTime[static_cast<size_t>(revive.curReviveIndex + 1)]) {
        ++revive.curReviveIndex;
        revive.curStaminaAtRevive = curStamina;
        revive.curRewardEatenRevive = curRewardEaten;
        revive.curScoreAtRevive = score;
        engine::Trace::Write("checkpoint", {{"index", revive.curReviveIndex}, {"timer", timer}, {"score", score},
                                            {"stamina", curStamina}, {"rewardsEaten", curRewardEaten}});
    }
}

void BattleManager::StartPlayAudio() {
    // Set in both play modes, since it means that time 0 was passed. Without it Update would
    // restart the song each frame.
    alreadyPlayAudio = true;
    if (myPlayMode == PlayMode::Music && myAudioSource) {
        myAudioSource->Play();
        engine::Trace::Write("song_start", {{"timer", timer}, {"position", myAudioSource->time()}});
    }
}

void BattleManager::PlayBeep() {
    if (myAudioSource) myAudioSource->Play();
}

// ---- zone relays --------------------------------------------------------------------------------------------

void BattleManager::OnEnterObstacleZone() {
    Spawner* sp = NeedCourse();
    Player* pl = NeedRunner();
    if (!sp || !pl) return;
    if (sp->OnEnterObstacleZone()) pl->OnEnterLastobstacle();
    auto record = sp->GetCurSpawnInfo();
    float scale = 1;
    if (record && record->myObstacle) scale = record->myObstacle->myTimeScale;
    SetTimeScale(scale, "BattleManager.zone_enter");
    if (!record || record->nonDurationType) pl->OnExitObstacleZone(true);
    else pl->OnEnterObstacleZone(record);
}

void BattleManager::OnExitObstacleZone() {
    SetTimeScale(1, "BattleManager.zone_exit");
    Player* pl = Runner();
    if (pl && pl->enterLastObstacle) {
        pl->OnPassLastObstacle();
        CheckLast();
    }
}

void BattleManager::OnEnterNewConnect() {
    Spawner* sp = NeedCourse();
    Player* pl = NeedRunner();
    if (!sp || !pl) return;
    if (sp->OnEnterNewConnect()) pl->OnEnterLastNewConnect();
    pl->OnEnterNewConnect();
}

void BattleManager::OnExitNeWConnect() {
    Player* pl = Runner();
    if (pl && pl->enterLastNewConnect) {
        pl->OnPassLastConnect();
        CheckLast();
    }
}

void BattleManager::CheckLast() {
    if (Player* pl = Runner(); pl && pl->PassLast()) OnPassLast();
}

void BattleManager::OnPassLast() {
    if (EndEnvi* end = level ? level->EndScenery() : nullptr) end->SetStop(true);
}

void BattleManager::StartGetIntoCenter() {
    if (Spawner* sp = Course()) sp->OnStartGetIntoCenter();
    if (Player* pl = Runner()) pl->StartGetIntoCenter();
}

void BattleManager::SetCamFollow() {
    if (CamBattle* c = runnerParts.camera.get()) c->FollowPlayer();
}

// ---- camera cues --------------------------------------------------------------------------------------------

const FollowOnTime* BattleManager::GetFollowTarget() {
    // Hands out cues in list order, one per call and each once until the index is moved back. A
    // cue that is not due holds back those after it, so the list should be sorted by time. The
    // pointer leads into lstFollowOnTime and must not be kept once that list is cleared or
    // extended.
    if (nextFollowOnTimeIndex < 0 || nextFollowOnTimeIndex >= static_cast<int>(lstFollowOnTime.size())) return nullptr;
    const FollowOnTime& cue = lstFollowOnTime[static_cast<size_t>(nextFollowOnTimeIndex)];
    if (timer < cue.timer) return nullptr;
    engine::Trace::Write("camera_cue", {{"index", nextFollowOnTimeIndex}, {"timer", timer}, {"cueTimer", cue.timer}});
    ++nextFollowOnTimeIndex;
    return &cue;
}

// Finds the cues in force at a checkpoint. With cues at 5, 12 and 30 and a checkpoint at 20 it
// returns 1; if cue 1 sets just the rotation, rotationIndex becomes 1 and offsetIndex 0. The
// caller passes both in as negative, since an index already set is kept. The result is -1 when all
// cues come later, but 0 for an empty list.
int BattleManager::GetPreviousFollowIndex(float checkPointTimer, int& offsetIndex, int& rotationIndex) const {
    if (lstFollowOnTime.empty()) return 0;
    int k = 0;
    const int n = static_cast<int>(lstFollowOnTime.size());
    while (k < n && lstFollowOnTime[static_cast<size_t>(k)].timer <= checkPointTimer) ++k;
    int last = k - 1;
    for (int i = last; i >= 0; --i) {
        const auto& c = lstFollowOnTime[static_cast<size_t>(i)];
        if (c.setOffset && offsetIndex < 0) offsetIndex = i;
        if (c.setRotation && rotationIndex < 0) rotationIndex = i;
    }
    return last;
}

const FollowOnTime* BattleManager::FollowCue(int index) const {
    if (index < 0 || index >= static_cast<int>(lstFollowOnTime.size())) return nullptr;
    return &lstFollowOnTime[static_cast<size_t>(index)];
}

// ---- revive -------------------------------------------------------------------------------------------------

bool BattleManager::GetCheckPointTimer(float deadTime, float& checkPointTimer, bool setIndex) {
    // Picks the last checkpoint not later than the death: with 20, 45 and 80, a death at 50 gives
    // 45, and one at exactly 45 does too. A death at 10 gives false and leaves the output
    // untouched. The times have to be in ascending order.
    if (lstReviveTime.empty() || deadTime < lstReviveTime[0]) return false;
    size_t i = 0;
    while (i + 1 < lstReviveTime.size() && lstReviveTime[i + 1] <= deadTime) ++i;
    if (setIndex) revive.curReviveIndex = static_cast<int>(i);
    checkPointTimer = lstReviveTime[i];
    return true;
}

bool BattleManager::NeedRevive() {
    // Asks without setting the index, so the end screen can check for a possible revive without
    // changing the saved checkpoint.
    float cp = 0;
    return myGameState == GameState::Lose && GetCheckPointTimer(revive.deadTimer, cp, false);
}

void BattleManager::PrepareOnRevive(float checkPointTimer) {
    const int rememberedAudioIndex = playAudioIndex;
    Spawner* sp = NeedCourse();
    int obstacleIndex = sp ? sp->curSpawnIndex : -1;
    float t = timer;
    int cueIndex = nextFollowOnTimeIndex;
    if (sp) {
        sp->PrepareRevive(checkPointTimer, playAudioIndex, obstacleIndex, t, cueIndex);
        sp->SetCurSpawnIdex(obstacleIndex);
    } else {
        t = checkPointTimer;
    }
    // The beat cursor starts again from the first beat: the visualiser catches up with late cues.
    playAudioIndex = rememberedAudioIndex;
    timer = t;
    nextFollowOnTimeIndex = cueIndex;
    SetPlaySoundInterval(checkPointTimer);
    // A checkpoint past the last obstacle and connector leaves nothing to pass: the scenery stops now.
    CheckLast();
}

void BattleManager::SetPlaySoundInterval(float seconds) {
    if (myAudioSource) myAudioSource->SetTime(seconds);
}

void BattleManager::SetRevive(bool on) { LevelSession::HandDownAgain(on); }

// ---- end of the game --------------------------------------------------------------------------------------

void BattleManager::OnPlayerDead() {
    if (gameEnded) {
        // A fall during the run-out after the finish changes nothing: the game already ended as a win.
        engine::Trace::Write("dead_after_end", {{"timer", timer}});
        return;
    }
    // The time is stored before anything else, because NeedRevive and the next preparation derive
    // the checkpoint from it.
    SetDeadTimer(timer);
    if (myAudioSource) myAudioSource->Stop();
    SetGameState(GameState::Lose);
    OnGameEnd();
}

void BattleManager::OnGameEnd() {
    if (gameEnded) return;
    gameEnded = true;
    Player* pl = Runner();
    // A developer "lose" leaves the runner alive; it still is a lost game.
    const bool win = !(pl && pl->isDead) && myGameState != GameState::Lose;
    if (win) StartRoutine("WaitStopPlayer", WaitStopPlayer());
    sfx::CancelCues();
    sfx::Play(win ? sfx::Effect::Win : sfx::Effect::Lose);
    SendAnalytics(win);
    const int laid = Course() ? Course()->numberOfRewards : 0;
    results.percentComplete = ComputePercentComplete(curRewardEaten, laid, win);
    const std::shared_ptr<const LevelSession> session = Session();
    const std::string& level = session->levelName;
    if (flags.startFromMain) {
        GetSuggestedUnlockScene();
        results.currencyReward = ComputeCurrencyReward(results.percentComplete, session->entry ? session->entry->currencyReward : 0);
        if (results.currencyReward > 0 && ConfigManager::progress.myUserData && ConfigManager::progress.myUserData->AddCurrency(results.currencyReward))
            ConfigManager::SaveUserData();
    }
    stars = GetStars(results.percentComplete);
    if (flags.startFromMain) CheckResult(level, score, stars);
    engine::Trace::Write("game_end", {{"level", level}, {"win", win}, {"timer", timer}, {"score", score},
                                      {"stars", stars}, {"rewardsEaten", curRewardEaten}, {"rewardsLaid", laid},
                                      {"percentComplete", results.percentComplete},
                                      {"currencyReward", flags.startFromMain ? results.currencyReward : 0},
                                      {"newScoreRecord", newScoreRecord}, {"newStarRecord", newStarRecord},
                                      {"stamina", curStamina}});
    StartRoutine("WaitDisplayResult", WaitDisplayResult());
}

void BattleManager::SendAnalytics(bool win) {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    params["SceneName"] = Session()->levelName;
    params["Time"] = static_cast<int32_t>(timer);
    params["Energy"] = curStamina;
    LogGameEvent(win ? "WinEvent" : "LoseEvent", params);
    engine::Debug::Log("send analytics");
}

void BattleManager::GetSuggestedUnlockScene() {
    GameView::Current().SetUnlockedScenes(ConfigManager::GetSuggestedUnlockScene(2, true, Session()->levelId));
}

engine::Routine BattleManager::WaitDisplayResult() {
    co_await engine::WaitForSeconds(0.5f);
    GameView::Current().ShowScreen(GameView::Screen::End);
    ++counts.resultShownCount;
    engine::Trace::Write("result_shown", {{"level", Session()->levelName}, {"count", counts.resultShownCount}});
}

void BattleManager::OnCompleteAds() { StartRoutine("WaitDisplayResult", WaitDisplayResult()); }

engine::Routine BattleManager::WaitStopPlayer() {
    co_await engine::WaitForSeconds(3);
    if (Player* pl = Runner()) pl->shouldStopAtEnd = true;
}

engine::Routine BattleManager::WaitRestart() {
    co_await engine::WaitForSeconds(3);
    PlayAgain();
}

engine::Routine BattleManager::WaitPlayAgain() {
    co_await engine::WaitForSeconds(3);
    PlayAgain();
}

// ---- restart, return, developer controls ------------------------------------------------------------

void BattleManager::PlayAgain() {
    GameView::Current().ShowScreen(GameView::Screen::Game);
    // Reloads the level in place. A revive request is deliberately left as it is, since the
    // preparation after the reload is where it is used.
    engine::SceneManager::LoadScene(engine::SceneManager::GetActiveSceneName());
}

void BattleManager::GoMain() {
    // A revive belongs to the level being left; kept, it would make the next level open at a
    // checkpoint.
    SetRevive(false);
    GameView::Current().ShowScreen(GameView::Screen::Main);
    engine::SceneManager::LoadScene(0);
}

void BattleManager::CheatGame(bool win) {
    if (myGameState != GameState::Started || gameEnded) return;
    SetGameState(win ? GameState::Win : GameState::Lose);
    OnGameEnd();
}

void BattleManager::WinGame() {
    // Changes the state alone, which stops Update's clock. The result, reward and records come
    // from OnGameEnd.
    if (myGameState == GameState::Started) SetGameState(GameState::Win);
}

// ---- scoring, combo and stamina -------------------------------------------------------------------------

void BattleManager::SetScore(int value) {
    score = value;
    GameView::Current().SetScoreLabel(score);
}

bool BattleManager::AddStamina(int change) {
    const bool below = ChangeStamina(change);
    GameView::Current().UpdateStamina(curStamina);
    return below;
}

void BattleManager::OnEatAReward(int staminaGain) {
    const int mark = EatReward(staminaGain);
    results.bestStreak = std::max(results.bestStreak, curComboStar);
    if (mark >= 0) GameView::Current().SetCombo(mark);
    GameView::Current().SetScoreLabel(score);
    GameView::Current().UpdateStamina(curStamina);
    if (ShowsStreak()) GameView::Current().SetStreakLabel(curComboStar);
    sfx::RewardTaken(curComboStar, timer, Course() ? Course()->Notes() : std::vector<float>{});
    engine::Trace::Write("reward_eaten", {{"timer", timer}, {"score", score}, {"streak", curComboStar},
                                          {"mark", mark}, {"stamina", curStamina}, {"rewardsEaten", curRewardEaten}});
}

void BattleManager::OnMissReward() {
    ResetComboBonus();
    GameView::Current().SetCombo(0);
    sfx::Play(sfx::Effect::RewardMissed);
    engine::Trace::Write("reward_missed", {{"timer", timer}, {"score", score}, {"stamina", curStamina}});
}

void BattleManager::CheckResult(const std::string& sceneName, int finalScore, int finalStars) {
    ConfigManager::UpdateScore(finalStars, finalScore, sceneName, newScoreRecord, newStarRecord, true, Session()->tab);
}

// Clears what is shared between games, back to its defaults. The values of a single run, such as
// the clock and the score, are not touched; OnPrepare sets those.
void BattleManager::ResetClassValues() {
    instance = nullptr;
    flags.Reset();
    revive.Reset();
    results.Reset();
    counts.Reset();
    settings.Reset();
}
