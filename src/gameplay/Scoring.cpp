/*
 * Turns each reward, miss and stamina change into new counters, and the final counts into results.
 * A reward advances the streak before it is paid, so the one that reaches a bonus row already
 * earns it: the first three give 10, 10 and 12 points.
 */
#include "gameplay/Scoring.h"

#include <algorithm>
#include <cmath>

int Scoring::EatReward(int staminaGain) {
    ++curRewardEaten;
    ++curComboStar;
    const int lastBonus = static_cast<int>(lstComboBonus.size()) - 1;
    if (curComboBonusIndex < lastBonus &&
        curComboStar >= lstComboBonus[static_cast<size_t>(curComboBonusIndex + 1)].starCombo)
        ++curComboBonusIndex;
    int mark = -1;
    const int lastGui = static_cast<int>(lstComboGui.size()) - 1;
    // Marks 1, 2 and 3 come at streaks 3, 6 and 10; after that each multiple of 10 repeats mark 3
    // and the other multiples of 5 give mark 2.
    if (curComboGuiIndex < lastGui) {
        if (curComboStar >= lstComboGui[static_cast<size_t>(curComboGuiIndex + 1)]) {
            ++curComboGuiIndex;
            mark = curComboGuiIndex + 1;
        }
    } else if (curComboStar % lstComboGui[static_cast<size_t>(curComboGuiIndex)] == 0) {
        mark = curComboGuiIndex + 1;
    } else if (curComboStar % 5 == 0) {
        mark = 2;
    }
    score += lstComboBonus[static_cast<size_t>(curComboBonusIndex)].scorePerStar;
    ChangeStamina(staminaGain);
    return mark;
}

// Zero still answers false; only a change from 0 to -1, say, answers true.
bool Scoring::ChangeStamina(int change) {
    curStamina = std::min(curStamina + change, maxStamina);
    return curStamina < 0;
}

void Scoring::ResetComboBonus() {
    curComboStar = 0;
    curComboBonusIndex = 0;
    curComboGuiIndex = -1;
}

int Scoring::GetStars(float ratio) {
    if (ratio < 0.5f) return 1;
    if (ratio < 0.9f) return 2;
    return 3;
}

float Scoring::ComputePercentComplete(int rewardsEaten, int rewardsLaid, bool win) {
    if (rewardsLaid <= 0) return win ? 1.0f : 0.0f;
    return std::clamp(static_cast<float>(rewardsEaten) / static_cast<float>(rewardsLaid), 0.0f, 1.0f);
}

int Scoring::ComputeCurrencyReward(float ratio, int levelReward) {
    return static_cast<int>(std::nearbyint(ratio * static_cast<float>(levelReward)));
}
