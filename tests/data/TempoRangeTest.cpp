// The tempos a song card tells: one for a steady song, the slowest and the fastest for a song whose
// tempo changes, read from an import's findings; findings that are wrong are said with where, and the
// card keeps the chart's tempo.
#include "data/TempoRange.h"
#include "support/E2E.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(TempoRange, ReadFromTheFindingsOfAnImport) {
    testsupport::TempDir dir;
    const fs::path file = dir / "import.json";
    const struct {
        const char* findings;  // nullptr: no file
        double slowest, fastest;
        const char* problem;   // "" for none
    } cases[] = {
        {nullptr, 0, 0, ""},
        {R"({"bpm": 96, "beats": [1, 2]})", 0, 0, ""},  // an import that kept no tempo
        {R"({"tempo": []})", 0, 0, ""},
        {R"({"tempo": [[0.5, 96.0]]})", 96, 96, ""},
        {R"({"tempo": [[0.5, 140.0], [30.2, 96.4], [61, 120]]})", 96.4, 140, ""},
        {R"({"tempo": [[0.5, 96], [30, -140]]})", 0, 0, "import.json: tempo[1]: expected [seconds, bpm] with a bpm above 0 and at most 1000, found [30,-140]"},
        {R"({"tempo": [[0.5, 96], "fast"]})", 0, 0, "tempo[1]: expected [seconds, bpm]"},
        {R"({"tempo": {"0.5": 96}})", 0, 0, "import.json: tempo: expected a list of [seconds, bpm], found object"},
        {R"([[0.5, 96]])", 0, 0, "import.json: not a JSON object"},
        {R"({"tempo": [[0.5, 96)", 0, 0, "import.json: not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.findings ? c.findings : "no file");
        fs::remove(file);
        if (c.findings) e2e::WriteFile(file, c.findings);
        std::string problem;
        const TempoRange range = TempoRange::OfFindings(file.string(), problem);
        EXPECT_EQ(range.slowest, c.slowest);
        EXPECT_EQ(range.fastest, c.fastest);
        if (*c.problem) EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        else EXPECT_EQ(problem, "");
    }
    // Something that is not a file where the findings should be.
    fs::remove(file);
    fs::create_directory(file);
    std::string problem;
    EXPECT_FALSE(TempoRange::OfFindings(file.string(), problem).known());
    EXPECT_NE(problem.find("import.json"), std::string::npos) << problem;
}

TEST(TempoRange, TheCardShowsOneTempoOrTheRange) {
    EXPECT_EQ(TempoRange{}.Text(96.4), "96 BPM");
    EXPECT_EQ((TempoRange{96, 96}).Text(96), "96 BPM");
    EXPECT_EQ((TempoRange{119.7, 120.4}).Text(120), "120 BPM") << "ends that round to one tempo";
    EXPECT_EQ((TempoRange{96.4, 139.6}).Text(120), "96\u2013140 BPM");
}
