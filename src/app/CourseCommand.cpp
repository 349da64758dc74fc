#include "app/CourseCommand.h"

#include "app/ExitCodes.h"
#include "app/TextOut.h"
#include "data/PlayerLibrary.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "level/LevelSession.h"
#include "platform/InputFile.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/World.h"
#include "platform/net/WebRequest.h"
#include "song/ContentReader.h"
#include "song/LevelDownload.h"
#include "song/PlaybackManager.h"
#include "track/Obstacle.h"
#include "runner/Player.h"
#include "track/NewConnect.h"
#include "track/Spawner.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    return engine::ReadFileLimited(path, engine::limits::kChart, "a chart", out, error);
}

bool Download(const std::string& url, std::vector<uint8_t>& out, std::string& error) {
    auto chart = LevelDownload::Start(LevelDownload::File::Chart, url);
    if (!chart->Await(60)) {
        error = url + ": no answer within 60 s";
        return false;
    }
    const engine::WebRequest& r = chart->request();
    if (r.isNetworkError() || r.isHttpError()) {
        error = url + ": " + r.error();
        return false;
    }
    out.assign(chart->bytes().begin(), chart->bytes().end());
    return true;
}

// The order x, y, z is relied on below, where the text form reads the runner's position by index
// 0, 1 and 2.
nlohmann::ordered_json Vec(const engine::Vector3& v) { return nlohmann::ordered_json::array({v.x, v.y, v.z}); }

// What the spawner laid for each connector: how many pieces, and which of them (counted from the first)
// have their enter and exit triggers switched on.
struct ConnectorPieces {
    // While pieces are being assigned this is also the index of the next one, so numbering starts
    // at 0.
    int count = 0;
    std::vector<int> enter, exit;
};

std::vector<ConnectorPieces> LaidConnectorPieces(const Spawner& spawner) {
    // One entry per connector in the spawner's own order, including those that got no piece.
    // RunCourseCommand reads both lists with the same index.
    std::vector<ConnectorPieces> out(spawner.lstNewConnectInfo.size());
    std::vector<NewConnect*> laid;
    // Prototypes are the stored templates, not pieces of the course, and would spoil the counts.
    for (NewConnect* nc : engine::World::Get().FindObjectsOfType<NewConnect>(true))
        if (!nc->gameObject()->isPrototype()) laid.push_back(nc);
    // Pieces are numbered along the course, so they must be visited by rising z. The stable sort
    // keeps pieces at the same z in the order they were found.
    std::stable_sort(laid.begin(), laid.end(), [](NewConnect* a, NewConnect* b) {
        return a->transform()->position().z < b->transform()->position().z;
    });
    for (NewConnect* nc : laid) {
        const float z = nc->transform()->position().z;
        for (size_t i = 0; i < out.size(); ++i) {
            const auto& c = spawner.lstNewConnectInfo[i];
            // A connector owns the pieces from just before its start up to, but not including, its
            // end. With start 10 and end 20, a piece at 9.9995 is accepted and one at 20 is not.
            // With start and end both 10, the upper bound becomes 10.001, so a piece at 10 still
            // counts.
            if (z < c.distanceToStart - 1e-3f || !(z < std::max(c.endDistance, c.distanceToStart + 1e-3f))) continue;
            ConnectorPieces& p = out[i];
            // The count is raised only after both trigger tests, so it is still this piece's own
            // index: with the first and third pieces switched on, the list is 0 and 2.
            if (nc->enterTrigger && nc->enterTrigger->activeSelf()) p.enter.push_back(p.count);
            if (nc->exitTrigger && nc->exitTrigger->activeSelf()) p.exit.push_back(p.count);
            ++p.count;
            // The first match wins, so a piece within the tolerance where two connectors meet is
            // counted once, for the earlier one.
            break;
        }
    }
    return out;
}

// A revive at the checkpoint as the game prepares it: the spawner places the runner and sets its cursors.
nlohmann::ordered_json ReviveAt(Spawner& spawner, BattleManager* bm, float checkPoint) {
    int audioIndex = -1, spawnIndex = spawner.curSpawnIndex, cueIndex = 0;
    float timer = 0;
    spawner.PrepareRevive(checkPoint, audioIndex, spawnIndex, timer, cueIndex);
    spawner.SetCurSpawnIdex(spawnIndex);
    nlohmann::ordered_json r;
    r["checkPoint"] = checkPoint;
    const bool listed = bm && std::find(bm->lstReviveTime.begin(), bm->lstReviveTime.end(), checkPoint) != bm->lstReviveTime.end();
    r["isLevelCheckpoint"] = listed;
    Player* runner = bm ? bm->Runner() : nullptr;
    r["runner"] = Vec(runner ? runner->transform()->position() : engine::Vector3(0, 0, 0));
    r["timer"] = timer;
    r["spawnIndex"] = spawnIndex;
    r["connectorIndex"] = spawner.curNeWconnectIndex;
    r["centerIndex"] = spawner.nextCenterIndex;
    r["nextCueIndex"] = cueIndex;
    return r;
}

}  // namespace

bool LoadCourseNotes(const std::string& level, const std::string& chartFile, std::vector<float>& notes, std::string& error,
                     NoteTab tab, NoteGeneration::TabRead* read) {
    std::vector<uint8_t> bytes;
    std::string where;
    if (!chartFile.empty()) {
        where = chartFile;
        if (!ReadWholeFile(chartFile, bytes, error)) return false;
    } else {
        std::string chart, song;
        where = PlayerLibrary::ContentFiles(level, chart, song) ? PlaybackManager::FileUrl(chart)
                                                                : PlaybackManager::BuildUrl(PlaybackManager::content.prefixUrl, level, ".bin");
        if (!Download(where, bytes, error)) return false;
    }
    bool ok = false;
    NoteGeneration::GetNotes(
        std::span<const uint8_t>(bytes.data(), bytes.size()), tab,
        [&](const std::vector<NoteData>& got, float) {
            notes.clear();
            for (const auto& n : got) notes.push_back(n.timeAppear);
            ok = true;
        },
        [&](const std::string& e) { error = where + ": " + e; }, read);
    if (ok && notes.empty()) {
        error = where + ": the chart has no notes";
        return false;
    }
    return ok;
}

int RunCourseCommand(const std::string& level, const std::string& chartFile, bool json, std::FILE* to, double reviveAt,
                     NoteTab tab) {
    namespace exitcode = cadence::exitcode;
    ConfigManager::LoadCfg();
    const bool catalogued = ConfigManager::catalogue.dicSceneCfg.Find(level) != nullptr;
    if (std::string problem = PlayerLibrary::Problem(level); !catalogued && !problem.empty()) {
        std::cerr << "cadencerun: level \"" << level << "\" of your song library cannot be played: " << problem << "\n";
        return exitcode::kBadContent;
    }
    if (!catalogued)
        engine::Debug::LogWarning("level \"" + level + "\" is not in the catalogue; the level's own sequence is used");
    if (PlayerLibrary::SceneFile(level).empty() && engine::Resources::FindAssetFile("Scenes/" + level + ".json").empty()) {
        std::cerr << "cadencerun: level \"" << level << "\" has no scene file Scenes/" << level << ".json"
                  << (catalogued ? "" : " and is not in the catalogue") << "\n";
        return catalogued ? exitcode::kBadContent : exitcode::kUsage;
    }
    if (!chartFile.empty() && !std::ifstream(chartFile, std::ios::binary)) {
        std::cerr << "cadencerun: " << chartFile << ": cannot be read\n";
        return exitcode::kFailed;
    }
    std::vector<float> notes;
    std::string error;
    NoteGeneration::TabRead read;
    if (!LoadCourseNotes(level, chartFile, notes, error, tab, &read)) {
        std::cerr << "cadencerun: " << error << "\n";
        return exitcode::kBadContent;
    }

    LevelSession::HandDown(LevelSession::Of(level, ConfigManager::catalogue.dicSceneCfg.Find(level), tab));
    auto& world = engine::World::Get();
    world.LoadScene(level);
    // The level's parts as its controller gathers them.
    BattleManager* bm = BattleManager::instance.get();
    if (bm) bm->GatherLevel();
    Spawner* spawner = bm ? bm->Course() : nullptr;
    if (!spawner || !bm) {
        std::cerr << "cadencerun: the scene of level \"" << level << "\" has no " << (spawner ? "BattleManager" : "Spawner")
                  << "\n";
        world.Reset();
        engine::Resources::ClearCache();
        return exitcode::kBadContent;
    }
    // The same course the game lays: the level's start delay, its speed and its sequence.
    bm->SetOnCfg(*LevelSession::Current());
    spawner->SetNotes(notes);
    spawner->OnPrepare();

    int status = 0;
    nlohmann::ordered_json out;
    out["level"] = level;
    out["tab"] = DifficultyName(tab);
    // The chart's track the notes came from: the tab's own, the nearest one the chart has, or none (a
    // chart that names no tabs gives every note to every tab).
    out["chartTab"] = read.named ? nlohmann::ordered_json(NoteTabName(read.used)) : nlohmann::ordered_json(nullptr);
    out["notes"] = notes.size();
    out["baseSpeed"] = bm->baseSpeed;
    // A level whose speed follows its song's tempo: the knots it runs by (none for a level at its base
    // speed, or one whose curve was faulty, reported, and left out).
    const SpeedCurve& speeds = bm->level->speeds;
    if (!speeds.empty()) out["speedCurve"] = speeds.Write();
    out["timerDelayStart"] = BattleManager::settings.timerDelayStart;
    out["posZWhenTimerStart"] = spawner->posZWhenTimerStart;
    out["checkpoints"] = bm->lstReviveTime;
    auto& beats = out["chosenBeats"] = nlohmann::ordered_json::array();
    for (const auto& b : spawner->ListSpawnTime)
        beats.push_back({{"timer", b.timer}, {"originalBeatIndex", b.originalBeatIndex}, {"timeToGetIntoCenter", b.timeToGetIntoCenter}});
    auto& placements = out["placements"] = nlohmann::ordered_json::array();
    for (const auto& s : spawner->myListSpawnInfo)
        placements.push_back({{"name", s->strObstacle},
                              {"index", s->index},
                              {"timeToEnter", s->timeToEnter},
                              {"timeToExit", s->timeToExit},
                              {"distanceToStart", s->distanceToStart},
                              {"spawnPosY", s->spawnPosY},
                              {"spawnPosZ", s->spawnPosZ},
                              {"nonDurationType", s->nonDurationType},
                              {"timeToGetIntoCenter", s->timeToGetIntoCenter}});
    auto& beatList = out["beatList"] = nlohmann::ordered_json::array();
    for (const auto& b : spawner->lstBeatInfo)
        beatList.push_back({{"index", b.index}, {"beatTimer", b.beatTimer}, {"safeBeatDuration", b.safeBeatDuration}, {"isMain", b.isMain}});
    auto& floor = out["floorSpans"] = nlohmann::ordered_json::array();
    for (const auto& f : spawner->lstFloorSpan) floor.push_back({{"start", f.distanceToStart}, {"end", f.endDistance}, {"y", f.yCoord}});
    auto& connectors = out["connectors"] = nlohmann::ordered_json::array();
    const std::vector<ConnectorPieces> pieces = LaidConnectorPieces(*spawner);
    for (size_t i = 0; i < spawner->lstNewConnectInfo.size(); ++i) {
        const auto& c = spawner->lstNewConnectInfo[i];
        connectors.push_back({{"timeToEnter", c.timeToEnter},
                              {"timeToExit", c.timeToExit},
                              {"start", c.distanceToStart},
                              {"end", c.endDistance},
                              {"y", c.yCoord},
                              {"pieces", pieces[i].count},
                              {"enterTriggerPieces", pieces[i].enter},
                              {"exitTriggerPieces", pieces[i].exit}});
    }
    out["endMarker"] = Vec(spawner->endMarkerPos);
    out["endVisual"] = Vec(spawner->endVisualPos);
    out["numberOfRewards"] = spawner->numberOfRewards;
    if (reviveAt >= 0) out["revive"] = ReviveAt(*spawner, bm, static_cast<float>(reviveAt));

    {
        cadence::TextOut text(to);
        if (json) {
            text << out.dump() << '\n';
        } else {
            auto fixed = [&text](float v) -> cadence::TextOut& { return text.Fixed(v, 3); };
            text << "level " << level << " on " << DifficultyName(tab) << " ("
                 << (!read.named ? "the chart names no tabs: every note" : NoteTabName(read.used)) << "): " << notes.size()
                 << " notes, baseSpeed ";
            fixed(bm->baseSpeed) << ", timerDelayStart ";
            fixed(BattleManager::settings.timerDelayStart) << "\n";
            if (!speeds.empty()) {
                text << "speed curve (" << speeds.knots().size() << " knots, time speed):";
                for (const SpeedCurve::Knot& k : speeds.knots()) {
                    text << " ";
                    fixed(static_cast<float>(k.time)) << " ";
                    fixed(static_cast<float>(k.speed));
                }
                text << "\n";
            }
            text << "posZWhenTimerStart ";
            fixed(spawner->posZWhenTimerStart) << "\n";
            text << "chosen beats (" << spawner->ListSpawnTime.size() << "):\n";
            for (const auto& b : spawner->ListSpawnTime) {
                text << "  beat " << b.originalBeatIndex << " at ";
                fixed(b.timer) << " centre ";
                fixed(b.timeToGetIntoCenter) << "\n";
            }
            text << "placements (" << spawner->myListSpawnInfo.size() << "):\n";
            for (const auto& s : spawner->myListSpawnInfo) {
                text << "  " << s->index << " " << s->strObstacle << " enter ";
                fixed(s->timeToEnter) << " exit ";
                fixed(s->timeToExit) << " distanceToStart ";
                fixed(s->distanceToStart) << " y ";
                fixed(s->spawnPosY) << " z ";
                fixed(s->spawnPosZ) << (s->nonDurationType ? " reward" : "") << " centre ";
                fixed(s->timeToGetIntoCenter) << "\n";
            }
            text << "beat list (" << spawner->lstBeatInfo.size() << "):\n";
            for (const auto& b : spawner->lstBeatInfo) {
                text << "  " << b.index << " at ";
                fixed(b.beatTimer) << " window ";
                fixed(b.safeBeatDuration) << (b.isMain ? " main" : "") << "\n";
            }
            text << "floor spans (" << spawner->lstFloorSpan.size() << "):\n";
            for (const auto& f : spawner->lstFloorSpan) {
                text << "  ";
                fixed(f.distanceToStart) << " .. ";
                fixed(f.endDistance) << " at y ";
                fixed(f.yCoord) << "\n";
            }
            text << "connectors (" << spawner->lstNewConnectInfo.size() << "):\n";
            for (const auto& c : out["connectors"]) {
                text << "  ";
                fixed(c["timeToEnter"].get<float>()) << " .. ";
                fixed(c["timeToExit"].get<float>()) << " s, z ";
                fixed(c["start"].get<float>()) << " .. ";
                fixed(c["end"].get<float>()) << " at y ";
                fixed(c["y"].get<float>()) << ", " << c["pieces"].get<int>() << " piece(s), enter trigger on "
                                            << c["enterTriggerPieces"].dump() << ", exit trigger on "
                                            << c["exitTriggerPieces"].dump() << "\n";
            }
            text << "end marker at z ";
            fixed(spawner->endMarkerPos.z) << ", y ";
            fixed(spawner->endMarkerPos.y) << "\n";
            text << "numberOfRewards " << spawner->numberOfRewards << "\n";
            if (out.contains("revive")) {
                const auto& r = out["revive"];
                text << "revive at ";
                fixed(r["checkPoint"].get<float>()) << ": runner at (";
                fixed(r["runner"][0].get<float>()) << ", ";
                fixed(r["runner"][1].get<float>()) << ", ";
                fixed(r["runner"][2].get<float>()) << "), clock ";
                fixed(r["timer"].get<float>()) << ", spawn cursor " << r["spawnIndex"].get<int>() << ", connector cursor "
                                               << r["connectorIndex"].get<int>() << ", centre cursor "
                                               << r["centerIndex"].get<int>() << ", next camera cue "
                                               << r["nextCueIndex"].get<int>() << "\n";
            }
        }
        if (!text.FlushStdout()) status = exitcode::kFailed;
    }
    world.Reset();
    // The reset took the stored templates with it.
    engine::Resources::ClearCache();
    return status;
}
