#include "song/ContentReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <random>

#include "MidiBuilder.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "app/ChartCommand.h"
#include "app/ExitCodes.h"

namespace fs = std::filesystem;
using midi::Bytes;
using midi::Track;

namespace {

fs::path TempDir() {
    static testsupport::TempDir dir("cadence-song");
    return dir.path();
}

fs::path WriteFile(const std::string& name, const Bytes& bytes) {
    const fs::path p = TempDir() / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement. Callers
    // can hand the path to another process at once. An existing file of the same name is
    // overwritten.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

Bytes ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns what the command wrote to standard output. The exit status is dropped and a pipe that
// cannot be opened gives an empty string, so callers have to treat empty output as failure.
std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// Uses EXPECT and not ASSERT because a gtest ASSERT can only return from a void function. After a
// failed read the caller therefore goes on with whatever the chart holds, and must check the note
// count before indexing.
Chart MustRead(const Bytes& bytes, std::string_view track = "") {
    Chart chart;
    std::string error;
    EXPECT_TRUE(ReadChart(bytes, track, chart, error)) << error;
    return chart;
}

// Compares our reading of a file with python3-mido's: per track, in note-on order, times and durations
// within 0.1 ms; and our list as a whole in ascending time.
void ExpectAgreesWithMido(const fs::path& file, const std::string& track) {
    SCOPED_TRACE(file.string() + " track '" + track + "'");
    const std::string script = std::string(CADENCE_TEST_DIR) + "/mido_notes.py";
    // The quotes keep paths with spaces and an empty track name as single shell arguments; a path
    // containing a single quote would break the command.
    const std::string text = Run("/usr/bin/python3 '" + script + "' '" + file.string() + "' '" + track + "'");
    // Has to stop here on empty output, since the parse below would throw on it.
    ASSERT_FALSE(text.empty()) << "mido gave no output";
    const auto oracle = nlohmann::json::parse(text);

    const Chart chart = MustRead(ReadFile(file), track);
    EXPECT_NEAR(chart.tempo, oracle["tempo"].get<double>(), 1e-6);

    // The chart merges all tracks by time while the oracle lists notes per track, so ours are
    // regrouped first. The pointers refer into chart.notes, which must not change while they are
    // in use.
    std::map<int, std::vector<const ChartNote*>> ours;
    for (const ChartNote& n : chart.notes) ours[n.track].push_back(&n);
    size_t total = 0;
    for (const auto& [index, notes] : oracle["tracks"].items()) {
        // Indexing the map creates an empty list for a track we read no notes from, so such a
        // track fails on the size check and not on a lookup.
        const auto& mine = ours[std::stoi(index)];
        ASSERT_EQ(mine.size(), notes.size()) << "track " << index;
        total += notes.size();
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_NEAR(mine[i]->time, notes[i][0].get<double>(), 1e-4) << "track " << index << " note " << i;
            EXPECT_NEAR(mine[i]->duration, notes[i][1].get<double>(), 1e-4) << "track " << index << " note " << i;
            EXPECT_EQ(mine[i]->key, notes[i][2].get<int>()) << "track " << index << " note " << i;
        }
    }
    // The loop visits only tracks the oracle knows; this total also catches notes we put on some
    // other track.
    EXPECT_EQ(chart.notes.size(), total);
    for (size_t i = 1; i < chart.notes.size(); ++i) ASSERT_LE(chart.notes[i - 1].time, chart.notes[i].time);
}

std::vector<fs::path> ShippedCharts() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::path(CADENCE_SOURCE_DIR) / "cdn"))
        if (e.path().extension() == ".bin") out.push_back(e.path());
    // Directory order is unspecified. Sorting keeps the order of failures stable and makes
    // front(), used by the corruption test, the same file on each run.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ContentReaderMido, ShippedChartsAgree) {
    const auto charts = ShippedCharts();
    // Without a minimum, an empty or misplaced directory would let the loop pass without comparing
    // anything.
    ASSERT_GE(charts.size(), 3u);
    for (const fs::path& p : charts) {
        for (const char* tab : {"", "SupperEasy", "Easy", "Medium", "Hard", "Expert"}) ExpectAgreesWithMido(p, tab);
    }
}

TEST(ContentReader, ShippedLevelsArePlayable) {
    // Every tab has its own track, and Easy (the tab the game plays) puts an obstacle every 1-2 seconds.
    for (const fs::path& p : ShippedCharts()) {
        SCOPED_TRACE(p.string());
        const Bytes bytes = ReadFile(p);
        const Chart all = MustRead(bytes);
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(all.warnings.empty()) << all.warnings.front();
        size_t sum = 0;
        for (const char* tab : {"SupperEasy", "Easy", "Medium", "Hard", "Expert"}) {
            const Chart c = MustRead(bytes, tab);
            // A tab without a track of its own falls back to every note in the file, so a count
            // below the total shows that a track was really selected.
            EXPECT_LT(c.notes.size(), all.notes.size()) << tab << " has no track of its own";
            EXPECT_GT(c.notes.size(), 20u) << tab;
            sum += c.notes.size();
        }
        // Fails when notes sit in a track that none of the five tabs selects.
        EXPECT_EQ(sum, all.notes.size());
        const Chart easy = MustRead(bytes, "Easy");
        for (size_t i = 1; i < easy.notes.size(); ++i) {
            const double gap = easy.notes[i].time - easy.notes[i - 1].time;
            // The limits leave 0.1 s of slack on either side of the 1 to 2 second spacing.
            EXPECT_GE(gap, 0.9) << "note " << i;
            EXPECT_LE(gap, 2.1) << "note " << i;
        }
    }
}

TEST(ContentReaderMido, EdgeFilesAgree) {
    const uint16_t tpq = 480;
    struct Case {
        std::string name;
        Bytes bytes;
    };
    // Times passed to Track are deltas. In the first case key 60 sounds from tick 0 to 720: 240
    // ticks at 500000 us per beat give 0.25 s and 480 ticks at 250000 give another 0.25 s, so it
    // lasts 0.5 s. Using only the tempo at its start would give 0.75 s.
    std::vector<Case> cases;
    // Tempo changes while a note sounds, in a separate tempo track (format 1).
    cases.push_back({"tempo_mid_note.mid",
                     midi::File(1, tpq,
                                {Track().Tempo(0, 500000).Tempo(240, 250000).Tempo(480, 1000000).Tempo(960, 333333).End(),
                                 Track().Name("Easy").On(0, 60).On(120, 62).Off(600, 60).Off(900, 62).On(1, 64).Off(2000, 64).End()})});
    // SMPTE: 25 frames of 40 ticks, and 29 meaning 29.97.
    cases.push_back({"smpte25.mid", midi::File(0, 0xE728, {Track().On(0, 60).Off(1000, 60).On(37, 61).Off(4000, 61).End()})});
    // The high byte 0xE3 is -29 as a signed byte and 0x50 is 80 ticks per frame, about 2397.6
    // ticks a second. The long first note makes the rate visible: 100000 ticks last about 41.7 s,
    // against 43.1 s at a plain 29 frames.
    cases.push_back({"smpte29.mid", midi::File(0, 0xE350, {Track().On(10, 60).Off(100000, 60).On(3, 62).Off(7, 62).End()})});
    // Running status continues across a meta event; velocity-0 note-offs.
    cases.push_back({"running_status.mid",
                     midi::File(0, 96,
                                {Track().Tempo(0, 600000).On(0, 60).Data(48, 60, 0).Text(10, "verse").Data(5, 62, 90)
                                     .Tempo(3, 400000).Data(48, 62, 0).Data(0, 64, 70).Data(96, 64, 0).End()})});
    // Overlapping notes of one key: first on, first off; other channels stay apart.
    cases.push_back({"overlap.mid",
                     midi::File(1, tpq,
                                {Track().Tempo(0, 450000).End(),
                                 Track().On(0, 60).On(100, 60).On(0, 60, 80, 1).Off(50, 60).Off(50, 60, 1).Off(400, 60)
                                     .On(0, 72).On(0, 72).Off(10, 72).Off(0, 72).End()})});
    // Format 2: each track its own tempo.
    cases.push_back({"format2.mid",
                     midi::File(2, 240,
                                {Track().Tempo(0, 400000).On(0, 50).Off(240, 50).Tempo(0, 800000).On(0, 51).Off(240, 51).End(),
                                 Track().On(120, 70).Off(480, 70).End()})});
    // Equal times across tracks, several tabs and a chord.
    cases.push_back({"tabs.mid",
                     midi::File(1, tpq,
                                {Track().Tempo(0, 500000).Tempo(1920, 428571).End(),
                                 Track().Name("Easy").On(0, 60).On(0, 64).Off(480, 60).Off(0, 64).On(1440, 62).Off(480, 62).End(),
                                 Track().Name("Hard").On(0, 48).Off(240, 48).On(240, 50).Off(240, 50).End()})});

    // Both selections run on each file. Where no track is called Easy, the second one checks that
    // the script and our reader fall back to the same notes.
    for (const Case& c : cases) {
        const fs::path p = WriteFile(c.name, c.bytes);
        ExpectAgreesWithMido(p, "");
        ExpectAgreesWithMido(p, "Easy");
    }
}

TEST(ContentReader, LongSongsDoNotDrift) {
    // 200 tempo changes and a note on every beat for about an hour: the last note's time from the
    // closed form must match the sum of the segments to well under a microsecond.
    Track tempo;
    Track notes;
    double expected = 0;
    uint32_t us = 500000;
    for (int i = 0; i < 200; ++i) {
        // A change every 40 beats of 96 ticks, 200 in all, so the last one falls on beat 7960.
        tempo.Tempo(i == 0 ? 0 : 96 * 40, us);
        us = 300000 + uint32_t(i * 1237 % 400000);
    }
    tempo.End();
    const int beats = 200 * 40;
    // The note-off takes one tick and the next note-on 95 more, so note-ons are exactly 96 ticks,
    // one beat, apart.
    for (int i = 0; i < beats; ++i) notes.On(i == 0 ? 0 : 95, 60).Off(1, 60);
    notes.End();
    const Chart chart = MustRead(midi::File(1, 96, {tempo, notes}));
    ASSERT_EQ(chart.notes.size(), size_t(beats));
    // Restarts the same tempo sequence from its first value; the update formula must stay
    // identical to the one in the building loop.
    us = 500000;
    for (int i = 0; i < 199; ++i) {
        expected += 40.0 * us / 1e6;
        us = 300000 + uint32_t(i * 1237 % 400000);
    }
    // The last note starts on beat 7999, which is 39 beats after the last tempo change; us now
    // holds that final tempo.
    expected += 39.0 * us / 1e6;
    EXPECT_NEAR(chart.notes.back().time, expected, 1e-9);
}

TEST(ContentReader, TabSelection) {
    const Bytes file = midi::File(1, 480,
                                  {Track().Tempo(0, 400000).End(),
                                   Track().Name("Easy").On(0, 60).Off(480, 60).End(),
                                   Track().Name(" expert ").On(240, 70).Off(480, 70).On(0, 71).Off(10, 71).End()});
    EXPECT_EQ(MustRead(file, "Easy").notes.size(), 1u);
    EXPECT_EQ(MustRead(file, "Expert").notes.size(), 2u);   // case and spaces do not matter
    EXPECT_EQ(MustRead(file, "Medium").notes.size(), 3u);   // no such track: every note
    EXPECT_EQ(MustRead(file, "").notes.size(), 3u);

    std::vector<NoteData> got;
    float tempo = 0;
    bool called = false;
    // The error callback fails the test, and the flag proves that the success callback ran, since
    // a call that reported nothing would otherwise go unnoticed.
    NoteGeneration::GetNotes(file, NoteTab::Expert, [&](const std::vector<NoteData>& n, float t) {
        got = n;
        tempo = t;
        called = true;
    }, [](const std::string& e) { FAIL() << e; });
    ASSERT_TRUE(called);  // before GetNotes returns
    EXPECT_FLOAT_EQ(tempo, 150.0f);
    ASSERT_EQ(got.size(), 2u);
    // At 400000 us per beat and 480 ticks per beat, tick 240 is 0.2 s, and the tempo is 60000000 /
    // 400000 = 150.
    EXPECT_FLOAT_EQ(got[0].timeAppear, 0.2f);
    EXPECT_EQ(got[0].nodeID, 70);
    EXPECT_EQ(got[0].stringIndex, 2);
    // Order is counted from zero within the selected notes: this one is third in the whole file
    // but second in its track.
    EXPECT_EQ(got[1].noteOrder, 1);
    EXPECT_FLOAT_EQ(got[1].duration, 10 * 0.4f / 480);
    EXPECT_EQ(got[0].type, NoteDataType::Single);

    NoteTab tab{};
    EXPECT_TRUE(ParseNoteTab("supPereasy", tab));
    EXPECT_EQ(tab, NoteTab::SupperEasy);
    // Parsing ignores case but takes no near matches. An unknown tab name is refused, unlike a
    // known tab that the file has no track for.
    EXPECT_FALSE(ParseNoteTab("Easiest", tab));
}

// A tab the chart does not name is laid on the nearest tab it does (the easier of two as near), and says
// so; a chart that names no tab gives every note to every tab, as the tabs' absence means.
TEST(ContentReader, ATabTheChartLacksIsTheNearestItHas) {
    const Bytes named = midi::File(1, 480,
                                   {Track().Name("Easy").On(0, 60).Off(480, 60).End(),
                                    Track().Name("Expert").On(240, 70).Off(480, 70).On(0, 71).Off(10, 71).End(),
                                    Track().Name("Bass").On(0, 40).Off(480, 40).End()});
    const Bytes unnamed = midi::File(1, 480, {Track().Name("Melody").On(0, 60).Off(480, 60).On(480, 62).Off(960, 62).End()});
    struct Case {
        const Bytes* file;
        NoteTab asked;
        bool named;
        NoteTab used;
        size_t notes;
    };
    const Case cases[] = {
        {&named, NoteTab::Easy, true, NoteTab::Easy, 1},         {&named, NoteTab::SupperEasy, true, NoteTab::Easy, 1},
        {&named, NoteTab::Medium, true, NoteTab::Easy, 1},       {&named, NoteTab::Hard, true, NoteTab::Expert, 2},
        {&unnamed, NoteTab::Hard, false, NoteTab::Hard, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NoteTabName(c.asked)) + (c.file == &named ? " of the named chart" : " of the unnamed chart"));
        testsupport::LogCapture log;
        NoteGeneration::TabRead read;
        size_t got = 0;
        NoteGeneration::GetNotes(*c.file, c.asked, [&](const std::vector<NoteData>& n, float) { got = n.size(); },
                                 [](const std::string& e) { FAIL() << e; }, &read);
        EXPECT_EQ(got, c.notes);
        EXPECT_EQ(read.named, c.named);
        if (c.named) {
            EXPECT_EQ(read.used, c.used);
        }
        const bool warned = log.Has(std::string("the chart has no \"") + NoteTabName(c.asked) + "\" track");
        EXPECT_EQ(warned, c.named && c.used != c.asked);
    }
}

TEST(ContentReader, DifficultiesByThePlayersNamesOrTheCharts) {
    const std::pair<const char*, std::optional<NoteTab>> cases[] = {
        {"Beginner", NoteTab::SupperEasy}, {" normal ", NoteTab::Medium}, {"HARD", NoteTab::Hard},
        {"SupperEasy", NoteTab::SupperEasy}, {"medium", NoteTab::Medium}, {"Expert", NoteTab::Expert},
        {"Insane", std::nullopt}, {"", std::nullopt}, {"2", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        NoteTab tab = NoteTab::Easy;
        EXPECT_EQ(ParseDifficulty(text, tab), want.has_value());
        EXPECT_EQ(tab, want.value_or(NoteTab::Easy));
    }
    for (NoteTab t : kNoteTabs) {
        NoteTab back{};
        ASSERT_TRUE(ParseDifficulty(DifficultyName(t), back));
        EXPECT_EQ(back, t);
    }
}

TEST(ContentReader, TempoDefaultsTo120AndChordsAreMulti) {
    const Chart chart = MustRead(midi::File(0, 100, {Track().On(0, 60).On(0, 64).Off(100, 60).Off(0, 64).On(50, 61).Off(50, 61).End()}));
    EXPECT_DOUBLE_EQ(chart.tempo, 120.0);
    ASSERT_EQ(chart.notes.size(), 3u);
    // With 100 ticks per beat at 120 bpm a tick is 5 ms, and the third note starts at tick 150.
    EXPECT_DOUBLE_EQ(chart.notes[2].time, 0.75);
    const auto data = NoteGeneration::ToNoteData(chart);
    // The first two notes share time 0 and so count as a chord; the third stands alone.
    EXPECT_EQ(data[0].type, NoteDataType::Multi);
    EXPECT_EQ(data[1].type, NoteDataType::Multi);
    EXPECT_EQ(data[2].type, NoteDataType::Single);
}

// Damage inside a track must not lose what came before it: reading succeeds, keeps the notes found
// so far and says in a warning what was wrong.
TEST(ContentReader, WildFilesAreRepairedWithWarnings) {
    const Track good = Track().Tempo(0, 500000).On(0, 60).Off(480, 60).On(0, 62).Off(480, 62).End();
    struct Case {
        const char* what;
        Bytes bytes;
        size_t notes;
        const char* warning;  // a piece of the expected warning
    };
    std::vector<Case> cases;
    {  // declared length runs past the data
        Bytes b = midi::Header(0, 1, 480);
        midi::Chunk(b, "MTrk", good.b, 5000);
        cases.push_back({"long track", b, 2, "declares 5000 bytes"});
    }
    {  // no end-of-track
        Track t = Track().On(0, 60).Off(480, 60).On(0, 62).Off(480, 62);
        cases.push_back({"no end", midi::File(0, 480, {t}), 2, "no end-of-track"});
    }
    {  // cut in the middle of an event, chunk length fixed up by the tool that cut it
        // The raw bytes are a delta of 480 (0x83 0x60), a note-off status and key 62, with the
        // velocity missing. The second note is thus never closed, yet it must still be counted.
        Track t = Track().On(0, 60).Off(480, 60).On(0, 62).Raw({0x83, 0x60, 0x80, 0x3E});
        cases.push_back({"cut event", midi::File(0, 480, {t}), 2, "channel event cut short"});
    }
    {  // file cut four bytes into the second track's chunk header
        Bytes b = midi::File(1, 480, {good, good});
        // Drops the second track's data and the last four bytes of its eight-byte chunk header,
        // leaving just the "MTrk" tag without a length.
        b.resize(b.size() - good.b.size() - 4);
        cases.push_back({"cut file", b, 2, "stray byte"});
    }
    {  // a five-byte delta time
        // The delta uses five bytes where MIDI allows four. Reading of the track stops there, so
        // the well-formed note-on behind it is not counted.
        Track t = Track().On(0, 60).Off(480, 60).Raw({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x40, 0x40});
        cases.push_back({"long vlq", midi::File(0, 480, {t}), 1, "longer than four bytes"});
    }
    {  // running status with nothing to run on
        // The tempo event sets no running status, so the data byte 0x3C has nothing to apply to
        // and the valid note after it is lost. The readable tempo event is what separates this
        // from the garbage track below, which is an error.
        Track t = Track().Tempo(0, 500000).Raw({0x00, 0x3C, 0x40}).On(0, 60).Off(10, 60).End();
        cases.push_back({"no status", midi::File(0, 480, {t}), 0, "no running status"});
    }
    {  // note without note-off ends with its track
        // The note-off names key 61 and so does not close key 60. The track ends at tick 100 + 380
        // = 480, which is 0.5 s at the default tempo. Keep this case last: the duration check
        // after the loop takes cases.back().
        Track t = Track().On(0, 60).Off(100, 61).End(380);
        cases.push_back({"hanging note", midi::File(0, 480, {t}), 1, "without a note-off"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Chart chart = MustRead(c.bytes);
        EXPECT_EQ(chart.notes.size(), c.notes);
        bool found = false;
        // One file may give several warnings, so the expected text may be in any of them.
        for (const auto& w : chart.warnings) found = found || w.find(c.warning) != std::string::npos;
        EXPECT_TRUE(found) << (chart.warnings.empty() ? "no warning" : chart.warnings.front());
    }
    // The hanging note lasts to the end of the track.
    EXPECT_DOUBLE_EQ(MustRead(cases.back().bytes).notes[0].duration, 0.5);
}

TEST(ContentReader, OddButValidStructure) {
    const Track notes = Track().Name("Easy").Sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).On(0, 60).Raw({0x00, 0xF7, 0x01, 0x7F})
                            .Data(0x0FFFFFFF, 60, 0).End();  // sysex escape, running status after it, 4-byte delta
    const Bytes plain = midi::File(1, 480, {Track().Tempo(0, 1000000).End(), notes});
    const Chart a = MustRead(plain, "Easy");
    ASSERT_EQ(a.notes.size(), 1u);
    // The delta is the largest that four bytes can hold. At one second per beat the note lasts
    // about 559240 s, so tick counts and times must survive large values.
    EXPECT_NEAR(a.notes[0].duration, 0x0FFFFFFF / 480.0, 1e-6);

    // Unknown chunks are skipped, a longer header keeps its extra bytes to itself, RIFF wrapping unwraps.
    Bytes odd{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 1, 0, 2, 0x01, 0xE0, 0xAA, 0xBB};
    // The header above declares 8 bytes, so 0xAA 0xBB belong to it. A reader that assumed 6 would
    // look for this chunk two bytes too early.
    midi::Chunk(odd, "XFIH", Bytes{1, 2, 3});
    midi::Chunk(odd, "MTrk", Track().Tempo(0, 1000000).End().b);
    midi::Chunk(odd, "MTrk", notes.b);
    EXPECT_EQ(MustRead(odd, "Easy").notes[0].time, a.notes[0].time);

    Bytes riff{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T', 2, 0, 0, 0, 'x', 'y',
               'd', 'a', 't', 'a'};
    const uint32_t n = uint32_t(plain.size());
    // RIFF sizes are little-endian, while the sizes inside the MIDI file are big-endian. The outer
    // RIFF size is left at zero and the LIST chunk precedes the data, and neither may stop the
    // reader from finding it.
    riff.insert(riff.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    riff.insert(riff.end(), plain.begin(), plain.end());
    const Chart r = MustRead(riff, "Easy");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].duration, a.notes[0].duration);
}

TEST(ContentReader, UnusableFilesAreErrorsWithOffsets) {
    Bytes noTracks = midi::Header(1, 1, 480);
    midi::Chunk(noTracks, "JUNK", Bytes{1, 2});
    Bytes emptyTrack = midi::Header(0, 1, 480);
    midi::Chunk(emptyTrack, "MTrk", Bytes{});
    Bytes garbageTrack = midi::Header(0, 1, 480);
    midi::Chunk(garbageTrack, "MTrk", Bytes{0x00, 0x40, 0x40});
    const Bytes riffNoData{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'};
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // Offsets count from the start of the file: an 8-byte chunk header, then format at 8, track
    // count at 10 and division at 12, so the first chunk after a normal header is at 14. For
    // 0xE700 the zero is the low byte of the division, hence byte 13.
    const std::vector<Case> cases = {
        {"empty", {}, "no \"MThd\" header at byte 0"},
        {"text", Bytes{'<', 'h', 't', 'm', 'l', '>'}, "no \"MThd\" header at byte 0"},
        {"short header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "cut short at byte 10"},
        {"header length", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 1, 0, 1, 1, 0xE0}, "at byte 4 is shorter than 6"},
        {"division zero", midi::Header(0, 1, 0), "division of zero at byte 12"},
        {"smpte zero", midi::Header(0, 1, 0xE700), "zero ticks per frame at byte 13"},
        {"no tracks", noTracks, "no track chunk (\"MTrk\") after the header, looked from byte 14"},
        {"empty track", emptyTrack, "nothing readable"},
        {"garbage track", garbageTrack, "nothing readable"},
        {"riff", riffNoData, "without a \"data\" chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        bool completed = false;
        // Goes through GetNotes so that the callback contract is checked as well: a failure calls
        // the error callback and not the completion one.
        NoteGeneration::GetNotes(c.bytes, NoteTab::Easy, [&](const std::vector<NoteData>&, float) { completed = true; },
                                 [&](const std::string& e) { error = e; });
        EXPECT_FALSE(completed);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ContentReader, EveryPrefixAndCorruptionIsSafe) {
    // The reader must stay inside its buffer whatever it is given (the sanitizer build checks the reads).
    Bytes file = ReadFile(ShippedCharts().front());
    if (file.size() > 6000) file.resize(6000);
    // Each length is tried up to 300 bytes, where the headers lie, and every 37th after that to
    // save time. Results are ignored because a prefix may be readable or not.
    for (size_t n = 0; n <= file.size(); n += (n < 300 ? 1 : 37)) {
        Chart chart;
        std::string error;
        const std::vector<uint8_t> prefix(file.begin(), file.begin() + long(n));  // exact size: overruns show up
        ReadChart(prefix, "Easy", chart, error);
    }
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        // Each round starts from the intact bytes, so damage does not pile up from one round to
        // the next.
        Bytes copy = file;
        for (int k = 0; k < 8; ++k) copy[rng() % copy.size()] = uint8_t(rng());
        Chart chart;
        std::string error;
        if (ReadChart(copy, "Easy", chart, error)) {
            // Corrupt input that is still accepted has to keep the ascending order that users of
            // the chart rely on.
            for (size_t j = 1; j < chart.notes.size(); ++j) ASSERT_LE(chart.notes[j - 1].time, chart.notes[j].time);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ChartCommand, PrintsJsonAndFailsOnBadFiles) {
    const fs::path good = WriteFile("cmd.mid", midi::File(1, 480, {Track().Tempo(0, 400000).End(),
                                                                    Track().Name("Easy").On(480, 64).Off(240, 64).End()}));
    testing::internal::CaptureStdout();
    const int rc = RunChartCommand(good.string(), "Easy", true);
    std::fflush(stdout);
    // The capture ends before the first ASSERT, so an early return cannot leave it open for a
    // later test.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0);
    const auto j = nlohmann::json::parse(out);
    EXPECT_DOUBLE_EQ(j["tempo"].get<double>(), 150.0);
    ASSERT_EQ(j["notes"].size(), 1u);
    // One beat of 480 ticks at 400000 us is 0.4 s, and the 240 ticks of duration are 0.2 s.
    EXPECT_DOUBLE_EQ(j["notes"][0]["time"].get<double>(), 0.4);
    EXPECT_DOUBLE_EQ(j["notes"][0]["duration"].get<double>(), 0.2);
    EXPECT_EQ(j["notes"][0]["key"].get<int>(), 64);

    testing::internal::CaptureStdout();
    EXPECT_EQ(RunChartCommand(good.string(), "", false), 0);
    std::fflush(stdout);
    const std::string table = testing::internal::GetCapturedStdout();
    EXPECT_NE(table.find("tempo 150.000 bpm"), std::string::npos) << table;
    // The match includes the column spacing, so a change to the table layout has to be made here
    // too.
    EXPECT_NE(table.find("0.400000     0.200000   64  Easy"), std::string::npos) << table;

    const fs::path bad = WriteFile("bad.mid", midi::Header(0, 1, 0));
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunChartCommand(bad.string(), "", true), cadence::exitcode::kBadContent);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("division of zero at byte 12"), std::string::npos) << err;
    testing::internal::CaptureStderr();
    // The file is fine and only the tab name is unknown, so this counts as a usage error and not
    // as bad content.
    EXPECT_EQ(RunChartCommand(good.string(), "Easiest", false), cadence::exitcode::kUsage);
    // The text is discarded; the call is needed to end the capture and restore stderr.
    testing::internal::GetCapturedStderr();
}
