#include "data/TempoRange.h"

#include "platform/InputFile.h"
#include "platform/Json.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {
// An import's findings hold a few thousand beats at most: a few hundred KB.
constexpr size_t kFindingsLimit = 4 * engine::limits::kMB;
// Far beyond any music's beat, far below what would print wider than a card.
constexpr double kMostBpm = 1000;
}  // namespace

TempoRange TempoRange::OfFindings(const std::string& file, std::string& problem) {
    problem.clear();
    TempoRange range;
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) return range;
    std::string text;
    if (!engine::ReadFileLimited(file, kFindingsLimit, "an import's findings", text, problem, engine::FileKind::Regular))
        return range;
    const engine::Json found = engine::Json::parse(text, nullptr, false);
    if (found.is_discarded() || !found.is_object()) {
        problem = file + ": not a JSON object";
        return range;
    }
    if (!found.contains("tempo")) return range;
    const engine::Json& tempo = found["tempo"];
    if (!tempo.is_array()) {
        problem = file + ": tempo: expected a list of [seconds, bpm], found " + std::string(tempo.type_name());
        return range;
    }
    TempoRange seen{1e300, 0};
    for (size_t i = 0; i < tempo.size(); ++i) {
        const engine::Json& p = tempo[i];
        const bool pair = p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number();
        const double bpm = pair ? p[1].get<double>() : 0;
        if (!pair || !(bpm > 0 && bpm <= kMostBpm)) {
            problem = file + ": tempo[" + std::to_string(i) + "]: expected [seconds, bpm] with a bpm above 0 and at most " +
                      std::to_string(int(kMostBpm)) + ", found " + p.dump();
            return range;
        }
        seen.slowest = std::min(seen.slowest, bpm);
        seen.fastest = std::max(seen.fastest, bpm);
    }
    return tempo.empty() ? range : seen;
}

std::string TempoRange::Text(double bpm) const {
    const long low = std::lround(slowest), high = std::lround(fastest);
    if (!known() || low == high) return std::to_string(std::lround(bpm)) + " BPM";
    return std::to_string(low) + "\u2013" + std::to_string(high) + " BPM";
}
