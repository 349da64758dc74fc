#pragma once
// The player's key-value preferences: text, int and float values under text keys, kept in SQLite in the
// data directory (prefs.sqlite3).
//
// Set* changes the value in memory at once; Save() writes every change made since the last Save in one
// transaction, so a crash leaves either all of them or none on disk. What was never saved is lost when the
// process dies (Close writes it too). A key holds one type at a time: asking for it as another type gives
// the default, exactly like the phone engine's store.
//
// A damaged store (not a database, a directory, a table of another shape) is set aside as
// prefs.sqlite3.damaged (.2, .3, ... when that is taken), said in the log, and a new store is started.
// When the store cannot be opened at all (no right to write, a full disk) the error is logged with the
// path and the reason, failure() keeps it, and the preferences live in memory for the rest of the run, so
// the game still plays. Before Open the preferences live in memory too; values set then are written by
// the first Save after Open.
//
// Several processes may share one store: a save waits a bounded time for another one's save to end, and
// SaveMerged lets a value be merged with what the others stored, inside the save's own transaction.
//
// Safe to call from any thread (one lock), though the game only uses it on the main thread.
#include <functional>
#include <optional>
#include <string>

namespace engine {

class PlayerPrefs {
public:
    // Opens (or creates) DIR/prefs.sqlite3, creating DIR when needed, and reads every stored value.
    // Returns false when the store could not be opened; the preferences then stay in memory only.
    static bool Open(const std::string& dataDir);
    // Writes pending changes and closes the store. The in-memory values are dropped with it, so a
    // later Open sees exactly what is on disk.
    static void Close();
    static bool isOpen();
    // Full path of the store file ("" before Open).
    static std::string path();

    static bool HasKey(const std::string& key);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetFloat(const std::string& key, float value);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    // Writes all pending changes in one transaction. True when they are on disk (or there was nothing to
    // write); false when the store is not open or the write failed (logged; the changes stay pending and
    // the next Save tries again).
    static bool Save();
    // Save, with `key` first set to merge(the text stored under it now, or nullopt when there is none),
    // read and written in the one transaction so no other process's save comes between. When the store
    // is not open the merge is made with the value held in memory and false is returned.
    using Merge = std::function<std::string(const std::optional<std::string>& stored)>;
    static bool SaveMerged(const std::string& key, const Merge& merge);
    // Why the store could not be opened or the last save failed ("" once a save succeeds). Close keeps
    // it, so a run can report after its end that its changes never reached the disk.
    static std::string failure();
};

}  // namespace engine
