#pragma once
// The catalogue's levels in the catalogue's order, looked up by name. A player's library can hold
// thousands of levels while a run shows a handful of them and plays one, so a catalogue text is read
// in two steps. The first, over the whole text, takes what the song list and the suggestions show of
// each level (its id, title, lock and price) and where the level's text is, stepping over the rest of
// it with only its brackets and strings followed. The rest of a level (its start delay, reward, camera
// cues, obstacle names) is read the first time the level is looked up to be played (`Find`); a level
// whose rest cannot be read is then reported once, with what is wrong and where, and cannot be played,
// while every other level can.
#include "data/SceneCfg.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LevelCatalogue {
public:
    using Entry = std::pair<std::string, SceneCfg>;

    // Reads a catalogue text's first step into `out` (what it held before is dropped). False, with
    // `out` empty and every reason in `errors`, when the text's structure cannot be followed or a
    // member the list shows is wrong: such a catalogue offers no level at all, since a half-read one
    // could show wrong prices. `where` names the file in every message.
    static bool Read(std::shared_ptr<const std::string> text, const std::string& where, LevelCatalogue& out,
                     std::vector<std::string>& errors);
    // The same for a catalogue file, read a window at a time and not kept: each level's rest is read
    // from the file when the level is played (a catalogue of thousands of levels is megabytes, nearly
    // all of it obstacle names of levels never played). A level whose file has changed since cannot be
    // read. A catalogue that cannot be read is read again whole, so its faults are said exactly as
    // `Read` says them.
    static bool ReadFile(const std::string& file, const std::string& where, LevelCatalogue& out,
                         std::vector<std::string>& errors);

    // The level read whole (its rest read now when it was not yet); nullptr when there is no such
    // level or it cannot be read (`Problem` says why).
    SceneCfg* Find(const std::string& name);
    const SceneCfg* Find(const std::string& name) const;
    // What the song list shows of a level: its id, title, lock and price, and its name; the rest may
    // be unread. nullptr when there is no such level.
    const SceneCfg* Listed(const std::string& name) const;
    bool Contains(const std::string& name) const { return IndexOf(name) != kNone; }
    // Where a level stands in the catalogue's order; -1 when there is none of that name.
    int Position(const std::string& name) const {
        const size_t i = IndexOf(name);
        return i == kNone ? -1 : static_cast<int>(i);
    }
    // Why a level cannot be played, every fault on a line of its own; "" when it can be or there is no
    // such level. Reads the level whole when it is still unread.
    std::string Problem(const std::string& name) const;
    // Reads every level whole now, each one's faults reported as `Find` reports them (the content
    // check). True when every level can be played.
    bool ReadEveryLevel() const;

    // A level read whole already (a library level, a test's), after the others; a level of the same
    // name is replaced in its place.
    void Set(const std::string& name, SceneCfg cfg);
    // Takes a level out; false when there is none of that name.
    bool Remove(const std::string& name);
    // Keeps the first `n` levels only.
    void KeepFirst(size_t n);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear();
    void reserve(size_t n);
    // The levels in order, as their list shows them (read whole or not).
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // The file the levels not yet read whole are read from ("" when they are read from a text held in
    // memory, or every level came whole).
    const std::string& file() const { return file_; }

private:
    static constexpr size_t kNone = size_t(-1);
    enum class State : uint8_t { Whole, Unread, Broken };
    // Where a level's object stands in the text, and how far it has been read.
    struct Span {
        size_t begin = 0, end = 0;
        State state = State::Whole;
        std::string problem;  // the faults of a broken level
    };

    size_t IndexOf(const std::string& name) const;
    void Index(size_t i);
    void Reindex();
    // Reads level `i`'s rest when it is unread; false when it is broken.
    bool Whole(size_t i) const;
    // Appends a level read in the first step, standing at [begin, end) of the text.
    void AddListed(std::string name, SceneCfg cfg, size_t begin, size_t end);

    mutable std::vector<Entry> entries_;
    mutable std::vector<Span> spans_;
    // Open addressing over the names: each slot 0 or an entry's index + 1 (no allocation per level).
    std::vector<uint32_t> slots_;
    std::shared_ptr<const std::string> text_;
    // Or the file, as it was when it was read.
    std::string file_;
    uintmax_t fileSize_ = 0;
    std::filesystem::file_time_type fileTime_{};
    std::string where_;
};
