#include "app/ImportCommand.h"
#include "app/ScopedSignals.h"
#include "app/TextOut.h"

#include "app/ExitCodes.h"

#include "data/PlayerLibrary.h"
#include "app/Modules.h"
#include "platform/GameObject.h"
#include "platform/Json.h"
#include "platform/Resources.h"
#include "track/Obstacle.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace cadence {

namespace {
// The names of the shipped levels: a library level cannot take one.
std::set<std::string> ShippedNames() {
    std::set<std::string> names;
    auto text = engine::Resources::LoadText("Config/SceneCfg");
    // A missing file gives an empty set, so no name is then reserved.
    if (!text) return names;
    // Parsing without exceptions turns bad JSON into a discarded value, which is no object and so
    // also ends as an empty set.
    engine::Json j = engine::Json::parse(text->text, nullptr, false);
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it) names.insert(it.key());
    return names;
}

// Gives nullopt when the template does not load or has no Obstacle, leaving the importer to deal
// with an unknown duration.
std::optional<float> ObstacleDurationFromTemplate(const std::string& name) {
    engine::GameObject* tpl = engine::Resources::Load("Prefabs/Obstacle/" + name);
    Obstacle* o = tpl ? tpl->GetComponent<Obstacle>() : nullptr;
    if (!o) return std::nullopt;
    return o->GetRealDuration();
}

// A bar on a terminal; elsewhere (a log, a test) a line at each quarter.
class ProgressBar {
public:
    ProgressBar() : tty_(::isatty(2) != 0) {}
    void operator()(double fraction, const char* stage) {
        // Rounds to the nearest percent: 0.426 becomes 43.
        const int percent = static_cast<int>(fraction * 100 + 0.5);
        if (tty_) {
            if (percent == last_) return;
            last_ = percent;
            // At 43 percent, 43 * 30 / 100 fills 12 cells and leaves 18 dots. The width must not
            // exceed the length of the two literals below, which are cut to size by precision.
            const int width = 30, filled = percent * width / 100;
            std::fprintf(stderr, "\rimport: [%.*s%.*s] %3d%% %-10s", filled, "##############################",
                         width - filled, "..............................", percent, stage);
            if (percent >= 100) std::fprintf(stderr, "\n");
            std::fflush(stderr);
        } else if (percent / 25 != last_ / 25 || last_ < 0) {
            // Moves only when a line is printed: calls at 0, 10, 26, 40 and 51 print 0, 26 and 51.
            // The test for a negative value lets the first call through, as -1 / 25 is 0 too.
            last_ = percent;
            std::fprintf(stderr, "import: %d%% %s\n", percent, stage);
        }
    }
    // Ends the line of a half-drawn bar so the error starts on its own; a bar at 100 has already
    // ended its line.
    void Abandon() {
        if (tty_ && last_ >= 0 && last_ < 100) std::fprintf(stderr, "\n");
    }

private:
    bool tty_;
    // The percentage last shown, or -1 before anything was.
    int last_ = -1;
};

int ListLibrary() {
    std::vector<std::string> problems;
    const auto levels = PlayerLibrary::List(&problems);
    for (const auto& p : problems) std::cerr << "cadencerun: your song library: " << p << "; the level is left out\n";
    // The song list leaves out a level with a shipped level's name: so does the listing, and says why.
    const std::set<std::string> shipped = ShippedNames();
    size_t shown = 0;
    for (const auto& l : levels) {
        if (shipped.count(l.name)) {
            std::cerr << "cadencerun: your song library: " << l.folder
                      << " has the name of a shipped level; the song list leaves it out (import it again under another name)\n";
            continue;
        }
        ++shown;
    }
    if (shown == 0) {
        std::cout << "your song library is empty (" << PlayerLibrary::Root() << ")\n";
        return exitcode::kOk;
    }
    for (const auto& l : levels)
        if (!shipped.count(l.name)) std::cout << l.name << "\t" << OneLine(l.cfg.title) << "\n";
    std::cout << shown << " song(s) in " << PlayerLibrary::Root() << "\n";
    return exitcode::kOk;
}

// SIGINT and SIGTERM during an import: the work stops at its next block, its folder is removed and the
// command exits with kSignalBase + the signal. A second signal of the same kind ends the process at once
// (its folder is then removed by the next import, listing or game).
volatile std::sig_atomic_t g_importSignal = 0;
extern "C" void OnImportSignal(int sig) { g_importSignal = sig; }

class ImportSignals {
public:
    ImportSignals() : installed_((g_importSignal = 0, OnImportSignal)) {}

private:
    ScopedStopSignals installed_;
};
}  // namespace

int RunImportSubcommand(const ImportOptions& opts) {
    if (opts.list) return ListLibrary();
    if (!opts.remove.empty()) {
        std::string error;
        if (std::string why; !PlayerLibrary::IsValidName(opts.remove, why)) {
            std::cerr << "cadencerun: import --remove: \"" << opts.remove << "\" is not a level name: " << why << "\n";
            return exitcode::kUsage;
        }
        if (!PlayerLibrary::Remove(opts.remove, error)) {
            std::cerr << "cadencerun: import --remove: " << error << "\n";
            return exitcode::kFailed;
        }
        std::cout << "removed " << opts.remove << " from your song library\n";
        return exitcode::kOk;
    }
    ImportSignals signals;
    std::string error;
    const songimport::ImportModule* module = LoadImportModule(error);
    if (!module) {
        std::cerr << "cadencerun: import: " << error << "\n";
        return exitcode::kFailed;
    }
    songimport::ImportRequest req;
    req.file = opts.file;
    req.name = opts.name;
    req.title = opts.title;
    req.replace = opts.replace;
    req.takenNames = ShippedNames();
    req.stopRequested = [] { return g_importSignal != 0; };
    // Leftovers of imports that were killed go first.
    PlayerLibrary::List();
    songimport::ImportResult result;
    ProgressBar bar;
    const bool ok = module->ImportSong(req, ObstacleDurationFromTemplate, std::ref(bar), result, error);
    if (!ok) {
        bar.Abandon();
        if (const int sig = g_importSignal; sig != 0) {
            std::cerr << "cadencerun: import: stopped by signal " << sig << "; nothing was added to your song library\n";
            return exitcode::kSignalBase + sig;
        }
        std::cerr << "cadencerun: import: " << error << "\n";
        std::cerr << "cadencerun: import: nothing was added to your song library\n";
        switch (result.fault) {
            case songimport::ImportFault::Name: return exitcode::kUsage;
            case songimport::ImportFault::NotASong: return exitcode::kBadContent;
            default: return exitcode::kFailed;
        }
    }
    std::printf("imported %s: \"%s\" (%s, %.1f s), %.1f bpm, %zu beats; Easy %zu notes, one every %.2f s\n",
                result.name.c_str(), result.title.c_str(), result.format.c_str(), result.seconds, result.bpm,
                result.beats, result.notes[1], result.easySpacing);
    std::printf("  notes per tab: SupperEasy %zu, Easy %zu, Medium %zu, Hard %zu, Expert %zu\n", result.notes[0],
                result.notes[1], result.notes[2], result.notes[3], result.notes[4]);
    std::printf("  in %s; play it: cadencerun play --level %s\n", result.folder.c_str(), result.name.c_str());
    return exitcode::kOk;
}

}  // namespace cadence
