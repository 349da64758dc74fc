#pragma once
#include <cstdio>
#include <string>
#include <vector>

// `cadencerun course --level N [--chart FILE] [--revive-at S] [--json]`: lays a level's course through the
// game's own code (the level scene loaded, the spawner prepared on the level's notes) and prints it, with
// each connector's pieces and, for --revive-at (S >= 0), where a revive at that checkpoint puts the runner.
// The resource roots and the data directory are set up by the caller. Exit status as in app/ExitCodes.h.
// The course goes to `out` (standard output unless a test captures it).
int RunCourseCommand(const std::string& level, const std::string& chartFile, bool json, std::FILE* out = stdout,
                     double reviveAt = -1);

// The notes of a level's chart as the game reads them: a local chart file when given, else the level's
// chart from the content server. False with `error` when there are none.
bool LoadCourseNotes(const std::string& level, const std::string& chartFile, std::vector<float>& notes, std::string& error);
