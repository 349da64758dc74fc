#pragma once
// The scoring rules of one game as plain values: the score, the streak with its bonus row and its marks,
// the stamina that actions spend and rewards refill, and the results when the game ends (completion
// ratio, stars, currency). Nothing here touches the engine or the screens: the controller holds these
// counters, forwards each hit, miss and reward to them and shows what they answer.
#include "gameplay/ComboBonus.h"

#include <vector>

class Scoring {
public:
    static constexpr int maxStamina = 16;
    static inline const std::vector<ComboBonus> lstComboBonus{ComboBonus(1, 10), ComboBonus(3, 12), ComboBonus(10, 15)};
    // Streak lengths at which a higher combo mark is shown.
    static inline const std::vector<int> lstComboGui{3, 6, 10};

    int curStamina = 0;
    int score = 0;
    int stars = 0;
    int curRewardEaten = 0;
    int curComboStar = 0;
    int curComboBonusIndex = 0;
    int curComboGuiIndex = -1;
    bool newScoreRecord = false;
    bool newStarRecord = false;

    // One collected reward: the count, the streak and its bonus row, the score, the stamina. Answers the
    // combo mark to show (-1 for none).
    int EatReward(int staminaGain);
    // A stamina change, capped at maxStamina with no floor; true when the stamina is now below zero.
    bool ChangeStamina(int change);
    // A reward passed uncollected: the streak starts again (score, stamina and rewards stay).
    void ResetComboBonus();
    // The streak counter is shown from this streak length on.
    bool ShowsStreak() const { return curComboStar >= 3; }

    // Stars for a completion ratio: 1 below 0.5, 2 below 0.9, else 3.
    static int GetStars(float ratio);
    // The completion ratio: collected over laid rewards, 0..1. A course without rewards counts as fully
    // collected when won and as nothing when lost.
    static float ComputePercentComplete(int rewardsEaten, int rewardsLaid, bool win);
    // A level's reward scaled by the ratio, a half going to the even neighbour.
    static int ComputeCurrencyReward(float ratio, int levelReward);
};
