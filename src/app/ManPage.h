#pragma once
// The manual page of cadencerun, written from the command line's own table of subcommands and options
// (the one --help prints), so the two cannot drift apart. The exit status and the files are one table
// each, printed at the foot of --help and in the page.
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cadence {

struct ManItem {
    std::string term, text;
};

const std::vector<ManItem>& ExitStatusItems();
const std::vector<ManItem>& FileItems();
const std::vector<ManItem>& EnvironmentItems();

// The foot of the top-level --help: the exit status and the files, as plain text.
std::string HelpFooter();

// The whole page in roff (man(7)) for section 6.
std::string ManPage(const CLI::App& app);

}  // namespace cadence
