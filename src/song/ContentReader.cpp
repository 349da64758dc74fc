#include "song/ContentReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/Log.h"

namespace {


// Built from single bytes, so neither the host's byte order nor the alignment of p matters. The
// casts come before the shifts because a plain int could overflow at 24 bits.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
// RIFF sizes are little-endian, unlike the numbers inside the MIDI data.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Makes a chunk's four id bytes fit for a warning line: anything outside printable ASCII becomes
// '?'.
std::string ChunkId(const uint8_t* p) {
    std::string id;
    for (int i = 0; i < 4; ++i) {
        const char c = char(p[i]);
        id += (c >= 32 && c < 127) ? c : '?';
    }
    return id;
}

// Zero bytes count as blanks too. The result is a view into the caller's text and lives no longer
// than it.
std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Compares without regard to ASCII case or surrounding blanks, so " Hard" matches "hard". The
// casts to unsigned char are required: tolower is undefined for negative values.
bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A note as read, with times in ticks from the start of its track. `off` holds a real value once
// the note is closed or ReadTrack has finished.
struct RawNote {
    uint64_t on = 0;
    uint64_t off = 0;
    int32_t nextOpen = -1;  // queue of notes still sounding on the same channel and key
    int32_t track = 0;
    uint8_t key = 0;
    uint8_t channel = 0;
    uint8_t velocity = 0;
    bool closed = false;
};

// usPerQuarter is never 0 here, since ReadTrack drops such events; Read divides by it.
struct TempoEvent {
    uint64_t tick;
    uint32_t usPerQuarter;
    int32_t track;
};

struct TrackResult {
    std::string name;
    bool hasName = false;
    uint64_t endTick = 0;
    // Whole events read; when the sum over the tracks is 0, Read fails.
    size_t events = 0;
};

// One tempo segment: from `tick` on, each tick lasts usPerQuarter / (1e6 * ticksPerQuarter) seconds.
struct Segment {
    uint64_t tick;
    double seconds;
    uint32_t usPerQuarter;
};

// Converts ticks to seconds under changing tempo. Segments start at tick 0 and have strictly
// rising ticks, so each tick falls in exactly one of them.
class TempoMap {
public:
    // Tempo events must be in the order they take effect (by tick, file order on ties).
    TempoMap(const std::vector<TempoEvent>& events, int track, uint32_t ticksPerQuarter)
        : denom_(1e6 * double(ticksPerQuarter)) {
        // MIDI's default until a tempo event says otherwise: 500000 microseconds per quarter, 120
        // beats per minute. An event at tick 0 overwrites it.
        segments_.push_back({0, 0.0, 500000});
        for (const TempoEvent& e : events) {
            // A negative track takes the tempo events of the whole file.
            if (track >= 0 && e.track != track) continue;
            Segment& last = segments_.back();
            if (e.tick == last.tick) {
                last.usPerQuarter = e.usPerQuarter;  // a later change at the same tick wins
            } else {
                // The new segment's start time is worked out under the old tempo. With 480 ticks
                // per quarter and 500000 us, a change at tick 960 starts at 1.0 s; if it sets
                // 250000 us, tick 1440 falls at 1.25 s. `last` is read before push_back can move
                // the storage.
                segments_.push_back({e.tick, SecondsIn(last, e.tick), e.usPerQuarter});
            }
        }
    }

    double Seconds(uint64_t tick) const {
        // Notes arrive mostly in order, so try the segment of the previous look-up first.
        size_t i = hint_;
        if (!(segments_[i].tick <= tick && (i + 1 == segments_.size() || segments_[i + 1].tick > tick))) {
            // Finds the first segment starting after the tick; the one before it covers the tick.
            // The segment at tick 0 guarantees there is one before.
            auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                       [](uint64_t t, const Segment& s) { return t < s.tick; });
            i = size_t(it - segments_.begin()) - 1;
            hint_ = i;
        }
        return SecondsIn(segments_[i], tick);
    }

private:
    double SecondsIn(const Segment& s, uint64_t tick) const {
        // Absolute ticks within the segment, one multiplication and one division: long songs do not drift.
        return s.seconds + double(tick - s.tick) * double(s.usPerQuarter) / denom_;
    }

    double denom_;
    std::vector<Segment> segments_;
    // Changed inside the const Seconds, so one map must not be used from two threads at once.
    mutable size_t hint_ = 0;
};

// Reads one file into the given chart. Notes and tempos pile up across tracks and are not cleared,
// so each object serves one Read. The bytes and the chart are borrowed and must outlive it.
class SmfReader {
public:
    SmfReader(const uint8_t* data, size_t size, size_t origin, Chart& chart)
        : p_(data), size_(size), origin_(origin), chart_(chart) {}

    bool Read(std::string_view trackName, std::string& error);

private:
    // Messages give positions in the caller's bytes, not in the unwrapped part.
    size_t At(size_t pos) const { return origin_ + pos; }
    void Warn(std::string text) { chart_.warnings.push_back(std::move(text)); }

    void ReadTrack(size_t begin, size_t end, int index, TrackResult& result);

    const uint8_t* p_;
    size_t size_;
    size_t origin_;  // where this buffer starts in the caller's bytes (a RIFF wrapper moves it)
    Chart& chart_;

    // Notes of the tracks read so far, one track after another. Queue links are indices, which
    // stay valid when the vector grows.
    std::vector<RawNote> notes_;
    std::vector<TempoEvent> tempos_;
    // Oldest and newest sounding note for each channel * 128 + key, as indices into notes_; -1
    // means none.
    int32_t head_[16 * 128];
    int32_t tail_[16 * 128];
};

// Reads a variable-length quantity of at most four bytes. Returns false when it is cut short or longer.
bool ReadVlq(const uint8_t* p, size_t& pos, size_t end, uint32_t& value, const char*& problem) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end) {
            problem = "variable-length quantity cut short";
            return false;
        }
        const uint8_t b = p[pos++];
        // Each byte carries seven bits, highest first, and a set top bit means more follow: 0x81
        // 0x48 gives 1 * 128 + 72 = 200. Four bytes make at most 28 bits, so the value cannot
        // overflow.
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    problem = "variable-length quantity longer than four bytes";
    return false;
}

// Reads the events in [begin, end) and stops at the first broken one, keeping what came before.
// The clock moves on after an event has proved whole, so the delta of a broken event does not
// lengthen the notes left open.
void SmfReader::ReadTrack(size_t begin, size_t end, int index, TrackResult& result) {
    // Starts each track with empty queues, so a note-off cannot end a note of another track.
    std::fill(std::begin(head_), std::end(head_), -1);
    std::fill(std::begin(tail_), std::end(tail_), -1);
    const size_t firstNote = notes_.size();

    uint64_t tick = 0;
    uint8_t running = 0;
    size_t pos = begin;
    size_t lastWhole = begin;
    bool sawEnd = false;
    const char* problem = nullptr;
    size_t problemAt = 0;

    while (pos < end) {
        // Kept for warnings, which name the start of the broken event rather than where reading
        // stopped.
        const size_t eventStart = pos;
        uint32_t delta = 0;
        if (!ReadVlq(p_, pos, end, delta, problem)) {
            problemAt = eventStart;
            break;
        }
        if (pos >= end) {
            problem = "event cut short after its delta time";
            problemAt = eventStart;
            break;
        }
        uint8_t status = p_[pos];
        if (status < 0x80) {
            if (!running) {
                problem = "data byte with no running status";
                problemAt = pos;
                break;
            }
            status = running;  // running status: the byte is the event's first data byte
        } else {
            ++pos;
        }

        if (status < 0xF0) {
            // The mask matches 0xC0 and 0xD0, program change and channel pressure, which carry one
            // data byte; the other channel events carry two.
            const size_t need = ((status & 0xE0) == 0xC0) ? 1 : 2;
            if (pos + need > end) {
                problem = "channel event cut short";
                problemAt = eventStart;
                break;
            }
            const uint8_t d1 = p_[pos];
            const uint8_t d2 = need == 2 ? p_[pos + 1] : 0;
            // A set top bit marks a status byte, so the event was cut off or the reading is out of
            // step. The check also keeps d1 within the 128 keys of the queue tables.
            if ((d1 | d2) & 0x80) {
                problem = "channel event with a data byte above 127";
                problemAt = eventStart;
                break;
            }
            pos += need;
            running = status;
            tick += delta;
            const uint8_t kind = status & 0xF0;
            // Channel index 1 with key 60 gives slot 188.
            const int ck = (status & 0x0F) * 128 + d1;
            // A note-on with velocity 0 is a note-off by the MIDI convention and falls through to
            // the branch below.
            if (kind == 0x90 && d2 > 0) {
                RawNote n;
                n.on = tick;
                n.track = index;
                n.key = d1;
                n.channel = status & 0x0F;
                n.velocity = d2;
                const int32_t id = int32_t(notes_.size());
                notes_.push_back(n);
                // Joins the queue for this slot: as its head when nothing sounds, otherwise linked
                // behind the newest note. Overlapping notes of one key thus keep their order.
                if (tail_[ck] < 0) {
                    head_[ck] = id;
                } else {
                    notes_[size_t(tail_[ck])].nextOpen = id;
                }
                tail_[ck] = id;
            } else if (kind == 0x80 || kind == 0x90) {
                // First on, first off: the oldest sounding note of this channel and key ends.
                const int32_t id = head_[ck];
                // A note-off with nothing sounding is passed over without a warning.
                if (id >= 0) {
                    RawNote& n = notes_[size_t(id)];
                    n.off = tick;
                    n.closed = true;
                    head_[ck] = n.nextOpen;
                    // An emptied queue must clear its tail as well. Otherwise the next note-on
                    // would be linked behind a finished note and its note-off would never find it.
                    if (head_[ck] < 0) tail_[ck] = -1;
                }
            }
        } else if (status == 0xFF) {
            if (pos >= end) {
                problem = "meta event cut short";
                problemAt = eventStart;
                break;
            }
            const uint8_t type = p_[pos++];
            uint32_t len = 0;
            if (!ReadVlq(p_, pos, end, len, problem)) {
                problemAt = eventStart;
                break;
            }
            // Compared with the bytes left instead of adding to pos, so a huge length cannot wrap
            // around.
            if (len > end - pos) {
                problem = "meta event longer than its track";
                problemAt = eventStart;
                break;
            }
            const uint8_t* body = p_ + pos;
            pos += len;
            tick += delta;
            // Bytes after the end-of-track event are not read. The break skips the bookkeeping at
            // the foot of the loop, so it is done here; the event's delta already counts towards
            // the end of the track.
            if (type == 0x2F) {
                sawEnd = true;
                lastWhole = pos;
                ++result.events;
                break;
            } else if (type == 0x51) {
                if (len >= 3) {
                    // Three bytes, highest first: 07 A1 20 is 500000 microseconds per quarter
                    // note.
                    const uint32_t us = (uint32_t(body[0]) << 16) | (uint32_t(body[1]) << 8) | body[2];
                    if (us == 0) {
                        Warn("track " + std::to_string(index) + ": tempo of zero at byte " +
                             std::to_string(At(eventStart)) + " ignored");
                    } else {
                        tempos_.push_back({tick, us, index});
                    }
                } else {
                    Warn("track " + std::to_string(index) + ": tempo event shorter than three bytes at byte " +
                         std::to_string(At(eventStart)) + " ignored");
                }
            } else if (type == 0x03 && !result.hasName) {
                // The first name event wins. The bytes are copied as they are, with no change of
                // encoding.
                result.name.assign(reinterpret_cast<const char*>(body), len);
                result.hasName = true;
            }
            // Meta events leave running status alone, as most players do.
        } else if (status == 0xF0 || status == 0xF7) {
            // The payload is skipped by its length; its time still counts.
            uint32_t len = 0;
            if (!ReadVlq(p_, pos, end, len, problem)) {
                problemAt = eventStart;
                break;
            }
            if (len > end - pos) {
                problem = "system exclusive event longer than its track";
                problemAt = eventStart;
                break;
            }
            pos += len;
            tick += delta;
        } else {
            // System common and real-time bytes do not belong in a file, but some tools write them.
            const size_t need = (status == 0xF2) ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
            // These bytes carry no length of their own, so the data to skip follows from the
            // status.
            if (pos + need > end) {
                problem = "system event cut short";
                problemAt = eventStart;
                break;
            }
            pos += need;
            tick += delta;
        }
        lastWhole = pos;
        ++result.events;
    }

    result.endTick = tick;
    // The chunk's id and length take the 8 bytes before `begin`.
    const std::string where = "track " + std::to_string(index) + " (chunk at byte " + std::to_string(At(begin - 8)) + ")";
    if (problem) {
        Warn(where + ": " + problem + " at byte " + std::to_string(At(problemAt)) +
             "; closed at its last whole event (byte " + std::to_string(At(lastWhole)) + ")");
    } else if (!sawEnd) {
        Warn(where + ": no end-of-track event; closed at its last whole event (byte " + std::to_string(At(lastWhole)) +
             ")");
    }
    // Notes still sounding are given the track's last tick as their end, so each note leaves here
    // with a valid `off`.
    size_t unclosed = 0;
    for (size_t i = firstNote; i < notes_.size(); ++i) {
        if (!notes_[i].closed) {
            notes_[i].off = tick;
            ++unclosed;
        }
    }
    if (unclosed) {
        Warn(where + ": " + std::to_string(unclosed) + " note(s) without a note-off end with the track");
    }
}

// Each track's notes are already in time order (note-on order through a map that only moves forward),
// so song order is a stable merge of the tracks' runs: on equal times the earlier track goes first.
void MergeRuns(std::vector<ChartNote>& in, std::vector<ChartNote>& out) {
    auto byTime = [](const ChartNote& a, const ChartNote& b) { return a.time < b.time; };
    out.clear();
    std::vector<std::pair<size_t, size_t>> runs;  // [begin, end) of each track's notes
    for (size_t i = 0; i < in.size(); ++i) {
        // The input is grouped by track, so a change of track number starts a new run.
        if (i == 0 || in[i].track != in[i - 1].track) {
            runs.push_back({i, i});
        } else if (in[i].time < in[i - 1].time) {
            std::stable_sort(in.begin(), in.end(), byTime);  // not expected; stay correct anyway
            out.swap(in);
            return;
        }
        runs.back().second = i + 1;
    }
    // A single run is already in order; swapping spares a copy. The caller must not rely on `in`
    // afterwards.
    if (runs.size() <= 1) {
        out.swap(in);
        return;
    }
    out.reserve(in.size());
    if (runs.size() <= 16) {
        // Few tracks (the usual chart): pick the earliest head each time, lowest track first on ties.
        for (;;) {
            // runs.size() stands for "none found yet"; if it is still there after the scan, the
            // runs are used up.
            size_t best = runs.size();
            for (size_t r = 0; r < runs.size(); ++r) {
                if (runs[r].first == runs[r].second) continue;
                // The strict comparison lets the lower track keep its place on equal times.
                if (best == runs.size() || in[runs[r].first].time < in[runs[best].first].time) best = r;
            }
            if (best == runs.size()) break;
            out.push_back(in[runs[best].first++]);
        }
        return;
    }
    // With many runs, scanning the heads for each note would cost more than a sort. Stability
    // keeps tied notes in track order, the same result as the merge above.
    out = in;
    std::stable_sort(out.begin(), out.end(), byTime);
}

// Checks the header, walks the chunks, picks the tracks, then times and merges the notes. On
// false, `error` says why, and the chart may already hold warnings and header values.
bool SmfReader::Read(std::string_view trackName, std::string& error) {
    if (size_ < 4 || std::memcmp(p_, "MThd", 4) != 0) {
        error = "not a Standard MIDI File: no \"MThd\" header at byte " + std::to_string(At(0));
        return false;
    }
    if (size_ < 14) {
        error = "MIDI header cut short at byte " + std::to_string(At(size_)) + " (the header needs 14 bytes)";
        return false;
    }
    const uint32_t headerLength = Be32(p_ + 4);
    // Format, track count and division fill six bytes. A longer header is accepted and its extra
    // bytes are skipped.
    if (headerLength < 6) {
        error = "MIDI header length " + std::to_string(headerLength) + " at byte " + std::to_string(At(4)) +
                " is shorter than 6";
        return false;
    }
    const uint16_t format = Be16(p_ + 8);
    const uint16_t declaredTracks = Be16(p_ + 10);
    const uint16_t division = Be16(p_ + 12);
    if (division == 0) {
        error = "division of zero at byte " + std::to_string(At(12));
        return false;
    }
    double smpteTicksPerSecond = 0;
    if (division & 0x8000) {
        // The high byte is the negative frame rate, the low byte the ticks per frame: 0xE728 gives
        // 25 frames times 40 ticks, or 1000 ticks per second.
        const int fps = -int(int8_t(division >> 8));
        const int ticksPerFrame = division & 0xFF;
        if (ticksPerFrame == 0) {
            error = "SMPTE division with zero ticks per frame at byte " + std::to_string(At(13));
            return false;
        }
        // 29 is the drop-frame rate, 29.97 frames per second.
        smpteTicksPerSecond = (fps == 29 ? 30000.0 / 1001.0 : double(fps)) * ticksPerFrame;
        chart_.smpte = true;
    }
    if (format > 2) {
        Warn("unknown MIDI format " + std::to_string(format) + " at byte " + std::to_string(At(8)) +
             "; read as format 1");
    }
    chart_.format = format;

    // Added in 64 bits, so a length near the 32-bit limit cannot wrap and pass the test.
    if (uint64_t(headerLength) + 8 > size_) {
        error = "MIDI header length " + std::to_string(headerLength) + " at byte " + std::to_string(At(4)) +
                " runs past the end of the data";
        return false;
    }

    std::vector<TrackResult> tracks;
    size_t pos = 8 + headerLength;
    const size_t firstChunk = pos;
    // A rough guess that spares regrowth: a note-on and its note-off take about four bytes each.
    notes_.reserve(size_ / 8);
    while (pos + 8 <= size_) {
        const uint32_t length = Be32(p_ + pos + 4);
        const size_t begin = pos + 8;
        size_t end = begin + length;
        const bool isTrack = std::memcmp(p_ + pos, "MTrk", 4) == 0;
        // Tests the length against what remains, before `end` is used. A track that runs over is
        // read as far as the data goes; another kind of chunk ends the walk.
        if (uint64_t(length) > size_ - begin) {
            if (!isTrack) {
                Warn("chunk \"" + ChunkId(p_ + pos) + "\" at byte " + std::to_string(At(pos)) +
                     " runs past the end of the data; the rest of the file is ignored");
                // Also keeps the stray-byte check below quiet about data already reported.
                pos = size_;
                break;
            }
            Warn("track " + std::to_string(tracks.size()) + " (chunk at byte " + std::to_string(At(pos)) +
                 ") declares " + std::to_string(length) + " bytes but only " + std::to_string(size_ - begin) +
                 " remain; read to the end of the data");
            end = size_;
        }
        if (isTrack) {
            tracks.emplace_back();
            ReadTrack(begin, end, int(tracks.size() - 1), tracks.back());
        }
        // Goes by the declared length, not by where ReadTrack stopped, so a broken track does not
        // throw off the chunks after it.
        pos = end;
    }
    if (pos < size_) {
        // A tail too short for a chunk header is taken as padding when it is all zeros; anything
        // else earns a warning.
        bool zeros = true;
        for (size_t i = pos; i < size_; ++i) zeros = zeros && p_[i] == 0;
        if (!zeros)
            Warn(std::to_string(size_ - pos) + " stray byte(s) at byte " + std::to_string(At(pos)) + " ignored");
    }

    if (tracks.empty()) {
        error = "no track chunk (\"MTrk\") after the header, looked from byte " + std::to_string(At(firstChunk));
        return false;
    }
    size_t events = 0;
    for (const TrackResult& t : tracks) events += t.events;
    if (events == 0) {
        error = "nothing readable: no whole event in any of the " + std::to_string(tracks.size()) +
                " track(s), the first at byte " + std::to_string(At(firstChunk));
        return false;
    }
    if (tracks.size() != declaredTracks) {
        Warn("header at byte " + std::to_string(At(10)) + " declares " + std::to_string(declaredTracks) +
             " track(s) but the file holds " + std::to_string(tracks.size()) + "; all were read");
    }

    chart_.trackNames.clear();
    for (const TrackResult& t : tracks) chart_.trackNames.push_back(t.name);

    // Which tracks give notes.
    std::vector<char> selected(tracks.size(), 1);
    // Several tracks may share the wanted name and then all give notes. An empty name, or one that
    // no track bears, selects the whole file.
    if (!trackName.empty()) {
        bool any = false;
        for (size_t i = 0; i < tracks.size(); ++i) {
            selected[i] = tracks[i].hasName && SameName(tracks[i].name, trackName);
            any = any || selected[i];
        }
        if (!any) std::fill(selected.begin(), selected.end(), 1);
    }

    // Tempo changes take effect by tick; on equal ticks the one later in the file wins.
    std::stable_sort(tempos_.begin(), tempos_.end(),
                     [](const TempoEvent& a, const TempoEvent& b) { return a.tick < b.tick; });
    // In format 2 the tracks are independent sequences, so a tempo change applies to its own track
    // alone.
    const bool perTrackTempo = format == 2;
    if (!tempos_.empty()) {
        size_t first = 0;
        if (perTrackTempo) {
            // Each track has its own map: the first tempo of the first track that has one.
            int bestTrack = tempos_[0].track;
            for (const TempoEvent& e : tempos_) bestTrack = std::min(bestTrack, int(e.track));
            while (tempos_[first].track != bestTrack) ++first;
            // Moves on to the last event of that track at the same tick, matching the rule by
            // which TempoMap lets the later one win.
            for (size_t i = first + 1; i < tempos_.size() && tempos_[i].tick == tempos_[first].tick; ++i)
                if (tempos_[i].track == bestTrack) first = i;
        } else {
            while (first + 1 < tempos_.size() && tempos_[first + 1].tick == tempos_[0].tick) ++first;
        }
        // The chart's single tempo value is the first one set: 500000 us gives 120 beats per
        // minute. Note times use the full map instead. With no tempo event the chart keeps its
        // initial value.
        chart_.tempo = 60e6 / double(tempos_[first].usPerQuarter);
    }

    std::vector<ChartNote> byTrack;  // the selected notes, track by track
    size_t count = 0;
    for (const RawNote& n : notes_) count += selected[size_t(n.track)] ? 1 : 0;
    byTrack.reserve(count);

    // Under SMPTE the division does not count ticks per quarter, and the note loop does not
    // consult the maps.
    const uint32_t tpq = (division & 0x8000) ? 1 : division;
    std::vector<TempoMap> maps;
    if (perTrackTempo) {
        // One map per track, so that a track's index is also the index of its map.
        for (size_t i = 0; i < tracks.size(); ++i) maps.emplace_back(tempos_, int(i), tpq);
    } else {
        maps.emplace_back(tempos_, -1, tpq);
    }
    for (const RawNote& n : notes_) {
        // Leaves out the notes alone: tempo changes of unselected tracks are already in the maps
        // and still apply.
        if (!selected[size_t(n.track)]) continue;
        ChartNote c;
        // SMPTE ticks have a fixed length, so tempo plays no part in the times.
        if (smpteTicksPerSecond > 0) {
            c.time = double(n.on) / smpteTicksPerSecond;
            c.duration = double(n.off) / smpteTicksPerSecond - c.time;
        } else {
            const TempoMap& map = maps[perTrackTempo ? size_t(n.track) : 0];
            c.time = map.Seconds(n.on);
            c.duration = map.Seconds(n.off) - c.time;
        }
        c.key = n.key;
        c.channel = n.channel;
        c.velocity = n.velocity;
        c.track = n.track;
        byTrack.push_back(c);
    }
    MergeRuns(byTrack, chart_.notes);
    return true;
}

}  // namespace

bool ParseNoteTab(std::string_view text, NoteTab& tab) {
    text = Trim(text);
    for (NoteTab t : kNoteTabs) {
        if (SameName(text, NoteTabName(t)) || text == std::to_string(int(t))) {
            tab = t;
            return true;
        }
    }
    return false;
}

std::optional<NoteTab> ChartTabFor(const std::vector<std::string>& trackNames, NoteTab asked) {
    bool has[5] = {};
    bool any = false;
    for (const std::string& name : trackNames)
        for (NoteTab t : kNoteTabs)
            if (SameName(name, NoteTabName(t))) has[int(t)] = any = true;
    if (!any) return std::nullopt;
    // The nearest tab the chart has; of two as near, the easier one.
    for (int d = 0; d < 5; ++d) {
        if (int(asked) - d >= 0 && has[int(asked) - d]) return NoteTab(int(asked) - d);
        if (int(asked) + d < 5 && has[int(asked) + d]) return NoteTab(int(asked) + d);
    }
    return std::nullopt;
}

// Starts from a fresh chart, so nothing of an earlier read remains but the note storage. Warnings
// are filled in on failure as well.
bool ReadChart(std::span<const uint8_t> bytes, std::string_view trackName, Chart& chart, std::string& error) {
    // Keep the note list's storage: a caller reading many charts reuses it.
    std::vector<ChartNote> keep = std::move(chart.notes);
    keep.clear();
    chart = Chart{};
    chart.notes = std::move(keep);
    error.clear();
    const uint8_t* data = bytes.data();
    size_t size = bytes.size();
    size_t origin = 0;
    // RIFF-wrapped MIDI ("RMID"): the Standard MIDI File sits in the "data" chunk.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0) {
        size_t pos = 12;
        bool found = false;
        // Steps over other RIFF chunks until "data" turns up; at least 8 bytes must remain for an
        // id and a length.
        while (pos + 8 <= size) {
            const uint32_t length = Le32(data + pos + 4);
            if (std::memcmp(data + pos, "data", 4) == 0) {
                origin = pos + 8;
                size_t available = size - origin;
                if (length > available) {
                    chart.warnings.push_back("RIFF \"data\" chunk at byte " + std::to_string(pos) + " declares " +
                                             std::to_string(length) + " bytes but only " +
                                             std::to_string(available) + " remain; read to the end of the data");
                } else {
                    available = length;
                }
                // Narrows the view to the MIDI part; `origin` lets messages still count from the
                // start of the caller's bytes.
                data += origin;
                size = available;
                found = true;
                break;
            }
            // RIFF pads odd chunks to an even size: length 5 takes 6 bytes after its header.
            // Stopping when that exceeds the rest keeps pos within the data.
            if (uint64_t(length) + (length & 1) > size - pos - 8) break;
            pos += 8 + length + (length & 1);
        }
        if (!found) {
            error = "RIFF MIDI file without a \"data\" chunk (looked from byte 12)";
            return false;
        }
    }
    std::vector<std::string> riffWarnings = std::move(chart.warnings);
    chart.warnings.clear();
    // The reader keeps two small tables of sounding notes; it lives on the heap to keep stacks small.
    auto reader = std::make_unique<SmfReader>(data, size, origin, chart);
    const bool ok = reader->Read(trackName, error);
    chart.warnings.insert(chart.warnings.begin(), riffWarnings.begin(), riffWarnings.end());
    return ok;
}

// Keeps the song order of the chart, with each note's position as its noteOrder and its track as
// its stringIndex.
std::vector<NoteData> NoteGeneration::ToNoteData(const Chart& chart) {
    std::vector<NoteData> out(chart.notes.size());
    for (size_t i = 0; i < chart.notes.size(); ++i) {
        const ChartNote& c = chart.notes[i];
        NoteData& n = out[i];
        n.timeAppear = float(c.time);
        n.nodeID = c.key;
        n.duration = float(c.duration);
        n.stringIndex = c.track;
        n.noteOrder = int(i);
        // The notes are sorted, so looking at both neighbours is enough: times 1.0, 1.0, 1.5 give
        // Multi, Multi, Single. The test uses the chart's doubles, so notes that become equal only
        // when rounded to float do not count as a chord.
        const bool chord = (i > 0 && chart.notes[i - 1].time == c.time) ||
                           (i + 1 < chart.notes.size() && chart.notes[i + 1].time == c.time);
        n.type = chord ? NoteDataType::Multi : NoteDataType::Single;
    }
    return out;
}

void NoteGeneration::GetNotes(std::span<const uint8_t> bytes, NoteTab tab, const Completion& completion,
                              const ErrorCallback& error, TabRead* read) {
    Chart chart;
    std::string problem;
    std::vector<NoteData> notes;
    bool ok = false;
    TabRead got{tab, tab, false};
    try {
        ok = ReadChart(bytes, NoteTabName(tab), chart, problem);
        // A chart that names some tabs but not this one: the course is laid on the nearest tab it has
        // rather than on every note of every tab at once.
        if (const std::optional<NoteTab> have = ok ? ChartTabFor(chart.trackNames, tab) : std::nullopt) {
            got.named = true;
            got.used = *have;
            if (*have != tab) {
                engine::Debug::LogWarning(std::string("ContentReader: the chart has no \"") + NoteTabName(tab) +
                                          "\" track; the notes of \"" + NoteTabName(*have) + "\" are used");
                ok = ReadChart(bytes, NoteTabName(*have), chart, problem);
            }
        }
        if (ok) notes = ToNoteData(chart);
    } catch (const std::exception& e) {
        ok = false;
        problem = std::string("chart could not be read: ") + e.what();
    }
    for (const std::string& w : chart.warnings) engine::Debug::LogWarning("ContentReader: " + w);
    if (!ok) {
        if (error) error(problem);
        return;
    }
    if (read) *read = got;
    if (completion) completion(notes, float(chart.tempo));
}
