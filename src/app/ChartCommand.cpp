#include "app/ChartCommand.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/ExitCodes.h"
#include "platform/InputFile.h"
#include "song/ContentReader.h"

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
        if (!ParseNoteTab(tab, parsed)) {
            std::fprintf(stderr, "chart: unknown tab \"%s\" (one of SupperEasy, Easy, Medium, Hard, Expert)\n",
                         tab.c_str());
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

    if (json) {
        nlohmann::ordered_json out;
        out["tempo"] = chart.tempo;
        nlohmann::ordered_json notes = nlohmann::ordered_json::array();
        for (const ChartNote& n : chart.notes) {
            notes.push_back({{"time", n.time}, {"duration", n.duration}, {"key", n.key}});
        }
        out["notes"] = std::move(notes);
        std::printf("%s\n", out.dump().c_str());
        return 0;
    }

    std::printf("tempo %.3f bpm\n", chart.tempo);
    std::printf("format %d, %zu track(s), %zu note(s)%s%s\n", chart.format, chart.trackNames.size(),
                chart.notes.size(), trackName.empty() ? "" : ", tab ", trackName.c_str());
    std::printf("%12s %12s %4s  %s\n", "time", "duration", "key", "track");
    for (const ChartNote& n : chart.notes) {
        const std::string& name = chart.trackNames[size_t(n.track)];
        const std::string label = name.empty() ? "#" + std::to_string(n.track) : name;
        std::printf("%12.6f %12.6f %4d  %s\n", n.time, n.duration, n.key, label.c_str());
    }
    return 0;
}
