// A level's speed over the song: what a scene may give as its curve, and the speed and distance read
// from it.
#include "track/SpeedCurve.h"

#include <gtest/gtest.h>

namespace {
SpeedCurve Curve(const char* text, std::string& problem) { return SpeedCurve::Read(engine::Json::parse(text), problem); }
}  // namespace

TEST(SpeedCurve, AFaultyCurveIsNoneAndSaysWhatIsWrongAndWhere) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {R"("fast")", "expected a list of [time, speed] knots, found string"},
        {"[]", "the list has no knot"},
        {"[[0, 5], [3]]", "[1]: expected [time, speed], two numbers, found [3]"},
        {R"([[0, 5], [3, "6"]])", "[1]: expected [time, speed]"},
        {"[[0, 5], [3, 0]]", "[1]: the speed 0 is not above 0"},
        {"[[0, 5], [3, 31]]", "[1]: the speed 31 is not above 0 and at most 30"},
        {"[[0, 5], [4, 6], [3, 7]]", "[2]: the time 3 comes before the knot ahead of it (4)"},
        {"[[0, 5], [4, 6], [4, 7], [4, 8]]", "[3]: a third knot at the time 4"},
        {"[[1e300, 5]]", "[0]: the time 1e+300 is not a song time"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_TRUE(Curve(c.text, problem).empty()) << c.text;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.text << " gave: " << problem;
    }
}

TEST(SpeedCurve, SpeedAndDistanceFollowTheKnotsHeldBeyondThem) {
    std::string problem;
    // 5, rising to 7 over 10..12, a step down to 4 at 20.
    const SpeedCurve c = Curve("[[10, 5], [12, 7], [20, 7], [20, 4]]", problem);
    ASSERT_EQ(problem, "");
    const struct {
        double t;
        float speed;
    } speeds[] = {{-3, 5}, {10, 5}, {11, 6}, {11.5, 6.5}, {12, 7}, {19.99, 7}, {20, 4}, {100, 4}};
    for (const auto& s : speeds) EXPECT_FLOAT_EQ(c.At(s.t), s.speed) << s.t;
    EXPECT_DOUBLE_EQ(c.Distance(0, 10), 50);
    EXPECT_DOUBLE_EQ(c.Distance(10, 11), 5.5);
    EXPECT_DOUBLE_EQ(c.Distance(11, 21), 6.5 + 8 * 7 + 4);
    EXPECT_DOUBLE_EQ(c.Distance(21, 11), -(6.5 + 8 * 7 + 4));
    // Any split of a stretch adds up to the whole.
    EXPECT_NEAR(c.Distance(3, 11.3) + c.Distance(11.3, 20) + c.Distance(20, 25), c.Distance(3, 25), 1e-9);
}
