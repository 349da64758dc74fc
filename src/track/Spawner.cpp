#include "track/Spawner.h"

#include "platform/Physics.h"

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "song/MusicVisualManager.h"
#include "song/PlaybackManager.h"
#include "track/EnviSpawner.h"
#include "track/LevelContext.h"
#include "track/MissTrigger.h"
#include "track/NewConnect.h"
#include "track/Obstacle.h"
#include "track/Pool.h"

#include <algorithm>
#include <cmath>

void Spawner::Awake() {
    instance = this;
    myTransform = transform();
}

void Spawner::SetLevel(std::shared_ptr<const LevelContext> level) { level_ = std::move(level); }

float Spawner::Clock() const { return level_ ? level_->Timer() : 0.0f; }

float Spawner::BaseSpeed() const { return level_ ? level_->BaseSpeed() : 5.0f; }

const SpeedCurve* Spawner::Speeds() const { return level_ && !level_->speeds.empty() ? &level_->speeds : nullptr; }

float Spawner::FreeRun(float t1, float t2) const {
    if (const SpeedCurve* curve = Speeds()) return static_cast<float>(curve->Distance(t1, t2));
    return (t2 - t1) * BaseSpeed();
}

Pool* Spawner::LevelPool() const { return level_ ? level_->pool.get() : nullptr; }

float Spawner::StartZ() const { return startTransform ? startTransform->position().z : 0.0f; }

float Spawner::ConnectorSpeed() const {
    Pool* pool = LevelPool();
    // Without a pool this is the speed of a default piece, 3.
    return pool ? pool->connectorPiece.speed : ConnectorPiece{}.speed;
}

const std::vector<float>& Spawner::Notes() const { return notes_; }

bool Spawner::IsEmptySpace(const std::string& s) {
    // A name with no characters counts as well, since all_of is true for an empty range.
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

bool Spawner::IsRest(const std::string& name) const {
    if (IsEmptySpace(name)) return true;
    // A name without a loadable template is laid as a rest (reported once by the pool).
    Pool* pool = LevelPool();
    // With no pool every name is a rest.
    return !pool || !pool->GetObstacle(name);
}

// ---- preparation --------------------------------------------------------------------------------------------

void Spawner::OnPrepare() {
    LoadFromConfig();
    posZWhenTimerStart = startTransform ? startTransform->position().z : 0.0f;
    const float delay = level_ && level_->clock ? level_->clock->TimerDelayStart() : 1.0f;
    if (const SpeedCurve* curve = Speeds()) posZWhenTimerStart += static_cast<float>(curve->Distance(-delay, 0));
    else posZWhenTimerStart += BaseSpeed() * delay;
    InitSpawnList();
    SpawnNewConnect();
    SpawnConnect();
    SpawnMissTrigger();
}

void Spawner::LoadFromConfig() {
    const LevelSession* session = level_ ? level_->session.get() : nullptr;
    if (session && session->entry && lstObstacleStr.empty()) lstObstacleStr = session->entry->Obstacles();
}

void Spawner::SetNotes(std::vector<float> notes) {
    notes_ = std::move(notes);
    // The flag, not the content, marks the notes as given, so an empty list handed over is kept
    // and not replaced by the playback manager's.
    notesSet_ = true;
}

void Spawner::RepeatSequenceOverNotes() {
    const LevelSession* session = level_ ? level_->session.get() : nullptr;
    if (!session || session->tab == NoteTab::Easy) return;
    const size_t written = lstObstacleStr.size();
    if (std::all_of(lstObstacleStr.begin(), lstObstacleStr.end(), [](const std::string& n) { return IsEmptySpace(n); }))
        return;
    // Every entry takes at least one note, so the notes run out before a sequence this long does.
    while (lstObstacleStr.size() < notes_.size()) lstObstacleStr.push_back(lstObstacleStr[lstObstacleStr.size() - written]);
}

void Spawner::InitSpawnList() {
    if (PlaybackManager* loader = level_ && !notesSet_ ? level_->SongLoader() : nullptr) notes_ = loader->ListSpawnTime;
    RepeatSequenceOverNotes();
    Pool* pool = LevelPool();
    if (!pool) {
        engine::Debug::LogError("the level has no Pool: no obstacle can be laid");
        ListSpawnTime.clear();
    } else {
        pool->OnPrepare(lstObstacleStr);
        SelectTimer(notes_);
    }
    const std::vector<float>& notes = notes_;
    size_t nameCursor = 0;
    float prevExit = 0, sumDist = 0, y = 0;
    for (size_t i = 0; i < ListSpawnTime.size(); ++i) {
        while (nameCursor < lstObstacleStr.size() && IsRest(lstObstacleStr[nameCursor])) ++nameCursor;
        if (nameCursor >= lstObstacleStr.size()) {
            engine::Debug::LogError("error here");
            break;
        }
        const std::string& name = lstObstacleStr[nameCursor++];
        Obstacle* tpl = pool->GetObstacle(name);
        const SpawnTimeBeat& beat = ListSpawnTime[i];
        if (static_cast<size_t>(beat.originalBeatIndex) + static_cast<size_t>(std::max(tpl->numberOfSteps, 1)) - 1 >=
            notes.size())
            break;
        float enter = beat.timer - tpl->firstBeatDuration / tpl->myTimeScale;
        float run = GetDistanceBetweenFreeRunTimer(prevExit, enter);
        float exit = enter + tpl->GetRealDuration();
        prevExit = exit;

        engine::GameObject* go = engine::Instantiate(tpl->gameObject());
        Obstacle* inst = go->GetComponent<Obstacle>();
        inst->level = level_;

        auto info = std::make_shared<SpawnInfo>();
        info->index = info->myBeatIndex = static_cast<int>(i);
        info->strObstacle = name;
        info->distanceToStart = sumDist + run;
        info->timeToEnter = enter;
        info->timeToExit = exit;
        info->obstacleDistance = tpl->distance;
        info->myObstacle = inst;
        info->spawnPosY = y;
        info->timeMusic = beat.timer;
        info->nonDurationType = inst->unscaleActionDuration <= 0;
        info->spawnPosZ = posZWhenTimerStart + info->distanceToStart;
        if (!inst->isNewType) {
            float originZ = inst->transform()->position().z;
            for (auto& t : inst->lstActionLimitTransform)
                if (t) info->lstZActionLimit.push_back(posZWhenTimerStart + info->distanceToStart + (t->position().z - originZ));
        }
        if (beat.timeToGetIntoCenter >= 0) {
            info->timeToGetIntoCenter = beat.timeToGetIntoCenter;
            lstTimeToGetIntoCenter.push_back(info);
        }
        lstChosenTimer.push_back(beat.timer);
        if (info->nonDurationType) ++numberOfRewards;
        myListSpawnInfo.push_back(info);
        AddBeatInfo(*info);
        inst->OnSpawn(*info);

        y += inst->yAfter;
        sumDist = sumDist + run + tpl->distance;
    }
    if (addUnusedBeat) AddUnusedBit();
}

bool Spawner::CrossesConnector(float note, const Obstacle& tpl, bool zero) const {
    const float enter = note - tpl.firstBeatDuration / tpl.myTimeScale;
    const float from = zero ? enter : enter - placement.timeToGetCenter;
    const float to = enter + tpl.GetRealDuration();
    for (const NewConnectTimer& c : lstConnectTimer)
        if (from < c.endTime && to > c.startTime) return true;
    // A revive puts the runner on the free run before the next placement: a checkpoint inside a zone
    // would put it inside the obstacle.
    for (float cp : checkpoints_)
        if (from < cp && to > cp) return true;
    return false;
}

void Spawner::SelectTimer(const std::vector<float>& notes) {
    ListSpawnTime.clear();
    // A level's climbing connectors are set at game times chosen between Easy's obstacles, and its
    // obstacles' later action beats fall on the notes after their first on Easy's spacing. Another tab's
    // notes can fall inside a connector, or (sparser ones) on a note an obstacle before still cues: such
    // a note is passed over, so every connector lies whole between one placement's exit and the next
    // one's centre return, and every note is cued by one placement at most. The level's checkpoints are
    // kept out of the zones the same way.
    const LevelSession* session = level_ ? level_->session.get() : nullptr;
    const bool keepClear = session && session->tab != NoteTab::Easy;
    checkpoints_ = keepClear && level_ && level_->clock ? level_->clock->Checkpoints() : std::vector<float>{};
    long long claimedFrom = 0;  // the first note the placements so far leave unclaimed
    size_t nameIndex = 0;
    float lastTime = 0, tail = 0;
    for (size_t i = 0; i < notes.size() && nameIndex < lstObstacleStr.size(); ++i) {
        const std::string& name = lstObstacleStr[nameIndex];
        bool rest = IsRest(name);
        Obstacle* tpl = rest ? nullptr : LevelPool()->GetObstacle(name);
        bool zero = rest || tpl->unscaleActionDuration == 0;
        float firstBeat = rest ? 0.0f : tpl->firstBeatDuration;
        float earliest = tail + lastTime + firstBeat;
        if (!rest && !ListSpawnTime.empty()) earliest += placement.timeObstacleDelay;
        if (!rest && !zero) earliest += placement.timeToGetCenter;
        if (notes[i] < earliest) continue;
        if (!rest && keepClear && CrossesConnector(notes[i], *tpl, zero)) continue;
        // A note the last placement cues as one of its later action beats is that placement's own.
        if (!rest && keepClear && static_cast<long long>(i) < claimedFrom) continue;
        float centre = (rest || zero) ? -1.0f : notes[i] - firstBeat - placement.timeToGetCenter;
        tail = 0;
        if (!rest) {
            AddSpawnTimeBeat(notes[i], static_cast<int>(i), centre);
            tail = tpl->GetDurationFromFirstBeatToEnd();
            claimedFrom = static_cast<long long>(i) + static_cast<long long>(std::max<size_t>(tpl->lstSafeDuration.size(), 1));
        }
        ++nameIndex;
        lastTime = notes[i];
    }
}

void Spawner::AddSpawnTimeBeat(float timer, int originalBeatIndex, float timerToGetCenter) {
    ListSpawnTime.emplace_back(timer, originalBeatIndex, timerToGetCenter);
}

void Spawner::AddBeatInfo(const SpawnInfo& spawnInfo) {
    const std::vector<float>& notes = notes_;
    Obstacle* inst = spawnInfo.myObstacle.get();
    if (!inst || spawnInfo.index < 0 || static_cast<size_t>(spawnInfo.index) >= ListSpawnTime.size()) return;
    int b0 = ListSpawnTime[static_cast<size_t>(spawnInfo.index)].originalBeatIndex;
    // Entry k of the safe durations belongs to the k-th note from the obstacle's own, so one
    // obstacle can cue several notes in a row.
    for (size_t k = 0; k < inst->lstSafeDuration.size(); ++k) {
        int idx = b0 + static_cast<int>(k);
        if (idx >= static_cast<int>(notes.size())) {
            engine::Debug::LogError("ss" + std::to_string(idx) + " count " + std::to_string(notes.size()));
            // The beat does not exist: nothing to cue, and nothing past the song is read.
            break;
        }
        lstBeatInfo.emplace_back(idx, notes[static_cast<size_t>(idx)], inst->lstSafeDuration[k] / inst->myTimeScale, true);
        if (dicChosenBeatIndex.size() < notes.size()) dicChosenBeatIndex.resize(notes.size(), 0);
        // Two obstacles claiming one note are reported, yet both cues stay in the list.
        // AddUnusedBit therefore has to allow for several entries with the same index.
        if (dicChosenBeatIndex[static_cast<size_t>(idx)])
            engine::Debug::LogError("error contains " + std::to_string(idx) + inst->gameObject()->name + " spawn " +
                                    std::to_string(b0));
        dicChosenBeatIndex[static_cast<size_t>(idx)] = 1;
    }
}

void Spawner::AddUnusedBit() {
    const std::vector<float>& notes = notes_;
    dicChosenBeatIndex.resize(notes.size(), 0);
    // Every beat in index order, the cued ones in the order they were laid. A bucket pass, not a sort:
    // a course twice as long costs twice as much.
    std::vector<size_t> first(notes.size() + 1, 0);
    bool inRange = true;
    for (const BeatInfo& b : lstBeatInfo) {
        if (b.index < 0 || static_cast<size_t>(b.index) >= notes.size()) {
            inRange = false;
            break;
        }
        // Counted one slot up, so that the running sum below turns the counts into the first
        // position of each index.
        ++first[static_cast<size_t>(b.index) + 1];
    }
    for (size_t i = 0; i < notes.size(); ++i)
        if (!dicChosenBeatIndex[i]) lstBeatInfo.emplace_back(static_cast<int>(i), notes[i], 0.0f, false);
    if (!inRange) {  // cannot happen (AddBeatInfo keeps to the notes), but keep the order right if it did
        std::stable_sort(lstBeatInfo.begin(), lstBeatInfo.end(),
                         [](const BeatInfo& a, const BeatInfo& b) { return a.index < b.index; });
        return;
    }
    // The plain beats were appended after the first count, so they are added here.
    for (size_t i = 0; i < notes.size(); ++i)
        if (!dicChosenBeatIndex[i]) ++first[i + 1];
    // With three notes and note 1 cued twice, the counts 0, 1, 2, 1 become 0, 1, 3, 4: note 0 goes
    // to place 0, note 1 to places 1 and 2, note 2 to place 3.
    for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<BeatInfo> ordered(lstBeatInfo.size());
    for (const BeatInfo& b : lstBeatInfo) ordered[first[static_cast<size_t>(b.index)]++] = b;
    lstBeatInfo.swap(ordered);
}

float Spawner::GetDistanceBetweenFreeRunTimer(float t1, float t2) const {
    if (t1 == t2) return 0;
    const SpeedCurve* curve = Speeds();
    float c = t1, s = 0;
    double free = curve ? curve->Distance(t1, t2) : 0.0;
    for (const auto& ct : lstConnectTimer) {
        if (ct.startTime >= t2) break;
        if (ct.startTime > c) {
            s += ct.endTime - ct.startTime;
            if (curve) free -= curve->Distance(ct.startTime, ct.endTime);
            c = ct.startTime;
        }
    }
    if (curve) return s * ConnectorSpeed() + static_cast<float>(free);
    return s * ConnectorSpeed() + (t2 - t1 - s) * BaseSpeed();
}

engine::Vector3 Spawner::GetDistanceOnTimer(float t) const {
    size_t k = 0;
    while (k < myListSpawnInfo.size() && !(myListSpawnInfo[k]->timeToEnter > t)) ++k;
    if (k == 0) return engine::Vector3(0, 0, posZWhenTimerStart + (Speeds() ? FreeRun(0, t) : BaseSpeed() * t));
    const SpawnInfo& p = *myListSpawnInfo[k - 1];
    float y = 0;
    if (Obstacle* o = p.myObstacle.get()) y = o->transform()->position().y + o->yAfter;
    return engine::Vector3(0, y, posZWhenTimerStart + p.distanceToStart + p.obstacleDistance + FreeRun(p.timeToExit, t));
}

void Spawner::SpawnNewConnect() {
    Pool* pool = LevelPool();
    engine::GameObject* piece = pool ? pool->newConnectPrefab.get() : nullptr;
    const ConnectorPiece measure = pool ? pool->connectorPiece : ConnectorPiece{};
    for (const auto& ct : lstConnectTimer) {
        engine::Vector3 pos = GetDistanceOnTimer(ct.startTime);
        float span = ct.endTime - ct.startTime;
        if (piece && measure.duration > 0 && span > 0) {
            float q = span / measure.duration;
            int n = static_cast<int>(q);
            // Rounds up, but forgives a tiny excess from float division: 2.5 pieces become 3,
            // while 2.0003 stay 2.
            if (q - static_cast<float>(n) >= 0.001f) ++n;
            for (int j = 0; j < n; ++j) {
                engine::GameObject* go = engine::Instantiate(
                    piece, pos + engine::Vector3(0, 0, measure.distance * static_cast<float>(j)), engine::IdentityRotation());
                if (auto* nc = go->GetComponent<NewConnect>()) {
                    // A chain acts as one connector, so only its first piece keeps the enter
                    // trigger and only its last the exit trigger.
                    if (nc->enterTrigger) nc->enterTrigger->SetActive(j == 0);
                    if (nc->exitTrigger) nc->exitTrigger->SetActive(j == n - 1);
                }
            }
        }
        // Recorded even when no piece could be laid, so entry i here matches entry i of
        // lstConnectTimer. PrepareRevive relies on that when it sets the cursor.
        lstNewConnectInfo.emplace_back(ct.startTime, ct.endTime, pos.z, pos.z + span * measure.speed, pos.y);
    }
}

void Spawner::SpawnConnect() {
    // The finish and the road after it are measured in seconds of running at the speed the course ends on.
    const SpeedCurve* curve = Speeds();
    const float baseSpeed = curve ? static_cast<float>(curve->knots().back().speed) : BaseSpeed();
    float start = startTransform ? startTransform->position().z : 0.0f;
    float h = 0;
    float lastRewardZ = -1e30f;
    std::vector<NewConnectInfo> spans;
    for (const auto& sp : myListSpawnInfo) {
        Obstacle* o = sp->myObstacle.get();
        if (!sp->nonDurationType) {
            spans.emplace_back(start, posZWhenTimerStart + sp->distanceToStart, h);
            start = posZWhenTimerStart + sp->distanceToStart + (o ? o->distance : sp->obstacleDistance);
        } else {
            lastRewardZ = std::max(lastRewardZ, posZWhenTimerStart + sp->distanceToStart);
        }
        if (o) h += o->yAfter;
    }
    // The finish line comes after everything laid: a reward beyond it could never be collected.
    float endZ = std::max(start, lastRewardZ) + 1.5f * baseSpeed;
    endMarkerPos = engine::Vector3(0, h, endZ);
    endVisualPos = engine::Vector3(0, h, endZ + 3.5f * baseSpeed);
    Pool* pool = LevelPool();
    if (pool && pool->endPrefab) engine::Instantiate(pool->endPrefab.get(), endMarkerPos, engine::IdentityRotation());
    if (pool && pool->endVisualPrefab)
        engine::Instantiate(pool->endVisualPrefab.get(), endVisualPos, engine::IdentityRotation());
    spans.emplace_back(start, start + 150.0f * baseSpeed, h);

    std::vector<NewConnectInfo> result;
    if (!lstNewConnectInfo.empty()) {
        int next = 0;
        float nextStart = lstNewConnectInfo[0].distanceToStart;
        size_t i = 0;
        for (; i < spans.size(); ++i) {
            const auto& s = spans[i];
            if (s.endDistance <= nextStart) {
                result.push_back(s);
                continue;
            }
            TempLoop(result, next, nextStart, s.distanceToStart, s.endDistance, s.yCoord);
            if (next >= static_cast<int>(lstNewConnectInfo.size())) {
                result.insert(result.end(), spans.begin() + static_cast<long>(i) + 1, spans.end());
                break;
            }
        }
    } else {
        result = spans;
    }
    lstFloorSpan.clear();
    for (const auto& s : result) {
        // A connector that overlaps a span can leave a piece of no length; there is no floor to lay there.
        if (!(s.endDistance > s.distanceToStart)) continue;
        lstFloorSpan.push_back(s);
        SpawnConnect(s.distanceToStart, s.endDistance, s.yCoord);
    }
}

void Spawner::SpawnConnect(float startD, float endD, float yHeight) {
    Pool* pool = LevelPool();
    if (!pool || !pool->connectPrefab) return;
    engine::GameObject* tpl = pool->connectPrefab.get();
    // Stretched from the middle: a span from 10 to 30 is placed at 20 with a z scale of 20. The
    // template must be one unit long and centred on its origin to fill it exactly.
    engine::GameObject* go =
        engine::Instantiate(tpl, engine::Vector3(0, yHeight, (startD + endD) * 0.5f), engine::IdentityRotation());
    engine::Vector3 s = tpl->transform()->localScale();
    go->transform()->SetLocalScale(engine::Vector3(s.x, s.y, endD - startD));
}

// Cuts one span around the connectors that end inside it, moving next and nextStart on for the
// caller. A span from 0 to 100 with a connector from 40 to 52 becomes 0 to 40 at the span's height
// and 52 to 100 at the connector's.
void Spawner::TempLoop(std::vector<NewConnectInfo>& result, int& next, float& nextStart, float from, float end, float y) {
    bool exceeded = false;
    while (next < static_cast<int>(lstNewConnectInfo.size())) {
        const NewConnectInfo& c = lstNewConnectInfo[static_cast<size_t>(next)];
        // A connector reaching the end of this span or beyond is left for a later span.
        if (c.endDistance >= end) {
            exceeded = true;
            break;
        }
        result.emplace_back(from, c.distanceToStart, y);
        from = c.endDistance;
        ++next;
        if (next < static_cast<int>(lstNewConnectInfo.size()))
            nextStart = lstNewConnectInfo[static_cast<size_t>(next)].distanceToStart;
    }
    if (next == 0) {
        if (exceeded) engine::Debug::LogError("error, a new connect has exceeded duration");
        // No connector before this tail, so it keeps the span's own height.
        result.emplace_back(from, end, y);
        return;
    }
    result.emplace_back(from, end, lstNewConnectInfo[static_cast<size_t>(next - 1)].yCoord);
}

void Spawner::SpawnMissTrigger() {
    Pool* pool = LevelPool();
    if (!pool || !pool->missTriggerPrefab) return;
    // The origin is only a provisional place; MissTrigger::OnInit moves it behind its target.
    myMissTrigger = engine::Instantiate(pool->missTriggerPrefab.get(), engine::Vec3::zero, engine::IdentityRotation());
}

// ---- during the game ----------------------------------------------------------------------------------------

bool Spawner::IsEnterObstacleZone() const {
    // The cursor names the obstacle entered last, so the question is about the one after it. Past
    // the last one the answer is always false.
    size_t next = static_cast<size_t>(curSpawnIndex + 1);
    if (curSpawnIndex + 1 < 0 || next >= myListSpawnInfo.size()) return false;
    return Clock() >= myListSpawnInfo[next]->timeToEnter;
}

bool Spawner::OnEnterObstacleZone() {
    // Advances without looking at the clock, so it must be called once for each entry that
    // IsEnterObstacleZone reports.
    ++curSpawnIndex;
    return CurObstacleIsLast();
}

bool Spawner::CurObstacleIsLast() const { return curSpawnIndex + 1 == static_cast<int>(myListSpawnInfo.size()); }

std::shared_ptr<SpawnInfo> Spawner::GetCurSpawnInfo() const {
    if (curSpawnIndex < 0 || curSpawnIndex >= static_cast<int>(myListSpawnInfo.size())) return nullptr;
    return myListSpawnInfo[static_cast<size_t>(curSpawnIndex)];
}

bool Spawner::HasExitObstacleZone() const {
    auto cur = GetCurSpawnInfo();
    // The cursor stays on a passed obstacle until the next is entered, so this remains true
    // through the free run between them.
    return cur && Clock() >= cur->timeToExit;
}

bool Spawner::IsEnterNewConnect() const {
    if (lstNewConnectInfo.empty()) return false;
    int next = curNeWconnectIndex + 1;
    if (next < 0 || next >= static_cast<int>(lstNewConnectInfo.size())) return false;
    return Clock() >= lstNewConnectInfo[static_cast<size_t>(next)].timeToEnter;
}

bool Spawner::OnEnterNewConnect() {
    ++curNeWconnectIndex;
    // True when the connector just entered is the last.
    return curNeWconnectIndex + 1 == static_cast<int>(lstNewConnectInfo.size());
}

bool Spawner::HasExitNewConnectZone() const {
    if (curNeWconnectIndex < 0 || curNeWconnectIndex >= static_cast<int>(lstNewConnectInfo.size())) return false;
    return Clock() >= lstNewConnectInfo[static_cast<size_t>(curNeWconnectIndex)].timeToExit;
}

bool Spawner::HasToGetIntoCenter(float& timeLeft) const {
    if (nextCenterIndex < 0 || nextCenterIndex >= static_cast<int>(lstTimeToGetIntoCenter.size())) return false;
    const SpawnInfo& e = *lstTimeToGetIntoCenter[static_cast<size_t>(nextCenterIndex)];
    float clock = Clock();
    if (clock < e.timeToGetIntoCenter) return false;
    // A late frame shortens the move so that it still ends on time: due at 6.0 with 0.3 allowed, a
    // clock of 6.05 leaves 0.25. When the answer is false, timeLeft is not written.
    timeLeft = e.timeToGetIntoCenter - clock + placement.timeToGetCenter;
    return true;
}

std::shared_ptr<SpawnInfo> Spawner::GetCurCenterSpawnInfo() const {
    // nextCenterIndex points at the centring still to come, so the current one lies just before
    // it.
    int i = nextCenterIndex - 1;
    if (i < 0 || i >= static_cast<int>(lstTimeToGetIntoCenter.size())) return nullptr;
    return lstTimeToGetIntoCenter[static_cast<size_t>(i)];
}

bool Spawner::ShouldPlaySprite(float timer, int audioIndex, float& timeLeft, bool& fullDuration) const {
    // audioIndex is the last beat dealt with. After the final beat neither output is written.
    if (audioIndex >= static_cast<int>(lstBeatInfo.size()) - 1) return false;
    const BeatInfo& next = lstBeatInfo[static_cast<size_t>(audioIndex + 1)];
    timeLeft = next.beatTimer - timer;
    // True if the sprite has its whole travel time, give or take a frame. With a travel time of 1
    // s and a beat at 10, a timer of 9.01 passes at 0.016 s a frame, but 9.5 after a revival does
    // not.
    fullDuration = (MusicVisualManager::strip.moveTime - timeLeft) <= engine::Time::deltaTime;
    return timeLeft <= MusicVisualManager::strip.moveTime;
}

bool Spawner::ShouldPlayAudio(float timer, int audioIndex) const {
    return audioIndex < static_cast<int>(ListSpawnTime.size()) - 1 &&
           timer >= ListSpawnTime[static_cast<size_t>(audioIndex + 1)].timer;
}

void Spawner::RotateRope(int index) {
    // Applies to the obstacle entered last, so before the first one nothing happens.
    auto cur = GetCurSpawnInfo();
    if (cur && cur->myObstacle) cur->myObstacle->StartRotateRope(index);
}

void Spawner::RotateBOB() {
    auto cur = GetCurSpawnInfo();
    if (cur && cur->myObstacle && cur->myObstacle->myBobAnim) cur->myObstacle->StartRotateBob();
}

// Puts the course back to checkpoint time cp. The caller receives the audio, spawn and camera
// positions through the references, while the connector and centring cursors are set here
// directly.
void Spawner::PrepareRevive(float cp, int& playAudioIndex, int& spawnIndex, float& timer, int& nextFollowOnTimeIndex) {
    size_t k = 0;
    while (k < myListSpawnInfo.size() && !(myListSpawnInfo[k]->timeToEnter > cp)) ++k;

    int b = -1;
    for (size_t i = 0; i < lstBeatInfo.size(); ++i) {
        // Takes beats whose sprite would have set off before cp as already shown. With a travel
        // time of 1 s and cp 9.5, the beat at 10 counts and the one at 10.6 is still to come.
        // Stopping at the first miss relies on the list being in time order.
        if (lstBeatInfo[i].beatTimer - MusicVisualManager::strip.moveTime < cp) b = static_cast<int>(i);
        else break;
    }

    engine::Vector3 runnerPos;
    if (k < myListSpawnInfo.size()) {
        const SpawnInfo& p = *myListSpawnInfo[k];
        float run = GetDistanceBetweenFreeRunTimer(cp, p.timeToEnter);
        engine::Vector3 o = p.myObstacle ? p.myObstacle->transform()->position() : engine::Vector3(0, p.spawnPosY, 0);
        // Steps back from the next obstacle by the run still left: an obstacle at z 22.5 entered
        // at 3.5 puts a checkpoint of 2.5 at 17.5, at speed 5 with no connector between.
        runnerPos = engine::Vector3(o.x, o.y, posZWhenTimerStart + p.distanceToStart - run);
        // One before the obstacle ahead, so that it is the next to be entered.
        spawnIndex = static_cast<int>(k) - 1;
    } else {
        // Past the last obstacle's entry: resume on the course where the runner is at that time, with every
        // obstacle behind it (going back to the first one would replay the whole course at once).
        runnerPos = GetDistanceOnTimer(cp);
        spawnIndex = static_cast<int>(myListSpawnInfo.size()) - 1;
        // No obstacle is left to enter, so none will report the last one passed: mark it here, or the
        // scenery never stops.
        if (CourseRunner* player = level_ ? level_->runner.get() : nullptr; player && !myListSpawnInfo.empty()) {
            player->OnEnterLastobstacle();
            player->OnPassLastObstacle();
        }
    }
    playAudioIndex = b;
    timer = cp;
    if (CourseRunner* player = level_ ? level_->runner.get() : nullptr) {
        engine::Transform* t = player->Body();
        t->SetPosition(runnerPos);
        engine::Physics::Teleported(t);
    }

    int a = -1, r = -1;
    CameraCues* cues = level_ ? level_->cues.get() : nullptr;
    int last = cues ? cues->GetPreviousFollowIndex(cp, a, r) : -1;
    // Without camera cues last is -1, and following starts again from the first entry.
    nextFollowOnTimeIndex = last + 1;
    if (CourseCamera* camera = level_ ? level_->camera.get() : nullptr) camera->OnPrepareRevive(a, r);

    // The connector cursor rests on the last connector begun before the checkpoint. Past the last one it
    // points at the last, which is then never entered again and counts as passed.
    size_t begun = 0;
    while (begun < lstConnectTimer.size() && !(lstConnectTimer[begun].startTime > cp)) ++begun;
    // With connectors starting at 2, 4 and 9 and a checkpoint at 5, two have begun and the cursor
    // is 1, so the one at 9 is entered next.
    curNeWconnectIndex = static_cast<int>(begun) - 1;
    if (CourseRunner* player = level_ ? level_->runner.get() : nullptr;
        player && !lstConnectTimer.empty() && begun == lstConnectTimer.size()) {
        player->OnEnterLastNewConnect();
        player->OnPassLastConnect();
    }
    if (!lstTimeToGetIntoCenter.empty()) {
        size_t c = 0;
        while (c < lstTimeToGetIntoCenter.size() && !(lstTimeToGetIntoCenter[c]->timeToGetIntoCenter >= cp)) ++c;
        // A centring due exactly at cp is still to be done. If all lie earlier, the index ends
        // past the list and HasToGetIntoCenter stays false.
        nextCenterIndex = static_cast<int>(c);
    }
}

void Spawner::DeclareFields(engine::FieldList<Spawner>& f) {
    f("lstObstacleStr", &Spawner::lstObstacleStr)("startTransform", &Spawner::startTransform)(
        "lstConnectTimer", &Spawner::lstConnectTimer)("addUnusedBeat", &Spawner::addUnusedBeat)(
        "myTransform", &Spawner::myTransform);
    // Registered by name next to the fields; both act on whichever obstacle is current when they
    // are called.
    f.Method("RotateBOB", &Spawner::RotateBOB).Method("RotateRope", &Spawner::RotateRope);
}

CADENCE_COMPONENT(Spawner);
