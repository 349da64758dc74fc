/*
 * Builds a whole MIDI file in memory and returns its bytes. A track is first assembled in its own
 * buffer as delta-timed events, because PutTrack has to write the length ahead of the content.
 * Note times are turned back into ticks with TickOf, the same conversion that put them on the
 * chart's grid.
 */
#include "import/ChartWriter.h"

#include <algorithm>

namespace songimport {

namespace {
constexpr const char* kTabNames[kTabCount] = {"SupperEasy", "Easy", "Medium", "Hard", "Expert"};
// One key per tab, so the visualiser and the tools can tell the tabs apart in a merged view.
constexpr uint8_t kTabKeys[kTabCount] = {48, 60, 62, 64, 67};

// Collects seven bits per byte from the low end, then empties the buffer backwards so the high
// group comes first; every byte but the last carries 0x80. For example, 960 is 7 * 128 + 64 and
// becomes 0x87 0x40.
void PutVarLen(std::vector<uint8_t>& out, uint64_t v) {
    uint8_t buf[10];
    int n = 0;
    buf[n++] = v & 0x7F;
    while ((v >>= 7) != 0) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n > 0) out.push_back(buf[--n]);
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void PutMeta(std::vector<uint8_t>& track, uint64_t delta, uint8_t type, const std::string& data) {
    PutVarLen(track, delta);
    track.push_back(0xFF);
    track.push_back(type);
    PutVarLen(track, data.size());
    track.insert(track.end(), data.begin(), data.end());
}

void PutTrack(std::vector<uint8_t>& file, const std::vector<uint8_t>& track) {
    const char id[] = {'M', 'T', 'r', 'k'};
    file.insert(file.end(), id, id + 4);
    PutBe32(file, static_cast<uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
}
}  // namespace

std::vector<uint8_t> WriteChartFile(const ImportChart& chart, const std::string& title) {
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    file.push_back(0);
    file.push_back(static_cast<uint8_t>(1 + kTabCount));
    file.push_back(static_cast<uint8_t>(chart.ticksPerQuarter >> 8));
    file.push_back(static_cast<uint8_t>(chart.ticksPerQuarter & 0xFF));

    std::vector<uint8_t> conductor;
    PutMeta(conductor, 0, 0x03, title.substr(0, 127));
    const uint32_t us = chart.usPerQuarter;
    // Three bytes, high byte first: 500000 is 0x07A120, so 07 A1 20.
    PutMeta(conductor, 0, 0x51, std::string{char(us >> 16), char((us >> 8) & 0xFF), char(us & 0xFF)});
    PutMeta(conductor, 0, 0x58, std::string{4, 2, 24, 8});
    PutMeta(conductor, 0, 0x2F, "");
    PutTrack(file, conductor);

    for (int tab = 0; tab < kTabCount; ++tab) {
        std::vector<uint8_t> track;
        PutMeta(track, 0, 0x03, kTabNames[tab]);
        const auto& times = chart.tabs[size_t(tab)];
        int64_t now = 0;
        for (size_t i = 0; i < times.size(); ++i) {
            const int64_t on = TickOf(chart, times[i]);
            // Each note lasts up to a quarter and ends before the next one starts.
            const int64_t next = i + 1 < times.size() ? TickOf(chart, times[i + 1]) : on + chart.ticksPerQuarter;
            // At 960 ticks a quarter, a next note 480 ticks away gives a length of 479, and the
            // last note gets 959. Notes one tick apart would get 0; the floor of 1 ends the note
            // right on the next start, so that delta is 0. Times must ascend, or the unsigned
            // delta would wrap.
            const int64_t off = on + std::max<int64_t>(1, std::min<int64_t>(chart.ticksPerQuarter, next - on) - 1);
            PutVarLen(track, uint64_t(on - now));
            track.insert(track.end(), {0x90, kTabKeys[tab], 100});
            PutVarLen(track, uint64_t(off - on));
            track.insert(track.end(), {0x80, kTabKeys[tab], 0});
            now = off;
        }
        PutMeta(track, 0, 0x2F, "");
        PutTrack(file, track);
    }
    return file;
}

}  // namespace songimport
