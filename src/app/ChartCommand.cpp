#include "app/ChartCommand.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/ExitCodes.h"
#include "app/TextOut.h"
#include "platform/InputFile.h"
#include "song/ContentReader.h"

namespace {
// The last word on the exit status: when FlushStdout returns false, a chart that was read well
// still ends in kFailed.
int Finish(cadence::TextOut& out) {
    return out.FlushStdout() ? cadence::exitcode::kOk : cadence::exitcode::kFailed;
}
}  // namespace

int RunChartCommand(const std::string& file, const std::string& tab, bool json) {
    std::vector<uint8_t> bytes;
    std::string readError;
    if (!engine::ReadFileLimited(file, engine::limits::kChart, "a chart", bytes, readError)) {
        std::fprintf(stderr, "chart: %s\n", readError.c_str());
        return cadence::exitcode::kFailed;
    }

    std::string trackName;
    if (!tab.empty()) {
        NoteTab parsed{};
        if (!ParseNoteTab(tab, parsed) && !ParseDifficulty(tab, parsed)) {
            std::fprintf(stderr, "chart: unknown tab \"%s\" (one of SupperEasy, Easy, Medium, Hard, Expert, or %s)\n",
                         tab.c_str(), kDifficultyChoices);
            return cadence::exitcode::kUsage;
        }
        trackName = NoteTabName(parsed);
    }

    Chart chart;
    std::string error;
    const bool ok = ReadChart(bytes, trackName, chart, error);
    for (const std::string& w : chart.warnings) std::fprintf(stderr, "chart: warning: %s\n", w.c_str());
    if (!ok) {
        std::fprintf(stderr, "chart: %s: %s\n", file.c_str(), error.c_str());
        return cadence::exitcode::kBadContent;
    }

    // A chart can hold a hundred thousand notes: the lines are formatted into one buffer, not by printf.
    cadence::TextOut out(stdout);
    if (json) {
        out << "{\"tempo\":";
        out.JsonNumber(chart.tempo) << ",\"notes\":[";
        bool first = true;
        for (const ChartNote& n : chart.notes) {
            out << (first ? "{\"time\":" : ",{\"time\":");
            out.JsonNumber(n.time) << ",\"duration\":";
            out.JsonNumber(n.duration) << ",\"key\":" << n.key << '}';
            first = false;
        }
        out << "]}\n";
        return Finish(out);
    }

    out << "tempo ";
    out.Fixed(chart.tempo, 3) << " bpm\n";
    out << "format " << chart.format << ", " << chart.trackNames.size() << " track(s), " << chart.notes.size()
        << " note(s)" << (trackName.empty() ? "" : ", tab ") << trackName << '\n';
    out.Right("time", 12) << ' ';
    out.Right("duration", 12) << ' ';
    out.Right("key", 4) << "  track\n";
    for (const ChartNote& n : chart.notes) {
        out.Fixed(n.time, 6, 12) << ' ';
        out.Fixed(n.duration, 6, 12) << ' ';
        out.Int(n.key, 4) << "  ";
        const std::string& name = chart.trackNames[size_t(n.track)];
        if (name.empty()) out << '#' << n.track << '\n';
        else out << name << '\n';
    }
    return Finish(out);
}
