#pragma once
// What a song card tells about a level's song before it is played: its length, its tempo, the
// difficulties its chart holds, and where its song lies on this machine (for the preview). Read from the
// chart and the song when both are on disk (the player's own songs, or content served from a folder);
// a level whose files are only on a server shows no facts until they are.
#include "data/TempoRange.h"
#include "level/NoteTab.h"

#include <string>
#include <vector>

struct SongFacts {
    bool known = false;           // the chart and the song could be read
    double lengthSeconds = 0;     // the song's exact length
    double bpm = 0;               // the chart's tempo
    TempoRange tempos;            // the tempos an imported song settles on (unknown for the others)
    double firstNote = 0;         // seconds of song to the chart's first note: where its beats start
    std::vector<NoteTab> tabs;    // the difficulties the chart names, easiest first (Easy when it names none)
    std::string songFile;         // the song on disk, "" when there is none
    std::string problem;          // why the facts are unknown ("" for content on a server)

    // The facts of a level, read once and kept.
    static const SongFacts& Of(const std::string& levelName);
    // Forgets what was read (a level removed, a new content address, tests).
    static void Forget();

    // The card's line: "3:12 · 96 BPM", "3:12 · 96–140 BPM" for a song whose tempo changes ("" when
    // unknown).
    std::string Line() const;
    // The players' names of the difficulties: Beginner, Easy, Normal, Hard, Expert.
    static const char* TabTitle(NoteTab tab);
    // The file a level's content address names on disk ("" when it is not a folder).
    static std::string LocalContentFile(const std::string& levelName, const char* extension);
};
