// A run's input recorded with --record plays back with --input to the same result: the autoplayer's drags
// and the presses on the screens (the level's advertisement unlock, home, the entry again) alike.
#include "platform/Json.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Standard error is thrown away so that the caller can parse everything returned as JSON. If popen
// fails, the pointer is null, the loop is skipped and an empty string comes back. Otherwise pclose
// runs as the deleter when the function returns.
std::string RunBinary(const std::string& args) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen((std::string(CADENCE_BINARY) + " " + args + " 2>/dev/null").c_str(), "r"), pclose);
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p.get())) out += buf;
    return out;
}

TEST(ReplayE2E, RecordedInputReplaysToTheSameResult) {
    const testsupport::TempDir tmp("cadence-e2e-replay");
    const auto& dir = tmp.path();
    std::string rec = (dir / "input.jsonl").string();
    auto first = engine::Json::parse(RunBinary("play --headless --level CanonInD --autoplay-miss 0.3 --seed 7 --games 2 --then home --json --record " + rec +
                                         " --data-dir " + (dir / "a").string()),
                                     nullptr, false);
    auto again = engine::Json::parse(RunBinary("play --headless --level CanonInD --games 2 --json --input " + rec + " --data-dir " +
                                         (dir / "b").string()),
                                     nullptr, false);
    ASSERT_TRUE(first.is_object());
    ASSERT_TRUE(again.is_object());
    ASSERT_EQ(first["games"].size(), 2u);
    ASSERT_EQ(again["games"].size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        for (const char* k : {"level", "win", "score", "stars", "currencyReward", "frames", "balanceAfter"})
            EXPECT_EQ(first["games"][i][k], again["games"][i][k]) << "game " << i + 1 << ": " << k;
}

}  // namespace
