#include "data/LevelCatalogue.h"

#include "data/ConfigManager.h"

#include "platform/JsonScan.h"
#include "platform/Log.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string_view>
#include <type_traits>

namespace {

// Where a value sits in the catalogue, built only when a message needs it: "A.lstFollowOnTime[1]".
struct Place {
    const Place* outer = nullptr;
    const std::string* member = nullptr;  // or, without one, the index in the outer list
    size_t index = 0;
    std::string Text() const {
        std::string s = outer ? outer->Text() : std::string();
        if (member) s += (s.empty() ? "" : ".") + *member;
        else s += "[" + std::to_string(index) + "]";
        return s;
    }
};

// A member that appears twice in one object (a plain parse would keep the last without a word), named by
// its whole place from the top of the file: `outer` and the place inside it.
void Twice(engine::ReadContext& ctx, const std::string& outer, const std::string& inside) {
    std::string place = outer;
    if (!inside.empty()) place += (inside[0] == '[' || place.empty() ? "" : ".") + inside;
    ctx.Adopt({ctx.file() + ": " + place + ": member appears more than once"});
}

// A list of strings read straight into `out`; false, with nothing kept, at the first element that is no
// string (no fault then: the caller reads the list again as a value, and the field reader says what is
// wrong). Plain strings are taken from the text as they stand; one with escapes or other than ASCII
// through the scanner.
bool ReadStringList(engine::JsonScan& scan, std::vector<std::string>& out) {
    static thread_local std::vector<std::string> items;  // kept between lists: no growing for each
    items.clear();
    size_t used = 0;
    if (!scan.Take('[')) return false;
    bool first = true;
    while (scan.More(']', first)) {
        if (scan.Peek() != '"') return false;
        if (used == items.size()) items.emplace_back();
        if (!scan.ReadString(items[used])) return false;
        ++used;
    }
    if (!scan.ok()) return false;
    out.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.begin() + std::ptrdiff_t(used)));
    return true;
}

// The catalogue's text, which unread obstacle lists keep.
using SharedText = std::shared_ptr<const std::string>;

template <class T>
void ReadRecord(engine::JsonScan& scan, const SharedText& text, const Place& place, T& out, engine::ReadContext& ctx);

// The list members read straight from the text instead of through a Json value (true when `name` is
// one and its value was read; false, with `scan` back where it was, to read it as a value).
bool ReadListMember(engine::JsonScan&, const SharedText&, const Place&, const std::string&, FollowOnTimeCfg&,
                    engine::ReadContext&) {
    return false;
}
bool ReadListMember(engine::JsonScan& scan, const SharedText& text, const Place& place, const std::string& name,
                    SceneCfg& cfg, engine::ReadContext& ctx) {
    if (scan.Peek() != '[') return false;
    const size_t at = scan.position();
    if (name == "lstObstacleStr") {
        // Checked now, taken apart when the level is played (SceneCfg::Obstacles).
        if (scan.SkimStringList()) {
            cfg.lstObstacleStr.clear();
            cfg.unreadObstacles = {text, at};
            return true;
        }
    } else if (name == "lstFollowOnTime") {
        std::vector<FollowOnTimeCfg> cues;
        scan.Take('[');
        bool first = true, objects = true;
        while (objects && scan.More(']', first)) {
            if (scan.Peek() != '{') {
                objects = false;
                break;
            }
            const Place here{&place, nullptr, cues.size()};
            engine::ReadContext::Scope s(ctx, "[" + std::to_string(cues.size()) + "]");
            ReadRecord(scan, text, here, cues.emplace_back(), ctx);
        }
        if (objects && scan.ok()) {
            cfg.lstFollowOnTime = std::move(cues);
            return true;
        }
    } else {
        return false;
    }
    if (!scan.ok()) return true;  // the text itself is broken: the caller stops at the fault
    scan.Rewind(at);
    return false;
}

// One record's members, each read by its field as the record's reader would (a member of the wrong type
// is an error naming it) from a Json value of its own, or for the long lists straight from the text: the
// obstacle names are most of a catalogue's text.
template <class T>
void ReadRecord(engine::JsonScan& scan, const SharedText& text, const Place& place, T& out, engine::ReadContext& ctx) {
    const auto& fields = engine::FieldsOf<T>().fields;
    if (scan.Peek() != '{') {
        engine::Json v;
        if (scan.ReadValue(v, [&](const std::string& at) { Twice(ctx, place.Text(), at); }))
            engine::ReadFields(v, out, ctx);  // says what it is instead of an object
        return;
    }
    scan.Take('{');
    // The members read so far: the record's own fields as bits (no copies of their names), others by name.
    uint64_t seenFields = 0;
    std::vector<std::string> seenOthers;
    bool first = true;
    std::string name;
    const engine::JsonScan::Twice twiceInside = [&](const std::string& inside) {
        Twice(ctx, Place{&place, &name, 0}.Text(), inside);
    };
    while (scan.More('}', first)) {
        if (!scan.ReadString(name) || !scan.Take(':')) return;
        const engine::FieldInfo* field = nullptr;
        size_t index = 0;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == name) field = &fields[index = i];
        bool twice = false;
        if (field && index < 64) {
            twice = (seenFields >> index) & 1;
            seenFields |= uint64_t(1) << index;
        } else {
            twice = std::find(seenOthers.begin(), seenOthers.end(), name) != seenOthers.end();
            if (!twice) seenOthers.push_back(name);
        }
        if (twice) Twice(ctx, Place{&place, &name, 0}.Text(), "");
        if (field) {
            engine::ReadContext::Scope s(ctx, name);
            if (ReadListMember(scan, text, Place{&place, &name, 0}, name, out, ctx)) {
                if (!scan.ok()) return;
                continue;
            }
        }
        engine::Json v;
        if (!scan.ReadValue(v, twiceInside)) return;
        if (!field) continue;  // a member the record does not have is ignored
        engine::ReadContext::Scope s(ctx, name);
        field->read(&out, v, ctx);
        if constexpr (std::is_same_v<T, SceneCfg>)
            if (name == "lstObstacleStr") out.unreadObstacles = {};  // read the ordinary way (to say what is wrong)
    }
}

}  // namespace

const std::vector<std::string>& SceneCfg::Obstacles() const {
    if (!unreadObstacles.text) return lstObstacleStr;
    engine::JsonScan scan(*unreadObstacles.text);
    scan.Rewind(unreadObstacles.at);
    if (!ReadStringList(scan, lstObstacleStr)) {
        // Checked when the catalogue was read, so only a fault of ours gets here.
        engine::Debug::LogError("level \"" + sceneName + "\": its obstacle list cannot be read again (" + scan.ErrorText() + ")");
        lstObstacleStr.clear();
    }
    unreadObstacles = {};
    return lstObstacleStr;
}


namespace {

// ---- the first step: what the list shows, and where each level stands ----------------------------------

// The members the song list and the suggestions show of a level; the first step reads them, and steps
// over every other member.
bool ListedMember(std::string_view name) {
    return name == "id" || name == "title" || name == "myUnlockType" || name == "unlockCost" || name == "unlockAtStart";
}

// One level's object: its listed members read into `cfg` as its record's fields read them (a wrong type
// is an error naming the member), a member twice reported, everything else stepped over. `quiet` takes
// the field readers' errors first, so the place of a member is put together only for a member that is
// wrong.
void ReadListedMembers(engine::JsonScan& scan, const std::string& key, SceneCfg& cfg, engine::ReadContext& ctx,
                       engine::ReadContext& quiet) {
    const auto& fields = engine::FieldsOf<SceneCfg>().fields;
    if (scan.Peek() != '{') {
        engine::Json v;
        if (scan.ReadValue(v, [&](const std::string& at) { Twice(ctx, key, at); })) {
            engine::ReadContext::Scope s(ctx, key);
            engine::ReadFields(v, cfg, ctx);  // says what it is instead of an object
        }
        return;
    }
    scan.Take('{');
    static thread_local std::vector<std::string> others;
    others.clear();
    uint64_t seenFields = 0;
    bool first = true;
    std::string_view name;
    while (scan.More('}', first)) {
        if (!scan.ReadKey(name)) return;
        size_t index = fields.size();
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name.size() == name.size() && fields[i].name == name) {
                index = i;
                break;
            }
        bool twice = false;
        if (index < 64) {
            twice = (seenFields >> index) & 1;
            seenFields |= uint64_t(1) << index;
        } else {
            twice = std::find(others.begin(), others.end(), name) != others.end();
            if (!twice) others.emplace_back(name);
        }
        if (twice) Twice(ctx, key + "." + std::string(name), "");
        if (index == fields.size() || !ListedMember(name)) {
            if (!scan.SkipValue()) return;
            continue;
        }
        if (name == "title" && scan.Peek() == '"') {
            if (!scan.ReadString(cfg.title)) return;
            continue;
        }
        // Plain numbers and truth values as they nearly always are; anything else through the field.
        int number = 0;
        bool truth = false;
        if (name != "title" && (name == "unlockAtStart" ? scan.TakeBool(truth) : scan.TakeSmallInt(number))) {
            if (name == "id") cfg.id = number;
            else if (name == "unlockCost") cfg.unlockCost = number;
            else if (name == "myUnlockType") cfg.myUnlockType = static_cast<UnlockType>(number);
            else cfg.unlockAtStart = truth;
            continue;
        }
        const std::string member(name);  // the view may not outlive the next read
        engine::Json v;
        if (!scan.ReadValue(v, [&](const std::string& inside) { Twice(ctx, key + "." + member, inside); })) return;
        const size_t before = quiet.errors().size();
        fields[index].read(&cfg, v, quiet);
        if (quiet.errors().size() != before) {
            engine::ReadContext::Scope s(ctx, key), m(ctx, member);
            fields[index].read(&cfg, v, ctx);
        }
    }
}

}  // namespace

bool LevelCatalogue::Read(std::shared_ptr<const std::string> text, const std::string& where, LevelCatalogue& out,
                          std::vector<std::string>& errors) {
    out.clear();
    errors.clear();
    engine::ReadContext ctx(where), quiet;
    engine::JsonScan scan(*text);
    if (scan.Peek() != '{') {
        // Not an object: read it whole to say what it is instead (or where it stops being JSON).
        engine::Json j;
        const bool read = scan.ReadValue(j, [&](const std::string& at) { Twice(ctx, "", at); });
        if (read && scan.End()) ctx.Error("expected an object of levels, found " + engine::JsonTypeName(j));
    } else {
        scan.Take('{');
        bool first = true;
        std::string key;
        while (scan.More('}', first)) {
            if (!scan.ReadString(key) || !scan.Take(':')) break;
            const bool twice = out.Contains(key);
            if (twice) Twice(ctx, key, "");
            SceneCfg cfg;
            scan.Peek();
            const size_t begin = scan.position();
            ReadListedMembers(scan, key, cfg, ctx, quiet);
            if (!scan.ok()) break;
            if (cfg.unlockCost < 0) {
                // A negative price would pay the buyer.
                engine::ReadContext::Scope s(ctx, key), c(ctx, "unlockCost");
                ctx.Error(std::to_string(cfg.unlockCost) + " is below 0");
            }
            // An unlock type the song list does not know would show a level that no button opens.
            if (const int t = static_cast<int>(cfg.myUnlockType);
                t < static_cast<int>(UnlockType::Ad) || t > static_cast<int>(UnlockType::Unlocked)) {
                engine::ReadContext::Scope s(ctx, key), m(ctx, "myUnlockType");
                ctx.Error(std::to_string(t) + " is not an unlock type (0 advertisement, 1 coins, 2 unlocked)");
            }
            if (twice || !ctx.ok()) continue;  // refused below; reading on finds every fault
            // The member name is the level name, whatever the entry itself says.
            cfg.sceneName = key;
            out.AddListed(key, std::move(cfg), begin, scan.position());
        }
        scan.End();
    }
    if (!scan.ok()) ctx.Error(scan.ErrorText());
    if (!ctx.ok()) {
        errors = ctx.errors();
        out.clear();
        return false;
    }
    out.text_ = std::move(text);
    out.where_ = where;
    return true;
}

namespace {

// The catalogue's file whole, for the rare read that must say exactly where it goes wrong.
std::shared_ptr<const std::string> WholeFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    auto text = std::make_shared<std::string>();
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) text->append(chunk, size_t(in.gcount()));
    return text;
}

// Whether the file is still as it was read.
bool Unchanged(const std::string& file, uintmax_t size, std::filesystem::file_time_type time) {
    std::error_code ec1, ec2;
    return std::filesystem::file_size(file, ec1) == size && std::filesystem::last_write_time(file, ec2) == time && !ec1 && !ec2;
}

}  // namespace

bool LevelCatalogue::ReadFile(const std::string& file, const std::string& where, LevelCatalogue& out,
                              std::vector<std::string>& errors) {
    out.clear();
    errors.clear();
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    const auto time = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in) {
        errors = {file + ": cannot be read"};
        return false;
    }
    // Anything short of a plain good catalogue is read again whole, to say what is wrong and where.
    const auto whole = [&] {
        auto text = WholeFile(file);
        if (!text) {
            errors = {file + ": cannot be read"};
            out.clear();
            return false;
        }
        return Read(std::move(text), where, out, errors);
    };

    // The window of the file being read: [base, base + filled) of it, in a buffer that grows only for
    // a level longer than itself.
    std::vector<char> buffer(size_t(1) << 20);
    size_t base = 0, filled = 0;
    bool atEnd = false;
    // Drops what stands before `keep` and reads on.
    const auto more = [&](size_t keep) {
        std::memmove(buffer.data(), buffer.data() + keep, filled - keep);
        base += keep;
        filled -= keep;
        if (filled == buffer.size()) buffer.resize(buffer.size() * 2);
        in.read(buffer.data() + filled, std::streamsize(buffer.size() - filled));
        filled += size_t(in.gcount());
        atEnd = filled < buffer.size();
    };
    const auto window = [&] { return std::string_view(buffer.data(), filled); };
    more(0);

    engine::ReadContext quiet;
    size_t at = 0;
    {
        engine::JsonScan scan(window());
        if (!scan.Take('{')) return whole();
        at = scan.position();
    }
    bool first = true;
    std::string key;
    while (true) {
        engine::JsonScan scan(window());
        scan.Rewind(at);
        bool firstHere = first;
        engine::ReadContext ctx(where);
        SceneCfg cfg;
        size_t begin = 0;
        const bool member = scan.More('}', firstHere);
        if (member && scan.ReadString(key) && scan.Take(':')) {
            scan.Peek();
            begin = scan.position();
            ReadListedMembers(scan, key, cfg, ctx, quiet);
        }
        if (!scan.ok()) {
            // The window may end inside the level: read on and take it again.
            if (!atEnd) {
                // Room for as many levels as the file holds at the rate read so far: the list grown
                // step by step would touch twice the memory it ends with.
                if (base == 0 && !out.empty() && at > 0)
                    out.reserve(size_t(double(out.size()) * double(size) / double(at) * 1.1) + 16);
                more(at);
                at = 0;
                continue;
            }
            return whole();
        }
        at = scan.position();
        if (!member) break;
        const int type = static_cast<int>(cfg.myUnlockType);
        if (!ctx.ok() || out.Contains(key) || cfg.unlockCost < 0 || type < static_cast<int>(UnlockType::Ad) ||
            type > static_cast<int>(UnlockType::Unlocked))
            return whole();
        cfg.sceneName = key;
        out.AddListed(key, std::move(cfg), base + begin, base + at);
        first = firstHere;
    }
    // Only white space may follow.
    while (true) {
        for (size_t i = at; i < filled; ++i)
            if (buffer[i] != ' ' && buffer[i] != '\n' && buffer[i] != '\r' && buffer[i] != '\t') return whole();
        if (atEnd) break;
        more(filled);
        at = 0;
    }
    out.file_ = file;
    out.fileSize_ = size;
    out.fileTime_ = time;
    out.where_ = where;
    return true;
}

// ---- the rest of a level, when it is played ----------------------------------------------------------------

bool LevelCatalogue::Whole(size_t i) const {
    Span& span = spans_[i];
    if (span.state == State::Whole) return true;
    if (span.state == State::Broken) return false;
    Entry& entry = entries_[i];
    const std::string& name = entry.first;
    engine::ReadContext ctx(where_);
    SceneCfg whole;
    // From the text held, or the level's own stretch of the file (the whole file when that stretch
    // cannot be read, so a fault is placed by its line in the file).
    const auto readFrom = [&](const std::shared_ptr<const std::string>& text, size_t from, size_t to) {
        ctx = engine::ReadContext(where_);
        whole = SceneCfg{};
        engine::JsonScan scan(*text);
        scan.Rewind(from);
        {
            engine::ReadContext::Scope s(ctx, name);
            ReadRecord(scan, text, ::Place{nullptr, &name, 0}, whole, ctx);
        }
        if (!scan.ok()) ctx.Error(scan.ErrorText());
        else if (scan.position() != to) ctx.Error(name + ": the level's text does not end where its brackets do");
        return scan.ok();
    };
    if (text_) {
        readFrom(text_, span.begin, span.end);
    } else if (!Unchanged(file_, fileSize_, fileTime_)) {
        ctx.Error(name + ": " + file_ + " has changed since the game read it; start the game again to play this level");
    } else {
        auto piece = std::make_shared<std::string>(span.end - span.begin, '\0');
        std::ifstream in(file_, std::ios::binary);
        in.seekg(std::streamoff(span.begin));
        in.read(piece->data(), std::streamsize(piece->size()));
        const bool read = in && size_t(in.gcount()) == piece->size();
        if (!read || !readFrom(piece, 0, piece->size())) {
            if (auto file = WholeFile(file_); file && Unchanged(file_, fileSize_, fileTime_)) readFrom(file, span.begin, span.end);
            else ctx.Error(name + ": " + file_ + " cannot be read again");
        }
    }
    if (!ctx.ok()) {
        span.state = State::Broken;
        for (const auto& e : ctx.errors()) span.problem += (span.problem.empty() ? "" : "\n  ") + e;
        engine::Debug::LogError(where_ + ": level \"" + name + "\" cannot be played:\n  " + span.problem);
        engine::Trace::Write("catalogue_error", {{"file", where_}, {"level", name}, {"errors", ctx.errors()}});
        return false;
    }
    std::vector<FollowOnTimeCfg> kept;
    for (size_t c = 0; c < whole.lstFollowOnTime.size(); ++c) {
        const auto& cue = whole.lstFollowOnTime[c];
        engine::Vector3 v;
        const std::string* bad = nullptr;
        if (!ConfigManager::TryStringToVector3(cue.offsetStr, v)) bad = &cue.offsetStr;
        else if (!ConfigManager::TryStringToVector3(cue.angleStr, v)) bad = &cue.angleStr;
        if (bad) {
            engine::Debug::LogError(where_ + ": level \"" + name + "\", camera cue " + std::to_string(c) + ": \"" + *bad +
                                    "\" is not three comma-separated numbers; the cue is left out");
            continue;
        }
        kept.push_back(cue);
    }
    whole.lstFollowOnTime = std::move(kept);
    whole.sceneName = name;
    entry.second = std::move(whole);
    span.state = State::Whole;
    return true;
}

SceneCfg* LevelCatalogue::Find(const std::string& name) {
    const size_t i = IndexOf(name);
    return i != kNone && Whole(i) ? &entries_[i].second : nullptr;
}

const SceneCfg* LevelCatalogue::Find(const std::string& name) const {
    const size_t i = IndexOf(name);
    return i != kNone && Whole(i) ? &entries_[i].second : nullptr;
}

const SceneCfg* LevelCatalogue::Listed(const std::string& name) const {
    const size_t i = IndexOf(name);
    return i == kNone ? nullptr : &entries_[i].second;
}

std::string LevelCatalogue::Problem(const std::string& name) const {
    const size_t i = IndexOf(name);
    if (i == kNone || Whole(i)) return {};
    return spans_[i].problem;
}

bool LevelCatalogue::ReadEveryLevel() const {
    bool all = true;
    for (size_t i = 0; i < entries_.size(); ++i) all = Whole(i) && all;
    return all;
}

// ---- the levels and their names ------------------------------------------------------------------------

void LevelCatalogue::AddListed(std::string name, SceneCfg cfg, size_t begin, size_t end) {
    entries_.emplace_back(std::move(name), std::move(cfg));
    spans_.push_back(Span{begin, end, State::Unread, {}});
    Index(entries_.size() - 1);
}

void LevelCatalogue::Set(const std::string& name, SceneCfg cfg) {
    if (const size_t i = IndexOf(name); i != kNone) {
        entries_[i].second = std::move(cfg);
        spans_[i] = Span{};
        return;
    }
    entries_.emplace_back(name, std::move(cfg));
    spans_.push_back(Span{});
    Index(entries_.size() - 1);
}

bool LevelCatalogue::Remove(const std::string& name) {
    const size_t i = IndexOf(name);
    if (i == kNone) return false;
    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    spans_.erase(spans_.begin() + std::ptrdiff_t(i));
    Reindex();
    return true;
}

void LevelCatalogue::KeepFirst(size_t n) {
    if (n >= entries_.size()) return;
    entries_.erase(entries_.begin() + std::ptrdiff_t(n), entries_.end());
    spans_.erase(spans_.begin() + std::ptrdiff_t(n), spans_.end());
    Reindex();
}

void LevelCatalogue::clear() {
    entries_.clear();
    spans_.clear();
    slots_.clear();
    text_.reset();
    file_.clear();
    fileSize_ = 0;
    fileTime_ = {};
    where_.clear();
}

void LevelCatalogue::reserve(size_t n) {
    entries_.reserve(n);
    spans_.reserve(n);
}

namespace {
size_t HashOf(const std::string& name) { return std::hash<std::string_view>()(name); }
}  // namespace

size_t LevelCatalogue::IndexOf(const std::string& name) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t s = HashOf(name) & mask;; s = (s + 1) & mask) {
        const uint32_t at = slots_[s];
        if (at == 0) return kNone;
        if (entries_[at - 1].first == name) return at - 1;
    }
}

void LevelCatalogue::Index(size_t i) {
    // Kept under half full, so a look-up meets an empty slot soon.
    if (slots_.size() < 2 * entries_.size()) {
        Reindex();
        return;
    }
    const size_t mask = slots_.size() - 1;
    size_t s = HashOf(entries_[i].first) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = uint32_t(i + 1);
}

void LevelCatalogue::Reindex() {
    size_t want = 16;
    while (want < 4 * entries_.size()) want *= 2;
    slots_.assign(want, 0);
    const size_t mask = want - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t s = HashOf(entries_[i].first) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = uint32_t(i + 1);
    }
}
