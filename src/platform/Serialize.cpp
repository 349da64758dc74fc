#include "platform/Serialize.h"

#include <unordered_set>

#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <mutex>

namespace engine {

// Builds "file: place: what" and leaves the place out at the top level. The place is taken from
// the open Scopes, so an error must be reported while its Scope is still alive.
void ReadContext::Error(const std::string& what) {
    std::string where = Where();
    errors_.push_back(file_ + (where.empty() ? "" : ": " + where) + ": " + what);
}

std::string ReadContext::Where() const {
    std::string s;
    for (const auto& p : path_) {
        // Names are joined by dots, but an index such as "[2]" attaches directly: "items", "[2]",
        // "name" gives "items[2].name".
        if (!s.empty() && !(p.size() && p[0] == '[')) s += ".";
        s += p;
    }
    return s;
}

void ReadFieldList(const std::vector<FieldInfo>& fields, void* obj, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) {
        ctx.Error("expected an object, found " + JsonTypeName(j));
        return;
    }
    // Driven by the declared fields, not by the JSON, so fields are read in declaration order
    // whatever the order in the text. A field that fails does not stop the ones after it.
    for (const auto& f : fields) {
        auto it = j.find(f.name);
        if (it == j.end()) continue;
        ReadContext::Scope s(ctx, f.name);
        f.read(obj, *it, ctx);
    }
}

Json ParseJsonText(const std::string& text, ReadContext& ctx) { return ParseJsonText(text, ctx, nullptr); }

Json ParseJsonText(const std::string& text, ReadContext& ctx, const std::function<void(const std::string& key, Json&& value)>& member) {
    struct Level {
        bool object = false;
        std::unordered_set<std::string> keys;
        std::string key;
        size_t index = 0;
    };
    std::vector<Level> open;
    auto place = [&](const std::string& last) {
        std::string s;
        for (size_t i = 0; i + 1 < open.size(); ++i) {
            const Level& l = open[i];
            if (l.object) s += (s.empty() ? "" : ".") + l.key;
            else s += "[" + std::to_string(l.index) + "]";
        }
        return s + (s.empty() ? "" : ".") + last;
    };
    auto next = [&] {
        if (!open.empty() && !open.back().object) ++open.back().index;
    };
    // A member of the top object, complete: handed over and left out of the object (false drops it).
    auto handOver = [&](int depth, Json& parsed) {
        if (!member || depth != 1 || open.size() != 1 || !open.front().object) return true;
        member(open.front().key, std::move(parsed));
        return false;
    };
    Json::parser_callback_t watch = [&](int depth, Json::parse_event_t ev, Json& parsed) {
        switch (ev) {
            case Json::parse_event_t::object_start: open.push_back({true, {}, {}, 0}); break;
            case Json::parse_event_t::array_start: open.push_back({false, {}, {}, 0}); break;
            case Json::parse_event_t::key: {
                Level& l = open.back();
                l.key = parsed.get<std::string>();
                if (!l.keys.insert(l.key).second) ctx.Error(place(l.key) + ": member appears more than once");
                break;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                open.pop_back();
                next();
                return handOver(depth, parsed);
            case Json::parse_event_t::value: next(); return handOver(depth, parsed);
        }
        return true;
    };
    Json j = Json::parse(text, watch, false);
    if (j.is_discarded()) ctx.Error("not valid JSON");
    return j;
}

// Uses the plain parse, so unlike ParseJsonText it does not report repeated members. An empty file
// opens but counts as not valid JSON.
Json ReadJsonFile(const std::string& file, ReadContext& ctx) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ctx.Error("cannot be read");
        return Json(Json::value_t::discarded);
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Json j = Json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) ctx.Error("not valid JSON");
    return j;
}

std::string JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a truth value";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "a whole number";
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a text";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "something else";
    }
}

// Reads n numbers from a list of exactly n, or from an object with the given member names. `out`
// must hold the current values on entry, because members missing from an object keep them. On
// false `out` is untouched. n may be at most 4, the size of tmp, and names must have n entries.
bool ReadFloats(const Json& j, float* out, int n, const char* const* names, ReadContext& ctx) {
    if (j.is_array()) {
        if (static_cast<int>(j.size()) != n) {
            ctx.Error("expected a list of " + std::to_string(n) + " numbers, found " + std::to_string(j.size()));
            return false;
        }
        // All elements are checked before the first is written, so a bad third number cannot leave
        // two new ones in `out`.
        for (int i = 0; i < n; ++i) {
            if (!j[static_cast<size_t>(i)].is_number()) {
                ctx.Error("expected numbers, found " + JsonTypeName(j[static_cast<size_t>(i)]));
                return false;
            }
        }
        for (int i = 0; i < n; ++i) out[i] = j[static_cast<size_t>(i)].get<float>();
        return true;
    }
    if (j.is_object()) {
        // Works on a copy for the same reason: a wrong member found late must not leave `out` half
        // changed.
        float tmp[4] = {out[0], n > 1 ? out[1] : 0, n > 2 ? out[2] : 0, n > 3 ? out[3] : 0};
        for (int i = 0; i < n; ++i) {
            auto it = j.find(names[i]);
            if (it == j.end()) continue;
            if (!it->is_number()) {
                ctx.Error(std::string("member ") + names[i] + ": expected a number, found " + JsonTypeName(*it));
                return false;
            }
            tmp[i] = it->get<float>();
        }
        for (int i = 0; i < n; ++i) out[i] = tmp[i];
        return true;
    }
    ctx.Error("expected a list of " + std::to_string(n) + " numbers, found " + JsonTypeName(j));
    return false;
}

static const char* const kXYZW[] = {"x", "y", "z", "w"};
static const char* const kRGBA[] = {"r", "g", "b", "a"};

// Starts from the current value, so {"y": 2} changes y and keeps x. The other vectors work the
// same way.
void FieldTraits<Vector2>::Read(const Json& j, Vector2& v, ReadContext& ctx) {
    float f[2] = {v.x, v.y};
    if (ReadFloats(j, f, 2, kXYZW, ctx)) v = {f[0], f[1]};
}
void FieldTraits<Vector3>::Read(const Json& j, Vector3& v, ReadContext& ctx) {
    float f[3] = {v.x, v.y, v.z};
    if (ReadFloats(j, f, 3, kXYZW, ctx)) v = {f[0], f[1], f[2]};
}
void FieldTraits<Vector4>::Read(const Json& j, Vector4& v, ReadContext& ctx) {
    float f[4] = {v.x, v.y, v.z, v.w};
    if (ReadFloats(j, f, 4, kXYZW, ctx)) v = {f[0], f[1], f[2], f[3]};
}
void FieldTraits<Quaternion>::Read(const Json& j, Quaternion& v, ReadContext& ctx) {
    if (j.is_array() && j.size() == 4) {
        // The list holds x, y, z, w, but the constructor is given w first. Normalising turns [0,
        // 0, 0, 2] into the unit rotation [0, 0, 0, 1].
        float f[4] = {0, 0, 0, 1};
        if (ReadFloats(j, f, 4, kXYZW, ctx)) v = glm::normalize(Quaternion(f[3], f[0], f[1], f[2]));
        return;
    }
    // Starts from zero angles, not from the current rotation: {"y": 90} means 0, 90, 0.
    float f[3] = {0, 0, 0};
    if (ReadFloats(j, f, 3, kXYZW, ctx)) v = Euler(f[0], f[1], f[2]);
}
// Gives three angles, which Read takes back through its Euler branch.
Json FieldTraits<Quaternion>::Write(const Quaternion& v) {
    Vector3 e = EulerAngles(v);
    return Json::array({e.x, e.y, e.z});
}

void FieldTraits<Color>::Read(const Json& j, Color& v, ReadContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s.size() >= 7 && s[0] == '#' && (s.size() == 7 || s.size() == 9)) {
            char* end = nullptr;
            unsigned long n = std::strtoul(s.c_str() + 1, &end, 16);
            // The digits must run to the end of the text: in "#12 456" strtoul stops at the blank,
            // and the text is refused.
            if (end && *end == 0) {
                // Six digits lack alpha, so they move up a byte and get full alpha: "#FF8000"
                // becomes 0xFF8000FF, which is red 1, green 128/255, blue 0, alpha 1.
                if (s.size() == 7) n = (n << 8) | 0xff;
                v = {((n >> 24) & 0xff) / 255.0f, ((n >> 16) & 0xff) / 255.0f, ((n >> 8) & 0xff) / 255.0f, (n & 0xff) / 255.0f};
                return;
            }
        }
        ctx.Error("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
        return;
    }
    // A list of three sets alpha to 1, whereas an object without "a" keeps the current alpha.
    if (j.is_array() && j.size() == 3) {
        float f[3] = {v.r, v.g, v.b};
        if (ReadFloats(j, f, 3, kRGBA, ctx)) v = {f[0], f[1], f[2], 1.0f};
        return;
    }
    float f[4] = {v.r, v.g, v.b, v.a};
    if (ReadFloats(j, f, 4, kRGBA, ctx)) v = {f[0], f[1], f[2], f[3]};
}

// ---- registry ----

namespace {
// `all` owns the entries and the two maps point into it. Entries are held by unique_ptr, so their
// addresses survive growth of the vector.
struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<TypeInfo>> all;
    std::unordered_map<std::string, TypeInfo*> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
};
Registry& Reg() {
    // Allocated once and never deleted, so the registry can still be used while other static
    // objects are destroyed at exit.
    static Registry* r = new Registry();
    return *r;
}
}  // namespace

// The result points into the `fields` vector, so it holds only as long as that vector is not
// changed. Null when no name matches exactly.
const FieldInfo* TypeInfo::FindField(const std::string& n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(const std::string& n) const {
    for (const auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

TypeInfo* TypeRegistry::FindByName(const std::string& name) {
    auto& r = Reg();
    std::lock_guard l(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

TypeInfo* TypeRegistry::FindByType(std::type_index t) {
    auto& r = Reg();
    std::lock_guard l(r.mutex);
    auto it = r.byType.find(t);
    return it == r.byType.end() ? nullptr : it->second;
}

// The first entry for a type wins: a second Insert returns the existing one and drops `info`. The
// caller must have set info.type, since the default is shared by all entries that leave it unset.
TypeInfo& TypeRegistry::Insert(TypeInfo info) {
    auto& r = Reg();
    std::lock_guard l(r.mutex);
    auto it = r.byType.find(info.type);
    if (it != r.byType.end()) return *it->second;
    r.all.push_back(std::make_unique<TypeInfo>(std::move(info)));
    TypeInfo* p = r.all.back().get();
    r.byType[p->type] = p;
    // emplace keeps an existing name, so when two types share one, the later is found by type only
    // until it is renamed.
    r.byName.emplace(p->name, p);
    return *p;
}

// A snapshot in order of insertion; types added later are not in it.
std::vector<const TypeInfo*> TypeRegistry::All() {
    auto& r = Reg();
    std::lock_guard l(r.mutex);
    std::vector<const TypeInfo*> out;
    for (auto& p : r.all) out.push_back(p.get());
    return out;
}

std::string DemangledName(const std::type_info& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string s = (status == 0 && d) ? d : t.name();
    // The demangled text was allocated with malloc and is the caller's to free; it has been copied
    // into s, and freeing null does nothing.
    std::free(d);
    // Drop namespaces: content and logs use the plain class name.
    auto pos = s.rfind("::");
    // Template names stay whole, because the last "::" may lie inside an argument:
    // "Box<engine::Foo>" would be cut to "Foo>".
    if (pos != std::string::npos && s.find('<') == std::string::npos) s = s.substr(pos + 2);
    return s;
}

namespace detail {
// The type must have been inserted before; an unknown one is ignored.
void RenameType(std::type_index t, const std::string& name) {
    auto& r = Reg();
    std::lock_guard l(r.mutex);
    auto it = r.byType.find(t);
    if (it == r.byType.end()) return;
    TypeInfo* p = it->second;
    // The old name is erased only if it leads to this type, since another type may hold it after
    // Insert. This comes before p->name changes, as the old name is the key.
    if (r.byName.count(p->name) && r.byName[p->name] == p) r.byName.erase(p->name);
    p->name = name;
    p->registeredByName = true;
    // Assignment, unlike the emplace in Insert: an explicit name takes over from whichever type
    // held it.
    r.byName[name] = p;
}
}  // namespace detail

}  // namespace engine
