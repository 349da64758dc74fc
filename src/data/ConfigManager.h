#pragma once
// Owner of the level catalogue and of the player's saved progress for the whole run. It sits on the
// interface root, but everything it holds is class-wide so level scenes can come and go around it.
#include "data/LevelCatalogue.h"
#include "data/SceneCfg.h"
#include "data/UserData.h"
#include "platform/GameObject.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

class ConfigManager : public engine::Component {
public:
    // ---- catalogue side ----
    static inline engine::Ref<ConfigManager> instance;
    // The levels of the run, read once.
    struct Catalogue {
        bool loaded = false;
        // Keyed by level name, iterated in the catalogue's order; a level's rest is read when it is
        // first looked up to be played (LevelCatalogue).
        LevelCatalogue dicSceneCfg;
    };
    static Catalogue catalogue;
    static constexpr char cellSplitString = ',';
    static inline const std::string BundleVersion = "1.0";

    // ---- progress side ----
    // The player's progress as this copy of the game holds it.
    struct Progress {
        std::shared_ptr<UserData> myUserData = std::make_shared<UserData>();
    };
    static Progress progress;
    static inline const std::string strKeyUserData = "userDataKey";
    static constexpr int maxCurrency = 100000;
    // Where progress that cannot be read is moved, so nothing the player earned is overwritten.
    static inline const std::string strKeyUnreadableUserData = "userDataKey.unreadable";

    // Loads the catalogue and the progress the first time it runs (true then); later calls only take
    // over `instance`. What is shown once they are read is the caller's to start.
    bool OnInit();

    // Reads "Config/SceneCfg". Both can run without a ConfigManager object (tools, headless play).
    static void LoadCfg();
    // Reads a catalogue text (what the song list shows of each level; the rest of a level when it is
    // first looked up). A text whose structure or listed members cannot be read leaves the catalogue
    // empty and says why and where; the game then runs with no levels. A level whose rest cannot be read
    // is reported when it is reached and cannot be played; cues whose vector texts cannot be read are
    // left out of their level.
    static bool LoadConfig(const std::string& scene_cfg, const std::string& where = "Config/SceneCfg");

    // "(1,2,3)" or "1,2,3" -> (1, 2, 3). A text that is not three numbers gives (0, 0, 0) and an error.
    static engine::Vector3 StringToVector3(const std::string& sVector);
    // The same reading, reporting instead whether the text holds three numbers.
    static bool TryStringToVector3(const std::string& sVector, engine::Vector3& out);

    static bool IsSceneUnlocked(const SceneCfg& sceneCfg, const SceneData* sceneData);
    static SceneData* GetSceneData(const std::string& sceneName);
    static int GetStars(const std::string& sceneName);

    // Up to numberRetrieve levels to suggest after a game: locked levels in catalogue order (only
    // advertisement levels when unlockAdsRequired), then locked currency levels, then unlocked levels at
    // random. The level being played (its id, curSceneID) is never among them.
    static std::vector<SceneCfg*> GetSuggestedUnlockScene(int numberRetrieve, bool unlockAdsRequired, int curSceneID);
    // The suggestions' random picks follow this seed, so a run can be repeated.
    static void SetRandomSeed(unsigned long long seed);

    // ---- progress operations ----
    static void LoadUserData();
    static void CreateUserData();
    // Saves the progress merged with what is stored now, in one transaction, so copies of the game
    // sharing a data directory keep each other's progress: the balance takes this copy's own gains and
    // spendings since it last read the store, records the best of both, unlocks the union. The held
    // progress becomes the merged one.
    static void SaveUserData();
    // Pays `cost` from the balance as stored now (merged as above) and saves; false, with nothing
    // paid, when the balance cannot cover it.
    static bool SpendCurrency(int cost);
    // What a save stores: `stored` with `mine`'s changes since `mineBase` (the balance it last read).
    static UserData MergeUserData(const UserData& stored, const UserData& mine, int mineBase);
    static std::string GetStrUserData(const UserData& userData);
    // Reads the stored form; false (with the reasons in `error`) when the text is not it.
    static bool GetUserDataFromString(const std::string& s, UserData& out, std::string& error);
    static std::shared_ptr<UserData> GetUserDataFromString(const std::string& s);
    // The record of the level on `tab` (Easy's is the record progress always had).
    static void UpdateScore(int stars, int score, const std::string& sceneName, bool& newScoreRecord,
                            bool& newStarRecord, bool saveUserData, NoteTab tab = NoteTab::Easy);

    // Forgets everything loaded: the catalogue, the progress, what is known of the stored progress and
    // the suggestions' seed (tests, and a fresh start of the headless driver).
    static void ResetForTest();

    static void DeclareFields(engine::FieldList<ConfigManager>&) {}

private:
    // What this copy knows of the progress in the store.
    struct Stored {
        bool userDataLoaded = false;
        // The stored balance this copy last read or wrote: what it holds beyond it is its own doing.
        int storedCurrency = 0;
    };
    static Stored stored_;
    // The merged save; with cost >= 0 it also pays that much when the merged balance covers it.
    static bool SaveMergedUserData(int cost, bool& paid);
    static std::mt19937_64& Rng();
};
// Out of the class: a record's member defaults are complete only once the class is.
inline ConfigManager::Catalogue ConfigManager::catalogue;
inline ConfigManager::Progress ConfigManager::progress;
inline ConfigManager::Stored ConfigManager::stored_;
