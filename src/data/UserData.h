#pragma once
// The player's progress: the currency balance and one record per level played or unlocked. The stored
// form is exactly these records written as JSON, members in declaration order, so the field order below
// is part of the save format and must not change.
#include "platform/Serialize.h"

#include <string>

struct SceneData {
    bool unlocked = false;
    std::string sceneName;
    int stars = 0;
    int highScore = 0;

    SceneData() = default;
    explicit SceneData(std::string name) : sceneName(std::move(name)) {}
    SceneData(std::string name, int stars_, int highScore_)
        : sceneName(std::move(name)), stars(stars_), highScore(highScore_) {}

    static void DeclareFields(engine::FieldList<SceneData>& f) {
        f("unlocked", &SceneData::unlocked)("sceneName", &SceneData::sceneName)("stars", &SceneData::stars)(
            "highScore", &SceneData::highScore);
    }
};

class UserData {
public:
    int myCurrency = 0;
    // Kept in creation order; the stored form lists the records in this order.
    engine::OrderedMap<SceneData> dicSceneData;

    UserData() = default;
    explicit UserData(engine::OrderedMap<SceneData> data) : dicSceneData(std::move(data)) {}

    void SetCurrency(int currency) { myCurrency = currency; }
    // Applies a change to the balance. A change that would take it below zero is refused (false); above
    // the cap the balance is cut to the cap and the change still counts as made.
    bool AddCurrency(int currencyToAdd);
    // A new record for a level that has none yet (not unlocked, no stars, no score).
    void AddEmptySceneData(const std::string& sceneName);

    static void DeclareFields(engine::FieldList<UserData>& f) {
        f("myCurrency", &UserData::myCurrency)("dicSceneData", &UserData::dicSceneData);
    }
};
