#pragma once
#include <cstdio>
#include <string>
#include <vector>

// `cadencerun course --level N [--chart FILE] [--json]`: lays a level's course through the game's own code
// (the level scene loaded, the spawner prepared on the level's notes) and prints it. The resource roots
// and the data directory are set up by the caller. Exit status 0, or 1 with a message naming what failed.
// The course goes to `out` (standard output unless a test captures it).
int RunCourseCommand(const std::string& level, const std::string& chartFile, bool json, std::FILE* out = stdout);

// The notes of a level's chart as the game reads them: a local chart file when given, else the level's
// chart from the content server. False with `error` when there are none.
bool LoadCourseNotes(const std::string& level, const std::string& chartFile, std::vector<float>& notes, std::string& error);
