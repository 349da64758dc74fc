#pragma once
// Serialised fields: a class declares its fields once, with their defaults in the class itself, and the
// same declaration reads them from JSON, writes them back and copies them when a template is cloned.
//
//   struct SceneData {
//       std::string sceneName; int stars = 0;
//       static void DeclareFields(engine::FieldList<SceneData>& f) { f("sceneName", &SceneData::sceneName)("stars", &SceneData::stars); }
//   };
//
// Reading follows the house rule for records: a missing member keeps the default, an unknown member is
// ignored, a member of the wrong type is an error naming the file and the member path.
#include "platform/Json.h"
#include "platform/Math.h"
#include "platform/Object.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class Component;
class GameObject;

// Where a value is being read, and where its problems go.
class ReadContext {
public:
    // Resolves "#path" and "#path:Type" references inside the file being read; set by the content loader.
    std::function<Object*(const std::string& ref, const std::string& wantedType)> resolveLocal;
    // Deferred work (references are resolved once every object of the file exists).
    std::vector<std::function<void()>>* fixups = nullptr;

    explicit ReadContext(std::string file = {}) : file_(std::move(file)) {}

    void Error(const std::string& what);
    std::string Where() const;
    const std::vector<std::string>& errors() const { return errors_; }
    bool ok() const { return errors_.empty(); }
    const std::string& file() const { return file_; }
    void SetFile(std::string f) { file_ = std::move(f); }

    struct Scope {
        ReadContext& ctx;
        Scope(ReadContext& c, std::string member) : ctx(c) { ctx.path_.push_back(std::move(member)); }
        ~Scope() { ctx.path_.pop_back(); }
    };
    void Adopt(const std::vector<std::string>& errs) { errors_.insert(errors_.end(), errs.begin(), errs.end()); }

private:
    std::string file_;
    std::vector<std::string> path_;
    std::vector<std::string> errors_;
};

// Maps objects of the original to their copies while a template is cloned.
class CloneContext {
public:
    std::unordered_map<const Object*, Object*> map;
    Object* Map(const Object* o) const {
        auto it = map.find(o);
        return it == map.end() ? const_cast<Object*>(o) : it->second;
    }
};

std::string JsonTypeName(const Json& j);

// Parses a text that a person or another program wrote: "not valid JSON", or a member that appears twice
// in one object (which a plain parse would settle silently by keeping the last), is an error in `ctx`
// with its place. Gives a discarded value when the text is not JSON.
Json ParseJsonText(const std::string& text, ReadContext& ctx);
// The same, handing each member of a top-level object to `member` as soon as it is read, in the text's
// order, instead of keeping it in the object given back: an object of thousands of members costs its
// members only (the parser's own object looks every new key up among those before it).
Json ParseJsonText(const std::string& text, ReadContext& ctx, const std::function<void(const std::string& key, Json&& value)>& member);

// The JSON of a content file; "cannot be read" or "not valid JSON" in `ctx` and a discarded value when it
// is neither.
Json ReadJsonFile(const std::string& file, ReadContext& ctx);

template <class T, class = void>
struct FieldTraits;  // Read(const Json&, T&, ReadContext&), Write(const T&) -> Json, Clone(T&, const T&, CloneContext&)

template <class T>
class FieldList;
template <class T>
const FieldList<T>& FieldsOf();

template <class T, class = void>
struct HasDeclareFields : std::false_type {};
template <class T>
struct HasDeclareFields<T, std::void_t<decltype(T::DeclareFields(std::declval<FieldList<T>&>()))>> : std::true_type {};

struct FieldInfo {
    std::string name;
    std::function<void(void*, const Json&, ReadContext&)> read;
    std::function<Json(const void*)> write;
    std::function<void(void*, const void*, CloneContext&)> clone;
};

// What content passes to a published method: an optional text argument and the object that sent it.
struct MethodArgs {
    std::string text;
    GameObject* sender = nullptr;
};

struct MethodInfo {
    std::string name;
    std::function<void(void* self, const MethodArgs&)> invoke;
};

template <class T>
class FieldList {
public:
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    template <class M, class C>
    FieldList& operator()(const char* name, M C::*memberOfBase) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
        M T::*member = memberOfBase;
        FieldInfo fi;
        fi.name = name;
        fi.read = [member](void* o, const Json& j, ReadContext& ctx) {
            FieldTraits<M>::Read(j, static_cast<T*>(o)->*member, ctx);
        };
        fi.write = [member](const void* o) { return FieldTraits<M>::Write(static_cast<const T*>(o)->*member); };
        fi.clone = [member](void* d, const void* s, CloneContext& ctx) {
            FieldTraits<M>::Clone(static_cast<T*>(d)->*member, static_cast<const T*>(s)->*member, ctx);
        };
        Replace(std::move(fi));
        return *this;
    }

    // Takes over every field and method a base class declares (call it first in a derived DeclareFields):
    //   static void DeclareFields(FieldList<Derived>& f) { f.template Inherit<Base>(); f("extra", &Derived::extra); }
    template <class Base>
    FieldList& Inherit() {
        static_assert(std::is_base_of_v<Base, T>);
        const FieldList<Base>& base = FieldsOf<Base>();
        for (const auto& bf : base.fields) {
            FieldInfo fi;
            fi.name = bf.name;
            fi.read = [r = bf.read](void* o, const Json& j, ReadContext& ctx) { r(static_cast<Base*>(static_cast<T*>(o)), j, ctx); };
            fi.write = [w = bf.write](const void* o) { return w(static_cast<const Base*>(static_cast<const T*>(o))); };
            fi.clone = [c = bf.clone](void* d, const void* s, CloneContext& ctx) {
                c(static_cast<Base*>(static_cast<T*>(d)), static_cast<const Base*>(static_cast<const T*>(s)), ctx);
            };
            Replace(std::move(fi));
        }
        for (const auto& bm : base.methods)
            AddMethod(bm.name.c_str(), [fn = bm.invoke](void* s, const MethodArgs& a) { fn(static_cast<Base*>(static_cast<T*>(s)), a); });
        return *this;
    }

    // Publishes a method content may call by name (buttons, tween finished events, animation events).
    template <class C, class R>
    FieldList& Method(const char* name, R (C::*fn)()) {
        return AddMethod(name, [fn](void* s, const MethodArgs&) { (static_cast<T*>(s)->*fn)(); });
    }
    template <class C, class R>
    FieldList& Method(const char* name, R (C::*fn)(GameObject*)) {
        return AddMethod(name, [fn](void* s, const MethodArgs& a) { (static_cast<T*>(s)->*fn)(a.sender); });
    }
    template <class C, class R>
    FieldList& Method(const char* name, R (C::*fn)(const std::string&)) {
        return AddMethod(name, [fn](void* s, const MethodArgs& a) { (static_cast<T*>(s)->*fn)(a.text); });
    }
    template <class C, class R>
    FieldList& Method(const char* name, R (C::*fn)(std::string)) {
        return AddMethod(name, [fn](void* s, const MethodArgs& a) { (static_cast<T*>(s)->*fn)(a.text); });
    }
    template <class C, class R>
    FieldList& Method(const char* name, R (C::*fn)(int)) {
        return AddMethod(name, [fn](void* s, const MethodArgs& a) {
            (static_cast<T*>(s)->*fn)(a.text.empty() ? 0 : std::atoi(a.text.c_str()));
        });
    }
    template <class C, class R>
    FieldList& Method(const char* name, R (C::*fn)(bool)) {
        return AddMethod(name, [fn](void* s, const MethodArgs& a) {
            (static_cast<T*>(s)->*fn)(a.text == "true" || a.text == "True" || a.text == "1");
        });
    }
    // An enumeration argument is passed as its number, as content stores enumeration fields.
    template <class C, class R, class E>
        requires std::is_enum_v<E>
    FieldList& Method(const char* name, R (C::*fn)(E)) {
        return AddMethod(name, [fn](void* s, const MethodArgs& a) {
            (static_cast<T*>(s)->*fn)(static_cast<E>(a.text.empty() ? 0 : std::atoi(a.text.c_str())));
        });
    }
    template <class C, class R>
    FieldList& Method(const char* name, R (C::*fn)(float)) {
        return AddMethod(name, [fn](void* s, const MethodArgs& a) {
            (static_cast<T*>(s)->*fn)(a.text.empty() ? 0.0f : std::strtof(a.text.c_str(), nullptr));
        });
    }

private:
    // A later declaration of the same name (a derived class re-declaring) replaces the earlier one.
    void Replace(FieldInfo fi) {
        for (auto& f : fields)
            if (f.name == fi.name) {
                f = std::move(fi);
                return;
            }
        fields.push_back(std::move(fi));
    }
    FieldList& AddMethod(const char* name, std::function<void(void*, const MethodArgs&)> fn) {
        for (auto& m : methods)
            if (m.name == name) {
                m.invoke = std::move(fn);
                return *this;
            }
        methods.push_back(MethodInfo{name, std::move(fn)});
        return *this;
    }
};

template <class T>
const FieldList<T>& FieldsOf() {
    static const FieldList<T> list = [] {
        FieldList<T> l;
        T::DeclareFields(l);
        return l;
    }();
    return list;
}

// Reads the members of a JSON object into `obj` through a list of its fields (a type's own list, or one
// looked up by name when the JSON says which type it is).
void ReadFieldList(const std::vector<FieldInfo>& fields, void* obj, const Json& j, ReadContext& ctx);

// Reads the members of a JSON object into a record through its declared fields.
template <class T>
void ReadFields(const Json& j, T& obj, ReadContext& ctx) {
    ReadFieldList(FieldsOf<T>().fields, &obj, j, ctx);
}

template <class T>
Json WriteFields(const T& obj) {
    Json j = Json::object();
    for (const auto& f : FieldsOf<T>().fields) j[f.name] = f.write(&obj);
    return j;
}

// Parses text into a record; false (with the reasons in ctx) on a syntax error or a wrong-typed member.
template <class T>
bool FromJsonText(const std::string& text, T& out, ReadContext& ctx) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        ctx.Error("not valid JSON");
        return false;
    }
    ReadFields(j, out, ctx);
    return ctx.ok();
}

template <class T>
std::string ToJsonText(const T& obj) {
    return WriteFields(obj).dump();
}

// ---- traits for the kinds of values fields hold -------------------------------------------------------

template <>
struct FieldTraits<bool> {
    static void Read(const Json& j, bool& v, ReadContext& ctx) {
        if (j.is_boolean()) v = j.get<bool>();
        else if (j.is_number_integer() && (j.get<long long>() == 0 || j.get<long long>() == 1)) v = j.get<long long>() != 0;
        else ctx.Error("expected a truth value, found " + JsonTypeName(j));
    }
    static Json Write(const bool& v) { return v; }
    static void Clone(bool& d, const bool& s, CloneContext&) { d = s; }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Read(const Json& j, T& v, ReadContext& ctx) {
        // A value that does not fit is refused rather than wrapped (300 lives must not become 44).
        using L = std::numeric_limits<T>;
        auto outOfRange = [&](const std::string& found) {
            ctx.Error("expected a whole number from " + std::to_string(L::min()) + " to " + std::to_string(L::max()) +
                      ", found " + found);
        };
        if (j.is_number_unsigned()) {
            auto u = j.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(L::max())) return outOfRange(std::to_string(u));
            v = static_cast<T>(u);
        } else if (j.is_number_integer()) {
            auto i = j.get<long long>();
            if constexpr (std::is_unsigned_v<T>) {
                if (i < 0 || static_cast<unsigned long long>(i) > static_cast<unsigned long long>(L::max()))
                    return outOfRange(std::to_string(i));
            } else {
                if (i < static_cast<long long>(L::min()) || i > static_cast<long long>(L::max()))
                    return outOfRange(std::to_string(i));
            }
            v = static_cast<T>(i);
        } else if (j.is_number_float() && std::floor(j.get<double>()) == j.get<double>()) {
            double d = j.get<double>();
            if (d < static_cast<double>(L::min()) || d > static_cast<double>(L::max())) return outOfRange(j.dump());
            v = static_cast<T>(d);
        } else {
            ctx.Error("expected a whole number, found " + JsonTypeName(j));
        }
    }
    static Json Write(const T& v) { return v; }
    static void Clone(T& d, const T& s, CloneContext&) { d = s; }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Read(const Json& j, T& v, ReadContext& ctx) {
        if (j.is_number()) v = j.get<T>();
        else ctx.Error("expected a number, found " + JsonTypeName(j));
    }
    static Json Write(const T& v) { return v; }
    static void Clone(T& d, const T& s, CloneContext&) { d = s; }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void Read(const Json& j, T& v, ReadContext& ctx) {
        if (j.is_number_integer()) v = static_cast<T>(j.get<int>());
        else ctx.Error("expected an enumeration number, found " + JsonTypeName(j));
    }
    static Json Write(const T& v) { return static_cast<int>(v); }
    static void Clone(T& d, const T& s, CloneContext&) { d = s; }
};

template <>
struct FieldTraits<std::string> {
    static void Read(const Json& j, std::string& v, ReadContext& ctx) {
        if (j.is_string()) v = j.get<std::string>();
        else ctx.Error("expected a text, found " + JsonTypeName(j));
    }
    static Json Write(const std::string& v) { return v; }
    static void Clone(std::string& d, const std::string& s, CloneContext&) { d = s; }
};

bool ReadFloats(const Json& j, float* out, int n, const char* const* names, ReadContext& ctx);

template <>
struct FieldTraits<Vector2> {
    static void Read(const Json& j, Vector2& v, ReadContext& ctx);
    static Json Write(const Vector2& v) { return Json::array({v.x, v.y}); }
    static void Clone(Vector2& d, const Vector2& s, CloneContext&) { d = s; }
};
template <>
struct FieldTraits<Vector3> {
    static void Read(const Json& j, Vector3& v, ReadContext& ctx);
    static Json Write(const Vector3& v) { return Json::array({v.x, v.y, v.z}); }
    static void Clone(Vector3& d, const Vector3& s, CloneContext&) { d = s; }
};
template <>
struct FieldTraits<Vector4> {
    static void Read(const Json& j, Vector4& v, ReadContext& ctx);
    static Json Write(const Vector4& v) { return Json::array({v.x, v.y, v.z, v.w}); }
    static void Clone(Vector4& d, const Vector4& s, CloneContext&) { d = s; }
};
// Rotations are written as Euler angles in degrees ([x, y, z]); four numbers are a quaternion [x, y, z, w].
template <>
struct FieldTraits<Quaternion> {
    static void Read(const Json& j, Quaternion& v, ReadContext& ctx);
    static Json Write(const Quaternion& v);
    static void Clone(Quaternion& d, const Quaternion& s, CloneContext&) { d = s; }
};
// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldTraits<Color> {
    static void Read(const Json& j, Color& v, ReadContext& ctx);
    static Json Write(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
    static void Clone(Color& d, const Color& s, CloneContext&) { d = s; }
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static void Read(const Json& j, std::vector<T>& v, ReadContext& ctx) {
        if (!j.is_array()) {
            ctx.Error("expected a list, found " + JsonTypeName(j));
            return;
        }
        std::vector<T> out(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            ReadContext::Scope s(ctx, "[" + std::to_string(i) + "]");
            FieldTraits<T>::Read(j[i], out[i], ctx);
        }
        v = std::move(out);
    }
    static Json Write(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(FieldTraits<T>::Write(e));
        return a;
    }
    static void Clone(std::vector<T>& d, const std::vector<T>& s, CloneContext& ctx) {
        d.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) FieldTraits<T>::Clone(d[i], s[i], ctx);
    }
};

// A member whose meaning depends on another one (a default value of the parameter's type): kept as
// written, for the check after reading to interpret.
template <>
struct FieldTraits<Json> {
    static void Read(const Json& j, Json& v, ReadContext&) { v = j; }
    static Json Write(const Json& v) { return v; }
    static void Clone(Json& d, const Json& s, CloneContext&) { d = s; }
};

// A member whose absence means something of its own (a required name, a value only some modes need):
// empty when the member is missing (or could not be read: its problem is reported), a value of T when it
// is there, even a null one for T = Json.
template <class T>
struct FieldTraits<std::optional<T>> {
    static void Read(const Json& j, std::optional<T>& v, ReadContext& ctx) {
        const size_t before = ctx.errors().size();
        T value{};
        FieldTraits<T>::Read(j, value, ctx);
        if (ctx.errors().size() == before) v = std::move(value);
    }
    static Json Write(const std::optional<T>& v) { return v ? FieldTraits<T>::Write(*v) : Json(nullptr); }
    static void Clone(std::optional<T>& d, const std::optional<T>& s, CloneContext& ctx) {
        if (!s) return d.reset();
        d.emplace();
        FieldTraits<T>::Clone(*d, *s, ctx);
    }
};

// A value read on its own, with whether it read without a problem: a reader that keeps the sound entries of
// a list and leaves out the broken ones (already reported) reads the list as std::vector<Checked<T>>.
template <class T>
struct Checked {
    T value{};
    bool ok = true;
};

template <class T>
struct FieldTraits<Checked<T>> {
    static void Read(const Json& j, Checked<T>& v, ReadContext& ctx) {
        const size_t before = ctx.errors().size();
        FieldTraits<T>::Read(j, v.value, ctx);
        v.ok = ctx.errors().size() == before;
    }
    static Json Write(const Checked<T>& v) { return FieldTraits<T>::Write(v.value); }
    static void Clone(Checked<T>& d, const Checked<T>& s, CloneContext& ctx) {
        FieldTraits<T>::Clone(d.value, s.value, ctx);
        d.ok = s.ok;
    }
};

// An enumeration that a file written by hand spells by name ("ifNot") instead of by number. The enumeration
// lists its names once, in the order an error offers them:
//   template <> struct EnumNames<Mode> { static constexpr std::pair<const char*, Mode> values[] = {{"if", Mode::If}, ...}; };
template <class E>
struct EnumNames;

template <class E>
struct Named {
    E value{};
};

template <class E>
const char* NameOf(E value) {
    for (const auto& [name, v] : EnumNames<E>::values)
        if (v == value) return name;
    return "?";
}

template <class E>
struct FieldTraits<Named<E>> {
    static std::string Choices() {
        std::string s;
        for (const auto& [name, v] : EnumNames<E>::values) s += (s.empty() ? "" : ", ") + std::string(name);
        return s;
    }
    static void Read(const Json& j, Named<E>& v, ReadContext& ctx) {
        if (!j.is_string()) {
            ctx.Error("expected one of " + Choices() + ", found " + JsonTypeName(j));
            return;
        }
        const auto& text = j.get_ref<const std::string&>();
        for (const auto& [name, value] : EnumNames<E>::values)
            if (text == name) {
                v.value = value;
                return;
            }
        ctx.Error("unknown value \"" + text + "\" (" + Choices() + ")");
    }
    static Json Write(const Named<E>& v) { return NameOf(v.value); }
    static void Clone(Named<E>& d, const Named<E>& s, CloneContext&) { d = s; }
};

// A map that keeps member order, for records whose JSON maps carry meaning in their order.
template <class V>
class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;
    V* Find(const std::string& k) {
        auto it = index_.find(k);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    const V* Find(const std::string& k) const {
        auto it = index_.find(k);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool Contains(const std::string& k) const { return index_.count(k) != 0; }
    V& operator[](const std::string& k) {
        auto it = index_.find(k);
        if (it != index_.end()) return entries_[it->second].second;
        index_[k] = entries_.size();
        entries_.emplace_back(k, V{});
        return entries_.back().second;
    }
    void Set(const std::string& k, V v) { (*this)[k] = std::move(v); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); index_.clear(); }
    void reserve(size_t n) { entries_.reserve(n); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

template <class V>
struct FieldTraits<OrderedMap<V>> {
    static void Read(const Json& j, OrderedMap<V>& m, ReadContext& ctx) {
        if (!j.is_object()) {
            ctx.Error("expected an object, found " + JsonTypeName(j));
            return;
        }
        // Values are read in place: a "#" reference inside one is filled in later through its address,
        // so the storage must not move (reserved up front; moving the map keeps the same buffer).
        OrderedMap<V> out;
        out.reserve(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) {
            ReadContext::Scope s(ctx, it.key());
            V& slot = out[it.key()];
            slot = V{};
            FieldTraits<V>::Read(it.value(), slot, ctx);
        }
        m = std::move(out);
    }
    static Json Write(const OrderedMap<V>& m) {
        Json o = Json::object();
        for (const auto& [k, v] : m) o[k] = FieldTraits<V>::Write(v);
        return o;
    }
    static void Clone(OrderedMap<V>& d, const OrderedMap<V>& s, CloneContext& ctx) {
        d.clear();
        for (const auto& [k, v] : s) FieldTraits<V>::Clone(d[k], v, ctx);
    }
};

// Records: any class with DeclareFields.
template <class T>
struct FieldTraits<T, std::enable_if_t<HasDeclareFields<T>::value && !std::is_base_of_v<Object, T>>> {
    static void Read(const Json& j, T& v, ReadContext& ctx) { ReadFields(j, v, ctx); }
    static Json Write(const T& v) { return WriteFields(v); }
    static void Clone(T& d, const T& s, CloneContext& ctx) {
        for (const auto& f : FieldsOf<T>().fields) f.clone(&d, &s, ctx);
    }
};

// ---- the type registry ----------------------------------------------------------------------------------

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::function<Component*(GameObject&)> add;         // adds a fresh component of this type
    std::function<bool(const Component*)> isInstance;   // the component is this type or derives from it
    unsigned hookMask = 0;                               // per-frame hooks the type overrides
    bool registeredByName = false;                       // content may create it by name

    const FieldInfo* FindField(const std::string& n) const;
    const MethodInfo* FindMethod(const std::string& n) const;
};

class TypeRegistry {
public:
    static TypeInfo* FindByName(const std::string& name);
    static TypeInfo* FindByType(std::type_index t);
    static TypeInfo& Insert(TypeInfo info);
    static std::vector<const TypeInfo*> All();
};

std::string DemangledName(const std::type_info& t);

}  // namespace engine
