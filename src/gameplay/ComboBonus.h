#pragma once
// One row of the streak bonus table: from which streak length a reward is worth how many points.
struct ComboBonus {
    int starCombo = 0;
    int scorePerStar = 0;

    ComboBonus() = default;
    ComboBonus(int starCombo_, int scorePerStar_) : starCombo(starCombo_), scorePerStar(scorePerStar_) {}
};
