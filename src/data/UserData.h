#pragma once
// The player's progress: the currency balance and one record per level played or unlocked. The stored
// form is exactly these records written as JSON, members in declaration order, so the field order below
// is part of the save format and must not change.
#include "data/NoteTab.h"
#include "platform/Serialize.h"

#include <string>

// The best a player reached on one difficulty of a level.
struct TabRecord {
    int stars = 0;
    int highScore = 0;

    static void DeclareFields(engine::FieldList<TabRecord>& f) {
        f("stars", &TabRecord::stars)("highScore", &TabRecord::highScore);
    }
};

struct SceneData {
    bool unlocked = false;
    std::string sceneName;
    // Easy's record. Progress stored before a level had difficulties holds only these, so it reads as
    // Easy's without any conversion, and a copy of the game that knows no difficulties still finds them.
    int stars = 0;
    int highScore = 0;
    // The other difficulties' records, by the chart's tab name ("SupperEasy", "Medium", "Hard",
    // "Expert"), in the order they were first reached. Left out of the stored form while empty. A name
    // this game does not know is kept as it is.
    engine::OrderedMap<TabRecord> dicTabRecord;

    SceneData() = default;
    explicit SceneData(std::string name) : sceneName(std::move(name)) {}
    SceneData(std::string name, int stars_, int highScore_)
        : sceneName(std::move(name)), stars(stars_), highScore(highScore_) {}

    // The record of one difficulty; one never reached reads as no stars and score 0.
    TabRecord Record(NoteTab tab) const;
    void SetRecord(NoteTab tab, const TabRecord& record);
    // Takes the better of this record and `other` on every difficulty, and the unlock of either.
    void TakeBest(const SceneData& other);

    static void DeclareFields(engine::FieldList<SceneData>& f) {
        f("unlocked", &SceneData::unlocked)("sceneName", &SceneData::sceneName)("stars", &SceneData::stars)(
            "highScore", &SceneData::highScore)("dicTabRecord", &SceneData::dicTabRecord);
    }
};

// A level's record reads as any record does; written, it leaves out the difficulties' map while no other
// difficulty has been reached, so the stored form of a player who only plays Easy is what it always was.
template <>
struct engine::FieldTraits<SceneData> {
    static void Read(const Json& j, SceneData& v, ReadContext& ctx) { ReadFields(j, v, ctx); }
    static Json Write(const SceneData& v) {
        Json j = WriteFields(v);
        if (v.dicTabRecord.empty()) j.erase("dicTabRecord");
        return j;
    }
    static void Clone(SceneData& d, const SceneData& s, CloneContext&) { d = s; }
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
