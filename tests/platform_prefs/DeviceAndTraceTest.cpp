// Device facts that must hold across runs (the identifier), and the trace file later tests read back.
#include "platform/Network.h"
#include "platform/Screen.h"
#include "platform/Trace.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using engine::Application;
using engine::SystemInfo;
using engine::Trace;
using Json = nlohmann::ordered_json;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The form of a random (version 4) UUID in lower case: the third group starts with 4 and the
// fourth with 8, 9, a or b. regex_match must cover the whole text, so a stray newline would fail.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

TEST(DeviceInfo, TheIdentifierIsKeptInTheDataDirectoryAndDiffersBetweenDirectories) {
    const testsupport::TempDir tmp("cadence-device");
    const std::string root = tmp.str();
    Application::SetDataPath(root + "/one");
    std::string one = SystemInfo::deviceUniqueIdentifier();
    EXPECT_TRUE(std::regex_match(one, kUuid)) << one;
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), one);
    EXPECT_EQ(ReadFile(root + "/one/device_id"), one + "\n");  // what a later run will read

    Application::SetDataPath(root + "/two");
    EXPECT_NE(SystemInfo::deviceUniqueIdentifier(), one);

    // A later run finds the stored one; a damaged file is replaced by a fresh identifier.
    fs::create_directories(root + "/three");
    std::ofstream(root + "/three/device_id") << "0f8fad5b-d9cb-469f-a165-70867728950e\n";
    Application::SetDataPath(root + "/three");
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), "0f8fad5b-d9cb-469f-a165-70867728950e");
    fs::create_directories(root + "/four");
    std::ofstream(root + "/four/device_id") << "half-writ";
    Application::SetDataPath(root + "/four");
    std::string four = SystemInfo::deviceUniqueIdentifier();
    EXPECT_TRUE(std::regex_match(four, kUuid)) << four;
    EXPECT_EQ(ReadFile(root + "/four/device_id"), four + "\n");

    Application::SetDataPath("");
}

TEST(DeviceInfo, LanguageNamesFromLocales) {
    // The encoding after the dot and the modifier after the @ do not matter. The region does for
    // Chinese, where CN and TW give different names.
    const std::pair<const char*, const char*> cases[] = {
        {"", "English"},          {"C", "English"},         {"C.UTF-8", "English"},
        {"POSIX", "English"},     {"en_US.UTF-8", "English"}, {"fr_FR.UTF-8", "French"},
        {"de_DE@euro", "German"}, {"pt_BR", "Portuguese"},  {"zh_CN.UTF-8", "ChineseSimplified"},
        {"zh_TW.UTF-8", "ChineseTraditional"}, {"nb_NO", "Norwegian"}, {"xx_YY", "Unknown"},
    };
    for (auto [locale, name] : cases) EXPECT_EQ(SystemInfo::LanguageFromLocale(locale), name) << locale;
}

TEST(DeviceInfo, LocalAddressIsADottedIPv4Address) {
    std::string ip = engine::Network::LocalIPv4();
    in_addr addr{};
    // inet_pton returns 1 only for a well-formed address, so the test holds on any network, but an
    // empty answer fails.
    EXPECT_EQ(::inet_pton(AF_INET, ip.c_str(), &addr), 1) << ip;
}

TEST(DeviceInfo, ScreenDefaultsAndUnknownDpi) {
    EXPECT_EQ(engine::Screen::width(), 720);
    EXPECT_EQ(engine::Screen::height(), 1280);
    EXPECT_EQ(engine::Screen::dpi(), 96.0f);
    engine::Screen::SetDpi(0.0f);  // the dpi divides finger travel: never let it be zero
    EXPECT_EQ(engine::Screen::dpi(), 96.0f);
    engine::Screen::SetDpi(401.0f);
    EXPECT_EQ(engine::Screen::dpi(), 401.0f);
    // The dpi is shared by the whole process, so the default is put back for tests that run later.
    engine::Screen::SetDpi(96.0f);
}

TEST(TraceFile, LinesCarryFrameTimeEventThenTheFieldsInOrder) {
    const testsupport::TempDir tmp("cadence-trace");
    const std::string dir = tmp.str();
    std::string path = dir + "/trace.jsonl";
    ASSERT_TRUE(Trace::Open(path));
    EXPECT_TRUE(Trace::enabled());
    Trace::SetFrame(812);
    Trace::SetTime(13.5);
    Trace::Write("zone_enter", {{"obstacle", "Rope"}, {"runner", {0, 0, 61.25}}, {"frame", 3}});
    Trace::SetFrameSource([] { return 900; });
    Trace::Write("popup", {{"text", std::string("bad \xff byte")}});
    Trace::Write("score", 1200);
    Trace::SetFrameSource(nullptr);
    // Flushed per line: readable before Close.
    std::string text = ReadFile(path);
    Trace::Close();
    EXPECT_FALSE(Trace::enabled());
    Trace::Write("after_close", {});

    std::istringstream lines(text);
    std::vector<Json> got;
    for (std::string line; std::getline(lines, line);) got.push_back(Json::parse(line));
    ASSERT_EQ(got.size(), 3u) << text;
    EXPECT_EQ(got[0].dump(),
              R"({"frame":812,"t":13.5,"event":"zone_enter","obstacle":"Rope","runner":[0,0,61.25],"fields":{"frame":3}})");
    EXPECT_EQ(got[1]["frame"], 900);
    EXPECT_EQ(got[1]["text"], "bad \xEF\xBF\xBD byte");  // replaced, not dropped
    EXPECT_EQ(got[2]["value"], 1200);
}

TEST(TraceFile, AFileThatCannotBeCreatedIsAnError) {
    std::string error;
    EXPECT_FALSE(Trace::Open("/nonexistent-dir/for/trace.jsonl", &error));
    EXPECT_NE(error.find("/nonexistent-dir/for/trace.jsonl"), std::string::npos) << error;
    // A failed Open must leave tracing off, not half open.
    EXPECT_FALSE(Trace::enabled());
}

TEST(TraceFile, WritersOnManyThreadsEachGetWholeLines) {
    Trace::CaptureToMemory(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i) Trace::Write("analytics", {{"thread", t}, {"i", i}});
        });
    for (auto& th : threads) th.join();
    // The lines are fetched after all writers have been joined and before capturing is switched
    // off: 4 threads with 250 events each make 1000.
    auto lines = Trace::Captured();
    Trace::CaptureToMemory(false);
    ASSERT_EQ(lines.size(), 1000u);
    // Lines of different threads may interleave freely, so each thread has its own counter for the
    // next i expected from it. Two events mixed into one line would already fail in the parse.
    std::vector<int> next(4, 0);
    for (auto& line : lines) {
        Json j = Json::parse(line);
        int t = j["thread"];
        EXPECT_EQ(j["i"], next[t]++);  // each thread's events keep their order
    }
}

}  // namespace
