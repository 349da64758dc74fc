#include "data/ConfigManager.h"

#include "data/PlayerLibrary.h"

#include "platform/JsonScan.h"
#include "platform/Log.h"
#include "platform/PlayerPrefs.h"
#include "platform/Resources.h"
#include "platform/Trace.h"

#include <algorithm>
#include <type_traits>
#include <charconv>
#include <limits>
#include <string_view>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <cstdlib>

CADENCE_COMPONENT(ConfigManager);

// ---- catalogue ----------------------------------------------------------------------------------------

bool ConfigManager::OnInit() {
    instance = this;
    if (catalogue.loaded) return false;
    catalogue.loaded = true;
    LoadCfg();
    LoadUserData();
    return true;
}

namespace {

// Makes a first read the run's catalogue, or says why it cannot be read.
bool TakeCatalogue(bool read, const std::vector<std::string>& errors, const std::string& where) {
    if (!read) {
        // A half-read catalogue could offer levels with wrong prices or rewards; better none at all.
        std::string msg = where + ": the level catalogue cannot be read, the game runs with no levels:";
        for (const auto& e : errors) msg += "\n  " + e;
        engine::Debug::LogError(msg);
        engine::Trace::Write("catalogue_error", {{"file", where}, {"errors", errors}});
        return false;
    }
    engine::Debug::Log("COUNT " + std::to_string(ConfigManager::catalogue.dicSceneCfg.size()));
    engine::Trace::Write("catalogue_loaded", {{"levels", ConfigManager::catalogue.dicSceneCfg.size()}});
    return true;
}

// The shipped catalogue's last read, kept for one more read of the same file: a run checks the level it
// is asked for before its start scene loads the catalogue. The second read keeps the levels the first
// put in the catalogue (and what has been read of them since), as long as the catalogue still holds
// them and the file is as it was, and says again what the first said of a catalogue it could not read.
struct KeptRead {
    std::string file;
    uintmax_t size = 0;
    std::filesystem::file_time_type time{};
    bool ok = false;
    std::vector<std::string> errors;
    size_t levels = 0;  // how many levels it gave, before the player's library's
};
KeptRead& Kept() {
    static KeptRead k;
    return k;
}

}  // namespace

void ConfigManager::LoadCfg() {
    // Where the resources' loader would find the text: the first assets folder that has it.
    std::string file;
    for (const char* ext : {".txt", ".json"})
        if (file = engine::Resources::FindAssetFile(std::string("Resources/Config/SceneCfg") + ext); !file.empty()) break;
    auto& levels = catalogue.dicSceneCfg;
    if (file.empty()) {
        levels.clear();
        engine::Debug::LogError("Config/SceneCfg: the level catalogue is missing from every assets folder; "
                                "the game runs with no levels");
        return;
    }
    std::error_code ec1, ec2;
    const uintmax_t size = std::filesystem::file_size(file, ec1);
    const auto time = std::filesystem::last_write_time(file, ec2);
    KeptRead& kept = Kept();
    const bool again = !ec1 && !ec2 && kept.file == file && kept.size == size && kept.time == time &&
                       (!kept.ok || (levels.file() == file && levels.size() >= kept.levels));
    if (again) {
        if (kept.ok) levels.KeepFirst(kept.levels);
        else levels.clear();
    } else {
        std::vector<std::string> errors;
        const bool ok = LevelCatalogue::ReadFile(file, "Config/SceneCfg", levels, errors);
        kept = KeptRead{file, size, time, ok, std::move(errors), levels.size()};
    }
    TakeCatalogue(kept.ok, kept.errors, "Config/SceneCfg");
    PlayerLibrary::AppendToCatalogue(levels);
}

bool ConfigManager::LoadConfig(const std::string& scene_cfg, const std::string& where) {
    std::vector<std::string> errors;
    const bool ok = LevelCatalogue::Read(std::make_shared<const std::string>(scene_cfg), where, catalogue.dicSceneCfg, errors);
    return TakeCatalogue(ok, errors, where);
}

namespace {
// Text of blanks alone gives an empty string. Both positions are inclusive, hence the + 1: for "
// 1.5 " b is 1 and e is 3, so three characters are kept.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool ParseFloat(const std::string& text, float& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    // strtof sets errno on a range error but does not clear it, so a value left by an earlier call
    // would refuse a good number.
    errno = 0;
    char* end = nullptr;
    float v = std::strtof(t.c_str(), &end);
    // The whole text must be used up, so "1.5x" fails. ERANGE catches numbers too large for a
    // float, such as 1e50, and isfinite catches "nan" and "inf", which strtof accepts. On failure
    // out keeps its value.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}
}  // namespace

namespace {
// The plain decimal form of a number ("-1.5", " 4 "), read without copying; false for anything else
// (a sign '+', hexadecimal, out of range), which the full reading below then judges.
bool QuickFloat(std::string_view t, float& out) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
    if (t.empty()) return false;
    float v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
    if (v != 0 && std::fabs(v) < std::numeric_limits<float>::min()) return false;  // strtof calls it out of range
    out = v;
    return true;
}
}  // namespace

bool ConfigManager::TryStringToVector3(const std::string& sVector, engine::Vector3& out) {
    // Most vector texts are three plain numbers: read them in place (a catalogue holds tens of thousands).
    std::string_view q = sVector;
    if (q.size() >= 2 && q.front() == '(' && q.back() == ')') q = q.substr(1, q.size() - 2);
    const size_t c1 = q.find(cellSplitString), c2 = c1 == std::string_view::npos ? c1 : q.find(cellSplitString, c1 + 1);
    float quick[3];
    if (c2 != std::string_view::npos && q.find(cellSplitString, c2 + 1) == std::string_view::npos &&
        QuickFloat(q.substr(0, c1), quick[0]) && QuickFloat(q.substr(c1 + 1, c2 - c1 - 1), quick[1]) &&
        QuickFloat(q.substr(c2 + 1), quick[2])) {
        out = engine::Vector3(quick[0], quick[1], quick[2]);
        return true;
    }
    std::string s = sVector;
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
    float v[3];
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (pos > s.size()) return false;
        size_t comma = s.find(cellSplitString, pos);
        std::string part = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!ParseFloat(part, v[i])) return false;
        pos = comma == std::string::npos ? s.size() + 1 : comma + 1;
    }
    out = engine::Vector3(v[0], v[1], v[2]);
    return true;
}

engine::Vector3 ConfigManager::StringToVector3(const std::string& sVector) {
    engine::Vector3 v(0, 0, 0);
    if (!TryStringToVector3(sVector, v)) {
        engine::Debug::LogError("vector text \"" + sVector + "\" is not three comma-separated numbers; (0, 0, 0) is used");
        return engine::Vector3(0, 0, 0);
    }
    return v;
}

bool ConfigManager::IsSceneUnlocked(const SceneCfg& sceneCfg, const SceneData* sceneData) {
    // A null record is allowed and leaves the decision to unlockAtStart.
    return sceneCfg.unlockAtStart || (sceneData && sceneData->unlocked);
}

SceneData* ConfigManager::GetSceneData(const std::string& sceneName) {
    // Null means either no progress yet or no record for this level, so callers must check. The
    // pointer leads into the live progress: changes made through it are picked up by the next
    // save.
    if (!progress.myUserData) return nullptr;
    return progress.myUserData->dicSceneData.Find(sceneName);
}

int ConfigManager::GetStars(const std::string& sceneName) {
    const SceneData* d = GetSceneData(sceneName);
    return d ? d->stars : 0;
}

std::mt19937_64& ConfigManager::Rng() {
    // The fixed seed makes the suggestions repeat from run to run until SetRandomSeed is called.
    static std::mt19937_64 rng(1);
    return rng;
}

void ConfigManager::SetRandomSeed(unsigned long long seed) { Rng().seed(seed); }

// Fills the list in three steps: locked levels that pass the adsOnly filter, in catalogue order;
// then locked Currency levels; then random unlocked ones. Wanting 3 with adsOnly, given locked Ad
// level A, locked Currency level B and unlocked C and D, yields A, B and one of C or D. The
// pointers lead into the catalogue, so they must not be kept across a LoadConfig or ResetForTest.
std::vector<SceneCfg*> ConfigManager::GetSuggestedUnlockScene(int n, bool adsOnly, int curSceneID) {
    std::vector<SceneCfg*> result, currencyPool, unlockedPool;
    const size_t want = n > 0 ? static_cast<size_t>(n) : 0;
    if (want == 0) return result;
    for (auto& [name, cfg] : catalogue.dicSceneCfg) {
        if (cfg.id == curSceneID) continue;
        if (IsSceneUnlocked(cfg, GetSceneData(name))) {
            unlockedPool.push_back(&cfg);
            continue;
        }
        if (cfg.myUnlockType == UnlockType::Currency) currencyPool.push_back(&cfg);
        if (!adsOnly || cfg.myUnlockType == UnlockType::Ad) {
            result.push_back(&cfg);
            if (result.size() >= want) return result;
        }
    }
    for (SceneCfg* c : currencyPool) {
        if (result.size() >= want) break;
        // Without adsOnly the Currency levels were already taken in the first loop; the search
        // keeps them from appearing twice.
        if (std::find(result.begin(), result.end(), c) == result.end()) result.push_back(c);
    }
    while (result.size() < want && !unlockedPool.empty()) {
        // The distribution includes both ends, hence size - 1; the loop's empty check keeps that
        // from wrapping round. Erasing each pick prevents repeats, and the result is shorter than
        // asked when the pool runs out.
        std::uniform_int_distribution<size_t> pick(0, unlockedPool.size() - 1);
        size_t i = pick(Rng());
        result.push_back(unlockedPool[i]);
        unlockedPool.erase(unlockedPool.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return result;
}

// ---- progress ---------------------------------------------------------------------------------------------

bool UserData::AddCurrency(int currencyToAdd) {
    // Added in long long so that a large sum cannot overflow int. A result below 0 is refused and
    // the balance stays: 50 with -80 returns false and leaves 50. A sum above maxCurrency is cut
    // to it and still returns true.
    long long n = static_cast<long long>(myCurrency) + currencyToAdd;
    if (n < 0) return false;
    myCurrency = static_cast<int>(std::min<long long>(n, ConfigManager::maxCurrency));
    return true;
}

void UserData::AddEmptySceneData(const std::string& sceneName) {
    if (dicSceneData.Contains(sceneName)) {
        engine::Debug::LogWarning("progress already has a record for \"" + sceneName + "\"; it is kept");
        return;
    }
    dicSceneData.Set(sceneName, SceneData(sceneName));
}

std::string ConfigManager::GetStrUserData(const UserData& userData) { return engine::ToJsonText(userData); }

bool ConfigManager::GetUserDataFromString(const std::string& s, UserData& out, std::string& error) {
    engine::ReadContext ctx(strKeyUserData);
    // Read into a local, so a failure leaves the caller's out untouched.
    UserData d;
    engine::Json j = engine::ParseJsonText(s, ctx);
    if (!j.is_discarded()) engine::ReadFields(j, d, ctx);
    if (ctx.ok() && d.myCurrency < 0) {
        // Nothing the game does leaves the balance below 0; such a balance would refuse every reward.
        engine::ReadContext::Scope c(ctx, "myCurrency");
        ctx.Error(std::to_string(d.myCurrency) + " is below 0");
    }
    if (!ctx.ok()) {
        error.clear();
        for (const auto& e : ctx.errors()) error += (error.empty() ? "" : "; ") + e;
        return false;
    }
    out = std::move(d);
    return true;
}

std::shared_ptr<UserData> ConfigManager::GetUserDataFromString(const std::string& s) {
    auto d = std::make_shared<UserData>();
    std::string error;
    if (!GetUserDataFromString(s, *d, error)) return nullptr;
    return d;
}

void ConfigManager::LoadUserData() {
    // The save and spend functions refuse to work until this is set, so it is set for every way
    // out of this function, including the fresh start.
    stored_.userDataLoaded = true;
    if (!engine::PlayerPrefs::HasKey(strKeyUserData)) {
        CreateUserData();
        return;
    }
    std::string text = engine::PlayerPrefs::GetString(strKeyUserData);
    auto d = std::make_shared<UserData>();
    std::string error;
    if (GetUserDataFromString(text, *d, error)) {
        progress.myUserData = d;
        // The base for later merges: the next save counts just the difference from this balance as
        // this game's own change.
        stored_.storedCurrency = d->myCurrency;
        engine::Trace::Write("progress_loaded", {{"currency", d->myCurrency}, {"records", d->dicSceneData.size()}});
        return;
    }
    // Never write over progress we cannot read: park it under a key of its own (a fresh one when an
    // earlier unreadable text is already parked), then start the player afresh.
    std::string parkKey = strKeyUnreadableUserData;
    // Looks for the first free key: the plain name, then the name with ".2", ".3" and so on, so an
    // earlier parked text is not overwritten.
    for (int i = 2; engine::PlayerPrefs::HasKey(parkKey); ++i) parkKey = strKeyUnreadableUserData + "." + std::to_string(i);
    engine::PlayerPrefs::SetString(parkKey, text);
    engine::Debug::LogError("saved progress under \"" + strKeyUserData + "\" cannot be read (" + error +
                            "); it is kept under \"" + parkKey + "\" and the game starts with new progress");
    engine::Trace::Write("progress_unreadable", {{"error", error}, {"keptUnder", parkKey}});
    // Must follow the parking, because this saves under the original key.
    CreateUserData();
}

void ConfigManager::CreateUserData() {
    progress.myUserData = std::make_shared<UserData>();
    stored_.userDataLoaded = true;
    // With a base of 0, whatever balance a new record starts with counts as this game's own gain
    // in the merge.
    stored_.storedCurrency = 0;
    SaveUserData();
}

UserData ConfigManager::MergeUserData(const UserData& stored, const UserData& mine, int mineBase) {
    UserData merged = stored;
    const long long balance = static_cast<long long>(stored.myCurrency) + mine.myCurrency - mineBase;
    merged.myCurrency = static_cast<int>(std::clamp<long long>(balance, 0, maxCurrency));
    for (const auto& [name, rec] : mine.dicSceneData) {
        SceneData* into = merged.dicSceneData.Find(name);
        if (!into) {
            merged.dicSceneData.Set(name, rec);
            continue;
        }
        into->TakeBest(rec);
    }
    return merged;
}

bool ConfigManager::SaveMergedUserData(int cost, bool& paid) {
    paid = false;
    if (!progress.myUserData) progress.myUserData = std::make_shared<UserData>();
    UserData merged;
    // The callback receives the text now stored, if there is one, and returns the text to store.
    // The price is therefore checked against the merged balance, not the one in memory, which may
    // be out of date.
    const bool onDisk = engine::PlayerPrefs::SaveMerged(strKeyUserData, [&](const std::optional<std::string>& stored) {
        UserData theirs;
        std::string error;
        if (!stored) {
            // Using the base as the stored balance cancels it in the merge: base + mine - base
            // leaves exactly the balance in memory.
            theirs.myCurrency = stored_.storedCurrency;  // nothing stored: only our own changes count
        } else if (!GetUserDataFromString(*stored, theirs, error)) {
            // Written since we read it and not readable: kept aside, as at load, and ours stored.
            std::string parkKey = strKeyUnreadableUserData;
            for (int i = 2; engine::PlayerPrefs::HasKey(parkKey); ++i)
                parkKey = strKeyUnreadableUserData + "." + std::to_string(i);
            engine::PlayerPrefs::SetString(parkKey, *stored);
            engine::Debug::LogError("stored progress cannot be read (" + error + "); it is kept under \"" + parkKey +
                                    "\" and this game's progress is saved");
            theirs = UserData();
            theirs.myCurrency = stored_.storedCurrency;
        }
        merged = MergeUserData(theirs, *progress.myUserData, stored_.storedCurrency);
        // A cost below 0 means a plain save with no purchase; 0 is a purchase that always succeeds
        // here.
        if (cost >= 0 && merged.myCurrency >= cost) {
            merged.myCurrency -= cost;
            paid = true;
        }
        return GetStrUserData(merged);
    });
    // A failed write to an open store leaves memory and base unchanged, so the next merge counts
    // the same change once. When the store is not open, the code goes on: the merge and any
    // payment hold in memory although the function returns false.
    if (!onDisk && engine::PlayerPrefs::isOpen()) {
        paid = false;  // nothing was written: the next save merges again
        return false;
    }
    // Taken over in place: screens hold pointers to the records.
    progress.myUserData->myCurrency = merged.myCurrency;
    for (const auto& [name, rec] : merged.dicSceneData) {
        if (SceneData* held = progress.myUserData->dicSceneData.Find(name)) *held = rec;
        else progress.myUserData->dicSceneData.Set(name, rec);
    }
    // The base must move together with the balance, or the next save would count the gain again:
    // base 100 and balance 150 saved, then 150 + 150 - 100 would give 200.
    stored_.storedCurrency = merged.myCurrency;
    return onDisk;
}

void ConfigManager::SaveUserData() {
    if (!stored_.userDataLoaded) {
        // Saving before the stored progress was read would replace it with an empty record.
        engine::Debug::LogError("progress save refused: the saved progress has not been loaded yet");
        return;
    }
    bool paid = false;
    const bool onDisk = SaveMergedUserData(-1, paid);
    engine::Trace::Write("progress_saved", {{"currency", progress.myUserData->myCurrency},
                                            {"records", progress.myUserData->dicSceneData.size()},
                                            {"onDisk", onDisk}});
}

bool ConfigManager::SpendCurrency(int cost) {
    // SaveMergedUserData reads a negative cost as "no purchase", so it is turned away here.
    if (cost < 0) return false;
    if (!stored_.userDataLoaded) {
        engine::Debug::LogError("purchase refused: the saved progress has not been loaded yet");
        return false;
    }
    bool paid = false;
    // The disk result is not used: paid is false both when the balance is too low and when an open
    // store could not be written. A purchase refused for lack of coins still saves the merged
    // progress.
    SaveMergedUserData(cost, paid);
    return paid;
}

void ConfigManager::UpdateScore(int stars, int score, const std::string& sceneName, bool& newScoreRecord,
                                bool& newStarRecord, bool saveUserData, NoteTab tab) {
    if (!progress.myUserData) progress.myUserData = std::make_shared<UserData>();
    if (!progress.myUserData->dicSceneData.Contains(sceneName)) progress.myUserData->AddEmptySceneData(sceneName);
    SceneData& level = *progress.myUserData->dicSceneData.Find(sceneName);
    TabRecord rec = level.Record(tab);
    newScoreRecord = rec.highScore < score;
    newStarRecord = rec.stars < stars;
    if (!saveUserData) return;
    if (newScoreRecord) rec.highScore = score;
    if (newStarRecord) rec.stars = stars;
    if (newScoreRecord || newStarRecord) {
        level.SetRecord(tab, rec);
        nlohmann::ordered_json line = {{"level", sceneName}, {"highScore", rec.highScore}, {"stars", rec.stars},
                                       {"newScoreRecord", newScoreRecord}, {"newStarRecord", newStarRecord}};
        if (tab != NoteTab::Easy) line["tab"] = DifficultyName(tab);
        engine::Trace::Write("record", line);
        SaveUserData();
    }
}

void ConfigManager::ResetForTest() {
    instance = nullptr;
    catalogue = Catalogue{};
    Kept() = KeptRead{};
    progress = Progress{};
    stored_ = Stored{};
    Rng().seed(1);
}
