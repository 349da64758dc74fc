#pragma once
// The content reader: turns a level's chart (a Standard MIDI File, as it comes from the content server)
// into the notes the course is laid on.
//
// We read the file ourselves rather than through a MIDI library: charts come from many authoring tools,
// and we want one reader that repairs what the common tools get wrong, says exactly where a broken file
// breaks, and never reads outside the buffer it is given.
#include "data/NoteTab.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class NoteDataType : int32_t { Single = 0, Multi = 1, Slash = 2, Shake = 3 };

// Accepts the tab names (any letter case) and their numbers 0-4.
bool ParseNoteTab(std::string_view text, NoteTab& tab);

// One note as the game receives it. Only timeAppear drives the course; the rest is there for tools and
// for the visualiser.
struct NoteData {
    float timeAppear = 0;  // seconds from the start of the song
    int nodeID = 0;        // the note's key (MIDI note number 0-127)
    float duration = 0;    // seconds from note-on to its note-off
    int stringIndex = 0;   // index of the chart track the note was read from
    int noteOrder = 0;     // position in the delivered list
    NoteDataType type = NoteDataType::Single;  // Multi when another delivered note starts at the same time
};

// A chart read at full precision, for the chart command, the tools and the tests.
struct ChartNote {
    double time = 0;      // seconds
    double duration = 0;  // seconds
    int key = 0;
    int channel = 0;
    int velocity = 0;
    int track = 0;  // index of the track chunk, in file order
};

struct Chart {
    int format = 0;
    bool smpte = false;
    double tempo = 120;                   // first tempo in beats per minute (120 when the chart has none)
    std::vector<std::string> trackNames;  // by track index; empty when a track has no name
    std::vector<ChartNote> notes;         // ascending time, equal times in file order
    std::vector<std::string> warnings;    // repairs made while reading
};

// Reads a chart. `trackName` empty: every note. Otherwise the notes of the tracks with that name (letter
// case and surrounding spaces ignored); a chart with no track of that name gives all its notes.
// Returns false with `error` (what is wrong and at which byte) when nothing usable can be read.
bool ReadChart(std::span<const uint8_t> bytes, std::string_view trackName, Chart& chart, std::string& error);

// Which tab's track a chart with these track names gives for `asked`: that tab's when the chart has it,
// else the nearest tab it has (the easier of two as near). None when the chart names no tab at all: every
// note then belongs to every tab.
std::optional<NoteTab> ChartTabFor(const std::vector<std::string>& trackNames, NoteTab asked);

class NoteGeneration {
public:
    // The tab asked for and the one whose notes were delivered.
    struct TabRead {
        NoteTab asked = NoteTab::Easy;
        NoteTab used = NoteTab::Easy;
        // The chart names its tabs; false: it names none, and every note was delivered.
        bool named = false;
    };

    using Completion = std::function<void(const std::vector<NoteData>& notes, float tempo)>;
    using ErrorCallback = std::function<void(const std::string& error)>;

    // Reads the notes of `tab` (the nearest tab the chart has when it lacks this one, with a warning) and
    // calls exactly one of the callbacks before returning; `read`, when given, says which tab was read.
    // Repairs are logged as warnings.
    static void GetNotes(std::span<const uint8_t> bytes, NoteTab tab, const Completion& completion,
                         const ErrorCallback& error, TabRead* read = nullptr);

    // The notes GetNotes delivers for a read chart.
    static std::vector<NoteData> ToNoteData(const Chart& chart);
};
