// The log and the analytics journal in the data directory: a header line per run, a time on every log
// line (the line's own text unchanged after it), and rotation at a size keeping a few older files.
#include "platform/Log.h"
#include "platform/sdk/SdkCommon.h"
#include "support/E2E.h"

#include <regex>

namespace {

using namespace e2e;

std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

size_t FilesLike(const fs::path& dir, const std::string& stem) {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind(stem, 0) == 0;
    return n;
}

TEST(LogFiles, EachRunWritesAHeaderAndEveryLineItsTime) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    for (int run = 0; run < 2; ++run) {
        RunResult r = Cadence("console \"quality 1\" --data-dir " + data + " --log-level none", dir.path());
        ASSERT_EQ(r.rc, 0) << r.err;
    }
    const auto log = Lines(dir / "data/cadencerun.log");
    ASSERT_FALSE(log.empty());
    const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d .*)");
    int headers = 0;
    for (const auto& l : log) {
        EXPECT_TRUE(std::regex_match(l, stamp)) << l;
        if (l.find(" ==== run ") != std::string::npos) {
            ++headers;
            EXPECT_NE(l.find("cadencerun "), std::string::npos) << l;
            EXPECT_NE(l.find("console \"quality 1\""), std::string::npos) << l;
        }
    }
    EXPECT_EQ(headers, 2);
    // After the time, the line reads as it always did.
    bool plain = false;
    for (const auto& l : log) plain = plain || std::regex_search(l, std::regex(R"( \[(log|warning|error)\] )"));
    EXPECT_TRUE(plain);

    int runLines = 0;
    for (const auto& l : Lines(dir / "data/analytics.jsonl")) {
        Json j = Json::parse(l, nullptr, false);
        ASSERT_TRUE(j.is_object()) << l;
        if (j.contains("run")) {
            ++runLines;
            EXPECT_EQ(j.value("commandLine", "").find(std::string(CADENCE_BINARY) + " console"), 0u) << l;
            EXPECT_FALSE(j.value("version", "").empty()) << l;
        }
    }
    EXPECT_EQ(runLines, 2);
}

// Written far past the limit, each file rotates at its size and only a few older ones are kept.
TEST(LogFiles, BothFilesRotateAtASizeAndKeepAFew) {
    TempDir dir;
    ASSERT_TRUE(engine::Debug::SetFileSink((dir / "cadencerun.log").string(), 4096, 2));
    for (int i = 0; i < 500; ++i) engine::Debug::WriteToFile("line " + std::to_string(i) + std::string(40, 'x'));
    engine::Debug::SetFileSink("");
    EXPECT_EQ(FilesLike(dir.path(), "cadencerun."), 3u);
    for (auto& e : fs::directory_iterator(dir.path())) EXPECT_LE(fs::file_size(e.path()), 4096u + 100) << e.path();
    EXPECT_NE(Slurp(dir / "cadencerun.log").find("line 499"), std::string::npos);

    engine::sdk::AnalyticsJournal::SetPath((dir / "analytics.jsonl").string());
    const std::string pad(1000, 'p');
    for (size_t i = 0; i * 1000 < engine::sdk::AnalyticsJournal::kFileBytes * 5; ++i)
        engine::sdk::AnalyticsJournal::Append({{"sink", "test"}, {"i", i}, {"pad", pad}});
    EXPECT_EQ(FilesLike(dir.path(), "analytics."), 1 + engine::sdk::AnalyticsJournal::kFilesKept);
    engine::sdk::AnalyticsJournal::SetPath("");
    engine::sdk::AnalyticsJournal::Clear();
}

}  // namespace
