#include "app/CheckCommand.h"

#include "app/ExitCodes.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "platform/Animator.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Resources.h"
#include "platform/World.h"
#include "platform/net/WebRequest.h"
#include "song/ContentReader.h"
#include "song/LevelDownload.h"
#include "song/PlaybackManager.h"
#include "track/Obstacle.h"
#include "track/SpeedCurve.h"
#include "track/Spawner.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <span>

namespace fs = std::filesystem;

namespace cadence {

namespace {

// Every problem once, in the order found.
class Problems {
public:
    // A reader that refuses a whole file lists its reasons below one heading line: each reason is a
    // problem of its own (it carries its file and member).
    void Add(const std::string& p) {
        size_t nl = p.find("\n  ");
        if (nl == std::string::npos) {
            if (seen_.insert(p).second) list_.push_back(p);
            return;
        }
        while (nl != std::string::npos) {
            const size_t from = nl + 3;
            nl = p.find("\n  ", from);
            Add(p.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        }
    }
    const std::vector<std::string>& list() const { return list_; }

private:
    std::set<std::string> seen_;
    std::vector<std::string> list_;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The file of an asset path as the search roots find it (the first root that has it).
std::string AssetFile(const std::string& rel) { return engine::Resources::FindAssetFile(rel); }

std::string CatalogueFile() {
    for (const char* ext : {".json", ".txt"})
        if (std::string f = AssetFile(std::string("Resources/Config/SceneCfg") + ext); !f.empty()) return f;
    return {};
}

// Every scene name the game can open: the build list, the catalogue's levels and every scene file.
std::vector<std::string> SceneNames() {
    std::vector<std::string> names = engine::World::Get().buildScenes();
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg) names.push_back(name);
    for (const auto& root : engine::Resources::SearchRoots()) {
        std::error_code ec;
        for (auto& e : fs::directory_iterator(fs::path(root) / "Scenes", ec))
            if (e.is_regular_file() && e.path().extension() == ".json") names.push_back(e.path().stem().string());
    }
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (auto& n : names)
        if (seen.insert(n).second) unique.push_back(n);
    return unique;
}

// The catalogue through the game's own reader (types and ranges, camera cues), then what the reader
// leaves to the designer: ids that two levels share.
void CheckCatalogue(const std::string& file, Problems& problems) {
    auto text = engine::Resources::LoadText("Config/SceneCfg");
    if (file.empty() || !text) {
        problems.Add("Resources/Config/SceneCfg.json: the level catalogue is missing from every assets folder");
        return;
    }
    // Every level read whole, as playing it would: each one's faults are logged.
    if (ConfigManager::LoadConfig(text->text, file)) ConfigManager::catalogue.dicSceneCfg.ReadEveryLevel();
    std::map<int, std::string> byId;
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg) {
        auto [it, fresh] = byId.emplace(cfg.id, name);
        if (!fresh)
            problems.Add(file + ": " + Quoted(name) + ".id: " + std::to_string(cfg.id) + " is the id of " +
                         Quoted(it->second) + " too");
    }
}

// Every animator controller under Animators/, through the game's loader, whether or not a template names
// it (the first assets folder that has a path is the one the game reads). Its problems are logged.
void CheckAnimatorControllers() {
    std::set<std::string> seen;
    for (const auto& root : engine::Resources::SearchRoots()) {
        const fs::path dir = fs::path(root) / "Animators";
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(dir, ec)) {
            if (!e.is_regular_file() || e.path().extension() != ".json") continue;
            const std::string rel = "Animators/" + fs::relative(e.path(), dir).generic_string();
            if (seen.insert(rel).second) engine::Resources::LoadAsset<engine::AnimatorController>(rel);
        }
    }
}

// The physics layer file the game reads at start-up.
void CheckLayerFile(Problems& problems) {
    const std::string file = AssetFile("Physics.json");
    if (file.empty()) return;
    engine::ReadContext ctx(file);
    engine::Physics::LoadLayerSettings(file, ctx);
    for (const auto& e : ctx.errors()) problems.Add(e);
}

// Every name of a level's obstacle sequence must be a rest or a template with an Obstacle, as the pool
// that lays the course reads them.
void CheckSequence(const std::vector<std::string>& names, const std::string& where, Problems& problems) {
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (Spawner::IsEmptySpace(name)) continue;
        engine::GameObject* tpl = engine::Resources::Load("Prefabs/Obstacle/" + name);
        if (tpl && tpl->GetComponent<Obstacle>()) continue;
        problems.Add(where + ".lstObstacleStr[" + std::to_string(i) + "]: obstacle " + Quoted(name) +
                     (tpl ? " has no Obstacle component in Prefabs/Obstacle/" : " has no template Prefabs/Obstacle/") + name);
    }
}

// Each scene built as the game builds it (objects, templates, overrides, references), without running it;
// a level's scene also holds the spawner whose sequence is checked.
void CheckScenes(const std::string& catalogueFile, Problems& problems) {
    for (const std::string& name : SceneNames()) {
        const std::string file = AssetFile("Scenes/" + name + ".json");
        const SceneCfg* cfg = ConfigManager::catalogue.dicSceneCfg.Find(name);
        if (file.empty()) {
            problems.Add((cfg ? catalogueFile + ": level " + Quoted(name) : "BuildScenes.json: scene " + Quoted(name)) +
                         ": no scene file Scenes/" + name + ".json in any assets folder");
            continue;
        }
        engine::ReadContext ctx(file);
        std::vector<engine::GameObject*> tops = engine::ContentBuilder::BuildSceneForCheck(file, ctx);
        for (const auto& e : ctx.errors()) problems.Add(e);
        if (!cfg || !ctx.ok()) continue;
        BattleManager* controller = nullptr;
        for (engine::GameObject* top : tops)
            if (!controller) controller = top->GetComponentInChildren<BattleManager>(true);
        if (controller && !controller->speedCurve.is_null()) {
            std::string problem;
            SpeedCurve::Read(controller->speedCurve, problem);
            if (!problem.empty()) problems.Add(file + ": BattleManager speedCurve" + (problem[0] == '[' ? "" : ": ") + problem);
        }
        Spawner* spawner = nullptr;
        for (engine::GameObject* top : tops)
            if (!spawner) spawner = top->GetComponentInChildren<Spawner>(true);
        if (!spawner) {
            problems.Add(file + ": level " + Quoted(name) + " has no Spawner");
            continue;
        }
        // The scene's own sequence wins; without one the catalogue's is laid.
        if (!spawner->lstObstacleStr.empty()) CheckSequence(spawner->lstObstacleStr, file + ": Spawner", problems);
        else CheckSequence(cfg->Obstacles(), catalogueFile + ": " + Quoted(name), problems);
    }
}

// Fetched as the game fetches it, waited for at most a minute.
std::shared_ptr<LevelDownload> Fetch(LevelDownload::File file, const std::string& url) {
    auto download = LevelDownload::Start(file, url);
    download->Await(60);
    return download;
}

std::string RequestFailure(const engine::WebRequest& r) {
    if (!r.isDone()) return "no answer within 60 s";
    if (r.isHttpError()) return "HTTP " + std::to_string(r.responseCode());
    return r.error();
}

// With a local content folder, every level's chart (readable, with notes on Easy) and song (decodable),
// fetched and read as the game fetches and reads them.
void CheckLevelFiles(Problems& problems) {
    const std::string& prefix = PlaybackManager::content.prefixUrl;
    if (prefix.rfind("file://", 0) != 0) return;
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg) {
        const std::string chartUrl = PlaybackManager::BuildUrl(prefix, name, ".bin");
        auto chart = Fetch(LevelDownload::File::Chart, chartUrl);
        const engine::WebRequest& chartRequest = chart->request();
        if (!chartRequest.isDone() || chartRequest.isNetworkError() || chartRequest.isHttpError()) {
            problems.Add(chartUrl + ": level " + Quoted(name) + ": the chart cannot be read: " + RequestFailure(chartRequest));
        } else {
            const auto& bytes = chart->bytes();
            bool read = false;
            size_t notes = 0;
            std::string error;
            NoteGeneration::GetNotes(
                std::span<const uint8_t>(bytes.data(), bytes.size()), NoteTab::Easy,
                [&](const std::vector<NoteData>& n, float) {
                    read = true;
                    notes = n.size();
                },
                [&](const std::string& e) { error = e; });
            if (!read) problems.Add(chartUrl + ": level " + Quoted(name) + ": not a chart: " + error);
            else if (notes == 0) problems.Add(chartUrl + ": level " + Quoted(name) + ": the chart has no notes on Easy");
        }
        const std::string songUrl = PlaybackManager::BuildUrl(prefix, name, ".mp3");
        auto song = Fetch(LevelDownload::File::Song, songUrl);
        const engine::WebRequest& songRequest = song->request();
        if (!songRequest.isDone() || songRequest.isNetworkError() || songRequest.isHttpError())
            problems.Add(songUrl + ": level " + Quoted(name) + ": the song cannot be read: " + RequestFailure(songRequest));
        else if (!song->clip())
            problems.Add(songUrl + ": level " + Quoted(name) + ": not a song: " + songRequest.error());
    }
}

}  // namespace

int RunCheckCommand() {
    Problems problems;
    // Whatever the game's readers refuse they log as an error, with the file and the member.
    const int listener = engine::Debug::AddListener([&problems](const std::string& message, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error || type == engine::LogType::Exception || type == engine::LogType::Assert)
            problems.Add(message);
    });
    for (const auto& p : engine::ContentBuilder::CheckAll()) problems.Add(p);
    CheckAnimatorControllers();
    CheckLayerFile(problems);
    const std::string catalogue = CatalogueFile();
    CheckCatalogue(catalogue, problems);
    CheckScenes(catalogue, problems);
    CheckLevelFiles(problems);
    engine::Debug::RemoveListener(listener);
    engine::World::Get().Reset();
    engine::Resources::ClearCache();

    for (const auto& p : problems.list()) std::cout << p << "\n";
    const size_t n = problems.list().size();
    std::cout << (n == 0 ? "no problems\n" : std::to_string(n) + " problem(s)\n");
    return n == 0 ? exitcode::kOk : exitcode::kBadContent;
}

}  // namespace cadence
