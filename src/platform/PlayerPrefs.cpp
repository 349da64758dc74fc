#include "platform/PlayerPrefs.h"

#include "platform/Log.h"

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace engine {
namespace {

using Value = std::variant<std::string, int, float>;

// Kind names as stored in the table; text so the file stays readable with the sqlite3 shell.
constexpr const char* kKindString = "string";
constexpr const char* kKindInt = "int";
constexpr const char* kKindFloat = "float";
// How long a save waits for another process's save to finish before it gives up (and tries next time).
constexpr int kBusyWaitMs = 5000;

struct PrefsState {
    std::recursive_mutex mutex;  // recursive: a log listener may read preferences from inside our logging
    std::map<std::string, Value> values;
    // Changes since the last successful Save; nullopt marks a deletion.
    std::map<std::string, std::optional<Value>> pending;
    bool clearStore = false;  // DeleteAll since the last successful Save
    sqlite3* db = nullptr;
    std::string path;
    // Why the store could not be opened, or why the last save failed, until a save succeeds; kept
    // across Close so the caller can still say it after the run.
    std::string failure;
};

PrefsState& State() {
    static PrefsState* state = new PrefsState();  // never destroyed: usable from static destructors
    return *state;
}

std::string DbError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : DbError(db);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// RAII for prepared statements so every error path finalises.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql, std::string& error) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            error = DbError(db);
            stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
};

std::string ColumnText(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    int bytes = sqlite3_column_bytes(stmt, col);
    return text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

// Reads every row. Rows we cannot make sense of (edited by hand, a newer kind) are skipped with a warning
// and left on disk untouched.
bool LoadAll(sqlite3* db, const std::string& path, std::map<std::string, Value>& out, std::string& error) {
    Statement select(db, "SELECT key, kind, value FROM prefs", error);
    if (!select) return false;
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
        std::string key = ColumnText(select.stmt, 0);
        std::string kind = ColumnText(select.stmt, 1);
        // A text under another kind (the kind edited by hand) stays the text it is: read as a number it
        // would become 0 or "", and the next save would write that over it.
        if (kind != kKindString && sqlite3_column_type(select.stmt, 2) == SQLITE_TEXT) {
            Debug::LogWarning("PlayerPrefs: " + path + ": key \"" + key + "\" holds a text under kind \"" + kind +
                              "\"; read as the text");
            out[key] = ColumnText(select.stmt, 2);
            continue;
        }
        if (kind == kKindString) {
            out[key] = ColumnText(select.stmt, 2);
        } else if (kind == kKindInt) {
            sqlite3_int64 v = sqlite3_column_int64(select.stmt, 2);
            if (v < INT_MIN || v > INT_MAX) {
                Debug::LogWarning("PlayerPrefs: " + path + ": key \"" + key + "\" holds " + std::to_string(v) +
                                  ", which does not fit an int; ignored");
                continue;
            }
            out[key] = static_cast<int>(v);
        } else if (kind == kKindFloat) {
            // SQLite stores a NaN as NULL, so NULL in a float row is the NaN we were given.
            out[key] = sqlite3_column_type(select.stmt, 2) == SQLITE_NULL
                           ? std::numeric_limits<float>::quiet_NaN()
                           : static_cast<float>(sqlite3_column_double(select.stmt, 2));
        } else {
            Debug::LogWarning("PlayerPrefs: " + path + ": key \"" + key + "\" has unknown kind \"" + kind +
                              "\"; ignored");
        }
    }
    if (rc != SQLITE_DONE) {
        error = DbError(db);
        return false;
    }
    return true;
}

// What a store that cannot be opened has: a damaged file (not a database, a directory, a table of
// another shape) is set aside and a new store started; anything else (no right to write, a full disk)
// leaves the store alone.
enum class OpenFailure { None, Damaged, Other };

bool IsDamageCode(int rc) {
    rc &= 0xff;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

OpenFailure OpenStore(const std::string& path, sqlite3*& db, std::map<std::string, Value>& loaded,
                      std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "it is a directory, not a database";
        return OpenFailure::Damaged;
    }
    auto failed = [&](int rc) { return IsDamageCode(rc) ? OpenFailure::Damaged : OpenFailure::Other; };
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        error = DbError(db);
        return failed(rc);
    }
    sqlite3_extended_result_codes(db, 1);
    // Another copy of the game on the same data dir holds the store only for the length of one save:
    // wait for it (a bounded time), don't fail.
    sqlite3_busy_timeout(db, kBusyWaitMs);
    // synchronous=FULL: once COMMIT returns, the saved values are on disk, not just in the page cache.
    if (!Exec(db, "PRAGMA synchronous=FULL", error)) return failed(sqlite3_errcode(db));
    {
        Statement check(db, "PRAGMA quick_check", error);
        if (!check) return failed(sqlite3_errcode(db));
        if ((rc = sqlite3_step(check.stmt)) != SQLITE_ROW) {
            error = DbError(db);
            return failed(rc);
        }
        std::string verdict = ColumnText(check.stmt, 0);
        if (verdict != "ok") {
            error = "damaged database (" + verdict + ")";
            return OpenFailure::Damaged;
        }
    }
    if (!Exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value)",
              error))
        return failed(sqlite3_errcode(db));
    {
        // A table of that name but of another shape is not ours to write into.
        Statement columns(db, "SELECT name FROM pragma_table_info('prefs')", error);
        if (!columns) return failed(sqlite3_errcode(db));
        std::vector<std::string> names;
        while (sqlite3_step(columns.stmt) == SQLITE_ROW) names.push_back(ColumnText(columns.stmt, 0));
        if (names != std::vector<std::string>{"key", "kind", "value"}) {
            error = "its prefs table has other columns than key, kind and value";
            return OpenFailure::Damaged;
        }
    }
    if (!LoadAll(db, path, loaded, error)) return failed(sqlite3_errcode(db));
    return OpenFailure::None;
}

// Moves a damaged store (and the journal that belongs to it) to the first free name PATH.damaged,
// PATH.damaged.2, ...; the new name, or "" when it cannot be moved.
std::string SetAside(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string target = path + ".damaged";
    for (int i = 2; fs::exists(target, ec) || fs::exists(target + "-journal", ec); ++i)
        target = path + ".damaged." + std::to_string(i);
    fs::rename(path, target, ec);
    if (ec) {
        error = ec.message();
        return {};
    }
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        if (fs::exists(path + side, ec)) fs::rename(path + side, target + side, ec);
    }
    return target;
}

// `inside` runs first within the transaction, with the store locked against other processes' saves.
bool WritePending(PrefsState& s, std::string& error, const std::function<bool(std::string&)>& inside = {}) {
    if (!Exec(s.db, "BEGIN IMMEDIATE", error)) return false;
    auto fail = [&] {
        std::string ignored;
        Exec(s.db, "ROLLBACK", ignored);
        return false;
    };
    if (inside && !inside(error)) return fail();
    if (s.clearStore && !Exec(s.db, "DELETE FROM prefs", error)) return fail();
    Statement upsert(s.db,
                     "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                     error);
    if (!upsert) return fail();
    Statement remove(s.db, "DELETE FROM prefs WHERE key = ?1", error);
    if (!remove) return fail();
    for (const auto& [key, value] : s.pending) {
        sqlite3_stmt* st = value ? upsert.stmt : remove.stmt;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (value) {
            if (auto* text = std::get_if<std::string>(&*value)) {
                sqlite3_bind_text(st, 2, kKindString, -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 3, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
            } else if (auto* i = std::get_if<int>(&*value)) {
                sqlite3_bind_text(st, 2, kKindInt, -1, SQLITE_STATIC);
                sqlite3_bind_int64(st, 3, *i);
            } else {
                sqlite3_bind_text(st, 2, kKindFloat, -1, SQLITE_STATIC);
                sqlite3_bind_double(st, 3, std::get<float>(*value));
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            error = DbError(s.db);
            return fail();
        }
    }
    if (!Exec(s.db, "COMMIT", error)) return fail();
    return true;
}

void Set(const std::string& key, Value value) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.values[key] = value;
    s.pending[key] = std::move(value);
}

template <typename T>
T Get(const std::string& key, T defaultValue) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    if (it == s.values.end()) return defaultValue;
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return defaultValue;
}

}  // namespace

bool PlayerPrefs::Open(const std::string& dataDir) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.db) Close();

    std::filesystem::path file = std::filesystem::path(dataDir) / "prefs.sqlite3";
    std::string path = file.string();
    std::string error;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    sqlite3* db = nullptr;
    std::map<std::string, Value> loaded;
    bool ok = false;
    if (dataDir.empty()) {
        error = "no data directory given";
    } else if (ec) {
        error = "cannot create the directory: " + ec.message();
    } else {
        OpenFailure failure = OpenStore(path, db, loaded, error);
        if (failure == OpenFailure::Damaged) {
            // Never write into a damaged store, and never lose it either: keep it under a new name for
            // the player to rescue, and carry on with a new store so later games are saved again.
            sqlite3_close(db);
            db = nullptr;
            loaded.clear();
            std::string moveError;
            std::string keptAs = SetAside(path, moveError);
            if (keptAs.empty()) {
                error += "; it cannot be set aside (" + moveError + ")";
            } else {
                Debug::LogError("PlayerPrefs: the preferences store " + path + " is damaged (" + error +
                                "); it is kept as " + keptAs + " and a new store is started");
                failure = OpenStore(path, db, loaded, error);
            }
        }
        ok = failure == OpenFailure::None;
    }
    if (!ok) {
        sqlite3_close(db);
        s.failure = "cannot open the preferences store " + path + ": " + error;
        Debug::LogError("PlayerPrefs: " + s.failure + "; preferences are kept in memory only for this run");
        return false;
    }
    s.failure.clear();

    // Anything set before Open stays pending on top of what the store holds.
    if (s.clearStore) loaded.clear();
    for (const auto& [key, value] : s.pending) {
        if (value)
            loaded[key] = *value;
        else
            loaded.erase(key);
    }
    s.values = std::move(loaded);
    s.db = db;
    s.path = path;
    return true;
}

void PlayerPrefs::Close() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.db) {
        Save();
        sqlite3_close(s.db);
        s.db = nullptr;
    }
    s.values.clear();
    s.pending.clear();
    s.clearStore = false;
    s.path.clear();
}

bool PlayerPrefs::isOpen() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.db != nullptr;
}

std::string PlayerPrefs::path() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.path;
}

bool PlayerPrefs::HasKey(const std::string& key) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.values.count(key) != 0;
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return Get<std::string>(key, defaultValue);
}
int PlayerPrefs::GetInt(const std::string& key, int defaultValue) { return Get<int>(key, defaultValue); }
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) { return Get<float>(key, defaultValue); }

void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Set(key, value); }
void PlayerPrefs::SetInt(const std::string& key, int value) { Set(key, value); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Set(key, value); }

void PlayerPrefs::DeleteKey(const std::string& key) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.values.erase(key);
    s.pending[key] = std::nullopt;
}

void PlayerPrefs::DeleteAll() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.values.clear();
    s.pending.clear();
    s.clearStore = true;
}

bool PlayerPrefs::Save() { return SaveMerged({}, {}); }

bool PlayerPrefs::SaveMerged(const std::string& key, const Merge& merge) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto mergeFrom = [&](const std::optional<std::string>& stored) {
        std::string text = merge(stored);
        s.values[key] = text;
        s.pending[key] = std::move(text);
    };
    if (!s.db) {
        // In memory only: the value held is the one to merge with.
        if (merge) {
            auto it = s.values.find(key);
            const std::string* held = it == s.values.end() ? nullptr : std::get_if<std::string>(&it->second);
            mergeFrom(held ? std::optional<std::string>(*held) : std::nullopt);
        }
        return false;
    }
    if (!merge && s.pending.empty() && !s.clearStore) return true;
    std::string error;
    auto readAndMerge = [&](std::string& err) {
        if (!merge) return true;
        // Read under the write lock: no other process can save between this read and our commit.
        Statement select(s.db, "SELECT kind, value FROM prefs WHERE key = ?1", err);
        if (!select) return false;
        sqlite3_bind_text(select.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        std::optional<std::string> stored;
        int rc = sqlite3_step(select.stmt);
        if (rc == SQLITE_ROW && ColumnText(select.stmt, 0) == kKindString) stored = ColumnText(select.stmt, 1);
        else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            err = DbError(s.db);
            return false;
        }
        if (s.clearStore) stored.reset();
        mergeFrom(stored);
        return true;
    };
    if (!WritePending(s, error, readAndMerge)) {
        s.failure = "cannot save the preferences to " + s.path + ": " + error;
        Debug::LogError("PlayerPrefs: " + s.failure + "; the changes are kept in memory and saved again next time");
        return false;
    }
    s.pending.clear();
    s.clearStore = false;
    s.failure.clear();
    return true;
}

std::string PlayerPrefs::failure() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.failure;
}

}  // namespace engine
