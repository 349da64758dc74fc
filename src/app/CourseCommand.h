#pragma once
#include "data/NoteTab.h"
#include "song/ContentReader.h"

#include <cstdio>
#include <string>
#include <vector>

// `cadencerun course --level N [--tab T] [--chart FILE] [--revive-at S] [--json]`: lays a level's course on
// the notes of one difficulty (`tab`) through the game's own code (the level scene loaded, the spawner
// prepared on the level's notes) and prints it, with each connector's pieces and, for --revive-at (S >= 0), where a revive at that checkpoint puts the runner.
// The resource roots and the data directory are set up by the caller. Exit status as in app/ExitCodes.h.
// The course goes to `out` (standard output unless a test captures it).
int RunCourseCommand(const std::string& level, const std::string& chartFile, bool json, std::FILE* out = stdout,
                     double reviveAt = -1, NoteTab tab = NoteTab::Easy);

// The notes of a level's chart on `tab` as the game reads them: a local chart file when given, else the
// level's chart from the content server. False with `error` when there are none; `read`, when given, says
// which of the chart's tabs gave them.
bool LoadCourseNotes(const std::string& level, const std::string& chartFile, std::vector<float>& notes, std::string& error,
                     NoteTab tab = NoteTab::Easy, NoteGeneration::TabRead* read = nullptr);
