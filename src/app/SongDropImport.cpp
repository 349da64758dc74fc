#include "app/SongDropImport.h"

#include "data/ConfigManager.h"
#include "data/PlayerLibrary.h"
#include "app/Modules.h"
#include "platform/GameObject.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Trace.h"
#include "screens/MainScreen.h"
#include "screens/PopupMessage.h"
#include "track/Obstacle.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace cadence::songdrop {

namespace {
struct Job {
    songimport::ImportRequest request;
    std::map<std::string, float> durations;  // read on the main thread: templates are not for workers
    std::atomic<double> fraction{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> stop{false};  // the window is closing: the import ends at its next block
    bool ok = false;
    songimport::ImportResult result;
    std::string error;
    std::thread worker;
};

std::unique_ptr<Job> g_job;
std::string g_joining;  // a level imported that waits for the song list to take it
// -1 matches no real percentage, so the first ShowProgress(0) of a job gets past the equality
// check.
int g_shownPercent = -1;

bool OnSongList() {
    MainScreen* m = MainScreen::instance.get();
    return m && m->gameObject()->activeInHierarchy() && !MainScreen::choice.isLoadingScene;
}

// Tries the base name, then adds 2, 3 and so on until the shipped config, the live catalogue and
// the disk all lack it: with "song" and "song2" taken, the result is "song3". The cut to 44 comes
// before the number, so a suffixed name can be longer.
std::string FreeName(const songimport::ImportModule& module, const std::string& file) {
    std::set<std::string> taken;
    if (auto text = engine::Resources::LoadText("Config/SceneCfg")) {
        // Parsing without exceptions yields a non-object for malformed text, which leaves this set
        // empty.
        engine::Json j = engine::Json::parse(text->text, nullptr, false);
        if (j.is_object())
            for (auto it = j.begin(); it != j.end(); ++it) taken.insert(it.key());
    }
    const std::string base = module.NameFromFile(file).substr(0, 44);
    std::string name = base;
    std::error_code ec;
    for (int i = 2; taken.count(name) || ConfigManager::catalogue.dicSceneCfg.Contains(name) || fs::exists(PlayerLibrary::FolderOf(name), ec); ++i)
        name = base + std::to_string(i);
    return name;
}

// Needs a live g_job for the title. Poll may call it repeatedly, but the popup changes only when
// the whole percentage does.
void ShowProgress(int percent) {
    if (percent == g_shownPercent) return;
    g_shownPercent = percent;
    const std::string text = "Importing \"" + g_job->request.title + "\"... " + std::to_string(percent) + "%";
    PopupMessage* p = PopupMessage::instance.get();
    if (p && p->label && dynamic_cast<PopUpAdsLoading*>(p)) p->label->SetText(text);
    else PopUpAdsLoading::CreateMessage(text);
}
}  // namespace

void Start(const std::string& path) {
    if (g_job || !g_joining.empty()) {
        PopupNetworkError::CreateMessage("One song at a time: wait for the import to finish", 3, false);
        return;
    }
    if (!OnSongList()) {
        PopupNetworkError::CreateMessage("Drop songs on the song list to add them", 3, false);
        return;
    }
    std::string error;
    const songimport::ImportModule* module = LoadImportModule(error);
    if (!module) {
        engine::Debug::LogWarning("import: " + error);
        PopupNetworkError::CreateMessage("Cannot import this song: " + error, 6, false);
        return;
    }
    auto job = std::make_unique<Job>();
    job->request.file = path;
    job->request.name = FreeName(*module, path);
    job->request.title = fs::path(path).stem().string();
    for (const char* a : {"Jump", "Rope", "Slide", "OldHurdle", "Climb", "Swing"})
        if (engine::GameObject* t = engine::Resources::Load(std::string("Prefabs/Obstacle/") + a))
            if (Obstacle* o = t->GetComponent<Obstacle>()) job->durations[a] = o->GetRealDuration();
    engine::Debug::Log("import: " + path + " as " + job->request.name);
    engine::Trace::Write("import_start", {{"file", path}, {"name", job->request.name}});
    g_job = std::move(job);
    g_shownPercent = -1;
    ShowProgress(0);
    Job* j = g_job.get();
    j->request.stopRequested = [j] { return j->stop.load(); };
    j->worker = std::thread([j, module] {
        auto durationOf = [j](const std::string& n) -> std::optional<float> {
            auto it = j->durations.find(n);
            return it == j->durations.end() ? std::nullopt : std::optional<float>(it->second);
        };
        j->ok = module->ImportSong(j->request, durationOf, [j](double f, const char*) { j->fraction = f; },
                                       j->result, j->error);
        j->finished = true;
    });
}

void Poll() {
    if (g_job) {
        if (!g_job->finished) {
            ShowProgress(static_cast<int>(g_job->fraction * 100));
            return;
        }
        // Join before the Job is destroyed, since destroying a joinable std::thread terminates the
        // program.
        g_job->worker.join();
        std::unique_ptr<Job> job = std::move(g_job);
        PopupMessage::DestroyPopup();
        engine::Trace::Write("import_done", {{"name", job->result.name}, {"ok", job->ok}, {"error", job->error}});
        if (job->ok) {
            // Keeps Start refusing after g_job is gone; if the song list is showing, the level
            // joins the catalogue in this same call.
            g_joining = job->result.name;
            PopupNetworkError::CreateMessage("Added \"" + job->result.title + "\" to your songs", 3, false);
        } else {
            engine::Debug::LogWarning("import: " + job->error);
            PopupNetworkError::CreateMessage("Cannot import this song: " + job->error, 6, false);
        }
    }
    // The catalogue only changes under the song list, where nothing holds on to its entries.
    if (!g_joining.empty() && OnSongList()) {
        PlayerLibrary::AddToCatalogue(ConfigManager::catalogue.dicSceneCfg, g_joining);
        g_joining.clear();
        MainScreen::instance->OnInit();
    }
}

bool Busy() { return g_job != nullptr || !g_joining.empty(); }

void Reset() {
    // Whatever the import had written goes with its work folder; the library stays as it was.
    if (g_job) g_job->stop = true;
    if (g_job && g_job->worker.joinable()) g_job->worker.join();
    if (g_job && g_job->finished && !g_job->ok && g_job->result.fault == songimport::ImportFault::Stopped)
        engine::Debug::Log("import: " + g_job->request.file + " stopped; nothing was added to your songs");
    g_job.reset();
    g_joining.clear();
    g_shownPercent = -1;
}

}  // namespace cadence::songdrop
