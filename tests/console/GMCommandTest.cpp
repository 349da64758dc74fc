// The console's own commands, typed as a developer types them, and the headless `cadencerun console`.
#include "app/ConsoleCommand.h"
#include "console/GMCommandMobileConsole.h"
#include "platform/Log.h"
#include "platform/Quality.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <gtest/gtest.h>

namespace {

// Runs command lines as text and checks the returned string together with the log messages
// gathered by a listener. No console component or window is involved: SetUp only makes sure the
// commands are registered. The last test takes the same commands through RunConsoleCommand and
// looks at the exit code and the output streams instead. Commands change the global quality level,
// so the fixture saves it and writes it back.
class GMCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        GMCommandMobileConsole::EnsureCommandInstance();
        level_ = engine::QualitySettings::GetQualityLevel();
        // The listener holds a pointer to this fixture, so TearDown must remove it before the
        // fixture is destroyed.
        listener_ = engine::Debug::AddListener([this](const std::string& m, const std::string&, engine::LogType) { logs_.push_back(m); });
        engine::Debug::SetStderrEnabled(false);
    }
    void TearDown() override {
        engine::Debug::RemoveListener(listener_);
        engine::Debug::SetStderrEnabled(true);
        engine::QualitySettings::SetQualityLevel(level_);
        engine::World::Get().Reset();
        engine::Time::Reset();
    }
    static std::string Run(const std::string& line) { return ConsoleCommands::ExecuteCommand(line); }
    // Compares whole messages, so a line that merely contains the text does not count.
    bool Logged(const std::string& line) const { return std::find(logs_.begin(), logs_.end(), line) != logs_.end(); }

    int level_ = 0;
    int listener_ = 0;
    std::vector<std::string> logs_;
};

TEST_F(GMCommandTest, HelpListsEveryCommandWithItsDeclaration) {
    std::string help = Run("help");
    const char* declarations[] = {"AdsBanner()", "AdsFull()",         "AdsReward()", "CheckQuality()",
                                  "Help()",      "Help (String cmd)", "InitAds()",   "Quality (Int32 value)"};
    size_t at = 0;
    for (const char* d : declarations) {
        // The leading mark and the line end tie the search to a complete declaration, and each
        // position must lie beyond the last, which proves the alphabetical order. The form without
        // parameters comes before the one with them, as with Help.
        size_t p = help.find(std::string("> ") + d + "\n");
        ASSERT_NE(p, std::string::npos) << d << " missing from:\n" << help;
        EXPECT_GT(p, at) << d << " out of order";
        at = p;
    }
    // Searching backwards from position 0 can only match at the very start, so this checks how the
    // text begins.
    EXPECT_EQ(help.rfind("-----------------------\n", 0), 0u);
    EXPECT_TRUE(help.ends_with("\n----------------------"));
    EXPECT_TRUE(Logged("Execute:help"));
}

TEST_F(GMCommandTest, HelpOfOneCommand) {
    std::string h = Run("help quality");
    // The list of levels is left open after its heading, so the check does not depend on their
    // names.
    EXPECT_NE(h.find("> Quality (Int32 value)\n> Sets the graphics quality level\n> Levels: "), std::string::npos) << h;
    EXPECT_EQ(Run("help nosuch"), "Command \"nosuch\" not found.");
}

TEST_F(GMCommandTest, QualitySetsTheLevelWhateverTheCase) {
    EXPECT_EQ(Run("quality 2"), "Quality now set to: Medium (2)");
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    EXPECT_EQ(Run("QUALITY 4"), "Quality now set to: Very High (4)");
    EXPECT_EQ(Run("checkquality"), "Very High (4)");
    // The command in brackets runs first and its result text becomes the parameter of the outer
    // one. That text is not a number, so the outer command finds no matching parameter list.
    EXPECT_EQ(Run("Quality [quality 1]"),
              "ERROR: Could not find matching parameter list for command \"Quality\" with parameters [Quality now set to: Low (1)].");
}

TEST_F(GMCommandTest, BadQualityParametersAreErrorsAndChangeNothing) {
    // None of the lines below asks for level 3, so an unwanted change would show.
    engine::QualitySettings::SetQualityLevel(3);
    EXPECT_EQ(Run("quality two"), "ERROR: Could not find matching parameter list for command \"quality\" with parameters [two].");
    // The number fits the parameter type, so this is refused by the range check and not by the
    // parameter matching that turned down "two".
    EXPECT_EQ(Run("quality 9"), "ERROR: Quality level 9 is not one of 0 to 5");
    EXPECT_EQ(Run("quality -1"), "ERROR: Quality level -1 is not one of 0 to 5");
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 3);
    EXPECT_EQ(Run("qualityy 2"), "ERROR: Unknown command \"qualityy\"");
}

// The answers are the same as with an ad manager present, so only the log tells that nothing was
// requested.
TEST_F(GMCommandTest, AdCommandsAnswerTheirTexts) {
    EXPECT_EQ(Run("initads"), "Call Open Ads initialized");
    EXPECT_EQ(Run("AdsFull"), "Call Open Ads Full");
    EXPECT_EQ(Run("adsreward"), "Call Open Ads reward");
    EXPECT_EQ(Run("adsbanner"), "Call Open Ads Banner");
    // No ad manager in this world: each says so rather than pretending an ad was asked for.
    EXPECT_EQ(std::count(logs_.begin(), logs_.end(), "GMTool: ads are not available (no AdHelper in the game)"), 4);
}

TEST_F(GMCommandTest, HeadlessCommandPrintsItsResult) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = cadence::RunConsoleCommand("quality 1");
    std::string out = testing::internal::GetCapturedStdout();
    // The text is not needed, but fetching it ends the capture; starting a second capture while
    // one is running is an error in GoogleTest.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "Quality now set to: Low (1)\n");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    rc = cadence::RunConsoleCommand("bogus 1");
    out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // A failed command gives exit code 1 and writes its message to the error stream, leaving
    // standard output empty for a caller that reads results from it.
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("ERROR: Unknown command \"bogus\""), std::string::npos) << err;
}

}  // namespace
