// The scoring rules on their own: points and marks along a streak, a miss, the stamina's cap and lack of
// floor, and the results of a finished game. No engine, no controller.
#include "gameplay/Scoring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Points per reward and the mark shown (-1: none) along a streak of 30, then a miss and one more.
TEST(Scoring, StreakPointsAndMarks) {
    Scoring s;
    for (int n = 1; n <= 30; ++n) {
        SCOPED_TRACE(n);
        const int before = s.score;
        const int mark = s.EatReward(1);
        EXPECT_EQ(s.score - before, n < 3 ? 10 : (n < 10 ? 12 : 15));
        int want = -1;
        if (n == 3) want = 1;
        else if (n == 6) want = 2;
        else if (n >= 10 && n % 10 == 0) want = 3;
        else if (n > 10 && n % 5 == 0) want = 2;
        EXPECT_EQ(mark, want);
        EXPECT_EQ(s.ShowsStreak(), n >= 3);
        EXPECT_EQ(s.curRewardEaten, n);
    }
    const int score = s.score, stamina = s.curStamina;
    s.ResetComboBonus();
    EXPECT_EQ(s.curComboStar, 0);
    EXPECT_EQ(s.curComboBonusIndex, 0);
    EXPECT_EQ(s.curComboGuiIndex, -1);
    EXPECT_EQ(s.score, score);
    EXPECT_EQ(s.curStamina, stamina);
    EXPECT_EQ(s.curRewardEaten, 30);
    // The streak starts again: the first reward is worth 10, with no mark and no counter.
    EXPECT_EQ(s.EatReward(1), -1);
    EXPECT_EQ(s.score - score, 10);
    EXPECT_FALSE(s.ShowsStreak());
}

TEST(Scoring, StaminaHasACapAndNoFloor) {
    struct Case {
        int stamina, change, after;
        bool below;
    } cases[] = {{16, 1, 16, false}, {15, 4, 16, false}, {2, -4, -2, true}, {-2, 1, -1, true}, {0, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stamina) + " + " + std::to_string(c.change));
        Scoring s;
        s.curStamina = c.stamina;
        EXPECT_EQ(s.ChangeStamina(c.change), c.below);
        EXPECT_EQ(s.curStamina, c.after);
    }
    // A reward's gain goes through the same cap.
    Scoring s;
    s.curStamina = 16;
    s.EatReward(3);
    EXPECT_EQ(s.curStamina, 16);
}

TEST(Scoring, ResultsRatioStarsAndCurrency) {
    struct Case {
        int eaten, laid;
        bool win;
        float ratio;
        int stars;
        int currency;  // of a level reward of 25
    };
    const Case cases[] = {
        {17, 20, true, 0.85f, 2, 21}, {18, 20, true, 0.9f, 3, 22}, {9, 20, false, 0.45f, 1, 11},
        {10, 20, true, 0.5f, 2, 12},  {0, 20, false, 0.0f, 1, 0},  {20, 20, true, 1.0f, 3, 25},
        {25, 20, true, 1.0f, 3, 25},  {0, 0, true, 1.0f, 3, 25},   {0, 0, false, 0.0f, 1, 0},
        {7, 20, true, 0.35f, 1, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.eaten) + "/" + std::to_string(c.laid));
        const float ratio = Scoring::ComputePercentComplete(c.eaten, c.laid, c.win);
        EXPECT_FLOAT_EQ(ratio, c.ratio);
        EXPECT_EQ(Scoring::GetStars(ratio), c.stars);
        EXPECT_EQ(Scoring::ComputeCurrencyReward(ratio, 25), c.currency);
    }
    EXPECT_EQ(Scoring::ComputeCurrencyReward(0.3f, 25), 8);   // 7.5 -> 8
    EXPECT_EQ(Scoring::ComputeCurrencyReward(0.7f, 25), 18);  // 17.5 -> 18
}

}  // namespace
