#include "app/ManPage.h"

#include "app/ExitCodes.h"
#include "app/Frontend.h"
#include "app/Modules.h"
#include "import/ImportModule.h"
#include "platform/Screen.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

namespace cadence {

const std::vector<ManItem>& ExitStatusItems() {
    using namespace exitcode;
    static const std::vector<ManItem> items = {
        {std::to_string(kOk), "the run did what was asked"},
        {std::to_string(kFailed),
         "something the run needs could not be done: a file or folder cannot be read or written, no window can open, "
         "a console command failed"},
        {std::to_string(kUsage),
         "the command line is wrong: an unknown subcommand, option or value, a level not in the catalogue, options "
         "that cannot go together, an import name that is invalid or taken"},
        {std::to_string(kUnfinished),
         "the run stopped before it did all that was asked: the frame limit came first, a screen or entry it waited "
         "for never showed, it ended before a screenshot"},
        {std::to_string(kTooFewCoins), "a locked level costs more coins than the balance holds"},
        {std::to_string(kAdNotWatched), "the advertisement that unlocks a level was not watched to the end"},
        {std::to_string(kBadContent),
         "the content is faulty: a level's chart or song cannot be had, check found problems, or a song given to "
         "import makes no level"},
        {std::to_string(kSignalBase + 2) + ", " + std::to_string(kSignalBase + 15),
         "a headless run stopped by SIGINT or SIGTERM, after finishing its frame, saving and writing its summary"},
    };
    return items;
}

const std::vector<ManItem>& FileItems() {
    static const std::vector<ManItem> items = {
        {"$XDG_DATA_HOME/cadencerun/",
         "the player's data (~/.local/share/cadencerun/ when XDG_DATA_HOME is not set; --data-dir elsewhere): "
         "progress, settings and preferences, the imported songs, the log cadencerun.log and the analytics journal"},
        {std::string("PREFIX/") + kInstalledDataFolder + "/",
         "the shipped content: assets/ (scenes, interface, animators) and cdn/ (the levels' charts and songs); "
         "PREFIX is the folder above the one that holds the binary"},
        {std::string("PREFIX/") + kInstalledModuleFolder + "/",
         std::string("the window module ") + kFrontendModuleFile + " and the song import module " +
             songimport::kImportModuleFile + ", loaded when first needed"},
    };
    return items;
}

const std::vector<ManItem>& EnvironmentItems() {
    static const std::vector<ManItem> items = {
        {"XDG_DATA_HOME", "where the player's data folder cadencerun/ is made"},
        {"CADENCE_ROOT", "a folder holding assets/ and cdn/, used instead of the installed content"},
        {kFrontendModuleVariable, "the window module's file, instead of the installed one"},
        {songimport::kImportModuleVariable, "the song import module's file, instead of the installed one"},
        {"CADENCE_FONT", "the font of the interface (DejaVu Sans by default)"},
    };
    return items;
}

std::string HelpFooter() {
    std::ostringstream o;
    const auto table = [&o](const char* title, const std::vector<ManItem>& items) {
        o << "\n" << title << ":\n";
        for (const auto& i : items) {
            if (i.term.size() < 10) o << "  " << i.term << std::string(10 - i.term.size(), ' ') << i.text << "\n";
            else o << "  " << i.term << "\n            " << i.text << "\n";
        }
    };
    table("Exit status", ExitStatusItems());
    table("Files", FileItems());
    return o.str();
}

namespace {

// Text for a roff line: backslashes doubled, hyphens as minus signs (as options are typed), and a line
// never starting with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

void Items(std::ostringstream& o, const std::vector<ManItem>& items) {
    for (const auto& i : items) o << ".TP\n.B " << Roff(i.term) << "\n" << Roff(i.text) << "\n";
}

// The value an option takes, as --help names it, without the value's type when a check says more
// ("NUMBER in [0, 1]" for "FLOAT:NUMBER in [0, 1]").
std::string ValueName(const CLI::Option& opt) {
    const std::string t = opt.get_type_name();
    const size_t colon = t.find(':');
    return colon == std::string::npos ? t : t.substr(colon + 1);
}

// The options of one command, as --help lists them (hidden ones, of an empty group, left out), except
// those in `shown` (the options every command takes, listed once).
void Options(std::ostringstream& o, const CLI::App& app, bool positionals, const std::vector<std::string>& shown) {
    for (const CLI::Option* opt : app.get_options()) {
        if (opt->get_group().empty() || opt->get_positional() != positionals) continue;
        const auto& longNames = opt->get_lnames();
        if (!longNames.empty() && std::find(shown.begin(), shown.end(), longNames.front()) != shown.end()) continue;
        o << ".TP\n";
        if (positionals) {
            o << "\\fI" << Roff(opt->get_name(true)) << "\\fR\n";
        } else {
            std::string names;
            for (const auto& s : opt->get_snames()) names += (names.empty() ? "" : ", ") + std::string("\\fB\\-") + Roff(s) + "\\fR";
            for (const auto& l : longNames) names += (names.empty() ? "" : ", ") + std::string("\\fB\\-\\-") + Roff(l) + "\\fR";
            if (opt->get_expected_max() != 0 && !ValueName(*opt).empty()) names += " \\fI" + Roff(ValueName(*opt)) + "\\fR";
            o << names << "\n";
        }
        o << Roff(opt->get_description()) << "\n";
    }
}

}  // namespace

std::string ManPage(const CLI::App& app) {
    std::ostringstream o;
    const auto subcommands = app.get_subcommands([](const CLI::App*) { return true; });
    o << ".TH CADENCERUN 6 \"\" \"cadencerun " << Roff(engine::Application::version()) << "\" \"Games\"\n";
    o << ".SH NAME\ncadencerun \\- a runner set to music\n";
    o << ".SH SYNOPSIS\n.B cadencerun\n[\\fIOPTION\\fR]...\n.br\n";
    for (const CLI::App* sub : subcommands) o << ".B cadencerun " << Roff(sub->get_name()) << "\n[\\fIOPTION\\fR]...\n.br\n";
    o << ".SH DESCRIPTION\n"
         "A runner set to music: pick a song, and your runner crosses an obstacle course laid on its notes, reaching "
         "every obstacle on its beat. Steer sideways into the rewards; they refill the stamina the obstacles spend.\n"
         ".PP\n"
         "Every song has five difficulties, Beginner, Easy, Normal, Hard and Expert, each laid on the notes of its tab of the "
         "chart (SupperEasy, Easy, Medium, Hard, Expert); a harder one lays more rewards and obstacles. "
         "Each keeps its own best score and stars; coins and unlocks are the song's. Pick one on the song list, or "
         "with \\fB\\-\\-tab\\fR \\fINAME\\fR of \\fBplay\\fR and \\fBcourse\\fR; Easy until one is picked.\n"
         ".PP\n"
         "With no command, \\fBcadencerun\\fR opens the game in a window (with no display it plays the first level "
         "headless with the autoplayer, saying so). Options of \\fBplay\\fR given without a command mean \\fBplay\\fR.\n";
    o << ".SH OPTIONS\nEvery command takes these options, but for \\fB\\-\\-version\\fR, which stands alone.\n";
    Options(o, app, false, {});
    std::vector<std::string> common;
    for (const CLI::Option* opt : app.get_options())
        if (!opt->get_lnames().empty()) common.push_back(opt->get_lnames().front());
    o << ".SH COMMANDS\n";
    for (const CLI::App* sub : subcommands) {
        o << ".SS \"" << Roff(sub->get_name()) << "\"\n" << Roff(sub->get_description()) << "\n.PP\n";
        Options(o, *sub, true, common);
        Options(o, *sub, false, common);
    }
    o << ".SH EXIT STATUS\nEvery command gives a code the same meaning; a message on standard error says what went wrong.\n";
    Items(o, ExitStatusItems());
    o << ".SH ENVIRONMENT\n";
    Items(o, EnvironmentItems());
    o << ".SH FILES\n";
    Items(o, FileItems());
    return o.str();
}

}  // namespace cadence
