#include "data/UserData.h"

#include <algorithm>

TabRecord SceneData::Record(NoteTab tab) const {
    if (tab == NoteTab::Easy) return TabRecord{stars, highScore};
    const TabRecord* r = dicTabRecord.Find(NoteTabName(tab));
    return r ? *r : TabRecord{};
}

void SceneData::SetRecord(NoteTab tab, const TabRecord& record) {
    if (tab == NoteTab::Easy) {
        stars = record.stars;
        highScore = record.highScore;
        return;
    }
    dicTabRecord.Set(NoteTabName(tab), record);
}

void SceneData::TakeBest(const SceneData& other) {
    unlocked = unlocked || other.unlocked;
    stars = std::max(stars, other.stars);
    highScore = std::max(highScore, other.highScore);
    for (const auto& [name, theirs] : other.dicTabRecord) {
        TabRecord& mine = dicTabRecord[name];
        mine.stars = std::max(mine.stars, theirs.stars);
        mine.highScore = std::max(mine.highScore, theirs.highScore);
    }
}
