// Resources and the content builder: JSON scene and template files turned into scene objects.
//
// An object:  {"name": "Player", "tag": "Player", "layer": 8, "active": true,
//              "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],
//              "components": [{"type": "Player", "baseSpeed": 5}, ...], "children": [...]}
// or one made from a template, with changes:
//             {"template": "Prefabs/Player", "name": "Player", "position": [0, 0, 0],
//              "overrides": {"Model/Hand:HandObj": {"speed": 2}, ":Player": {"lerpSpeed": 0.4}}}
// A scene file is {"objects": [...]}; a template file is one object.
#include "platform/Resources.h"

#include "platform/Log.h"
#include "platform/World.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace engine {

namespace {

// State shared by the loaders below. A null in templates or texts is an answer too: that path was
// tried and gave nothing, so it is not tried again until ClearCache.
struct ResState {
    std::vector<std::string> roots;
    std::unordered_map<std::string, GameObject*> templates;  // null entries: missing or failed
    std::unordered_map<std::string, std::shared_ptr<TextAsset>> texts;
    std::unordered_map<std::string, std::shared_ptr<Asset>> assets;
    std::vector<std::string> problems;
    std::set<std::string> loading;  // templates being built, to catch a template that contains itself
};

// Made on first use and never deleted, so the reference stays valid for code that runs during
// static initialisation or at exit.
ResState& RS() {
    static ResState* s = new ResState();
    return *s;
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // Read in one go into a text of the file's size (a library's catalogue is megabytes: a stream
    // copied out would be grown and copied several times, each copy new memory); whatever the size
    // missed is read after it.
    const std::streamoff size = in.tellg();
    in.seekg(0);
    out.clear();
    if (size > 0) {
        out.resize(static_cast<size_t>(size));
        in.read(out.data(), size);
        out.resize(static_cast<size_t>(in.gcount()));
        in.clear();
    }
    std::ostringstream rest;
    rest << in.rdbuf();
    out += rest.str();
    return true;
}

// Keys that ReadComponentFields must not look up as fields: "type" has already picked the
// component and "enabled" is applied separately at the end.
bool IsReserved(const std::string& k) { return k == "type" || k == "enabled"; }

// Builds the objects of one file. Call BuildObject for each top-level object, then Finish once;
// until Finish runs, references are unset and scene objects are still held in building mode. With
// prototype set, stored objects are made instead of live ones.
class Builder {
public:
    // The context is lent this builder's fixup list and a resolver that captures this, so a
    // builder must stay where it was constructed and the context must outlive it.
    Builder(ReadContext& ctx, bool prototype) : ctx_(ctx), prototype_(prototype) {
        ctx_.fixups = &fixups_;
        ctx_.resolveLocal = [this](const std::string& path, const std::string&) -> Object* { return Resolve(path); };
    }
    // The context is still used after the builder is gone, to read its errors, so it must not keep
    // pointers into the builder.
    ~Builder() {
        ctx_.fixups = nullptr;
        ctx_.resolveLocal = nullptr;
    }

    // Top-level objects of the file: a template has one, a scene many.
    std::vector<GameObject*> tops;

    // Returns null when no object could be made; the reason is then in the context and the caller
    // goes on with the next sibling. Errors in components, children or overrides do not cancel the
    // object: it is returned with the parts that could be built.
    GameObject* BuildObject(const Json& j, Transform* parent) {
        if (!j.is_object()) {
            ctx_.Error("expected an object description, found " + JsonTypeName(j));
            return nullptr;
        }
        GameObject* go = nullptr;
        if (auto t = j.find("template"); t != j.end()) {
            if (!t->is_string()) {
                ReadContext::Scope s(ctx_, "template");
                ctx_.Error("expected a resource path, found " + JsonTypeName(*t));
                return nullptr;
            }
            // May build another file first. That load uses its own ReadContext and Builder, so its
            // fixups and errors do not mix with those of this file; only the failure is noted here
            // as well.
            GameObject* tpl = Resources::Load(t->get<std::string>());
            if (!tpl) {
                ReadContext::Scope s(ctx_, "template");
                ctx_.Error("template \"" + t->get<std::string>() + "\" not found or unreadable");
                return nullptr;
            }
            // A template nested in a template must stay a stored object, so it is copied into
            // prototypes; a scene gets a live clone.
            go = prototype_ ? CopyToPrototype(tpl, nullptr) : World::Get().CloneTree(tpl);
            // Whatever name the copy was given, it starts with the template's, which overrides
            // paths and references can rely on. A "name" in the description still replaces it
            // below.
            go->name = tpl->name;
        } else {
            go = prototype_ ? World::Get().CreatePrototype("GameObject") : World::Get().CreateObject("GameObject");
        }
        // Hooks wait until the whole file is built: a top-level object is held in building mode, and
        // everything below it is quiet with it.
        if (parent) go->transform()->SetParent(parent, false);
        else {
            // Paired with EndBuild in Finish, which walks tops; an object put in building mode
            // here must therefore also be added to that list.
            if (!prototype_) World::Get().BeginBuild(go);
            tops.push_back(go);
        }
        // Keys missing from the description leave the object as it is, so an instance keeps the
        // template's values for everything it does not mention.
        ReadObjectHeader(j, go);
        if (auto c = j.find("components"); c != j.end()) {
            ReadContext::Scope s(ctx_, "components");
            if (!c->is_array()) ctx_.Error("expected a list, found " + JsonTypeName(*c));
            else
                for (size_t i = 0; i < c->size(); ++i) {
                    ReadContext::Scope si(ctx_, "[" + std::to_string(i) + "]");
                    BuildComponent((*c)[i], go);
                }
        }
        if (auto ch = j.find("children"); ch != j.end()) {
            ReadContext::Scope s(ctx_, "children");
            if (!ch->is_array()) ctx_.Error("expected a list, found " + JsonTypeName(*ch));
            else
                for (size_t i = 0; i < ch->size(); ++i) {
                    ReadContext::Scope si(ctx_, "[" + std::to_string(i) + "]");
                    BuildObject((*ch)[i], go->transform());
                }
        }
        // Applied last, so a path can reach the template's own objects as well as the components
        // and children just added by this description.
        if (auto ov = j.find("overrides"); ov != j.end()) {
            ReadContext::Scope s(ctx_, "overrides");
            ApplyOverrides(*ov, go);
        }
        return go;
    }

    // References wait until here because one may name an object that stands later in the file. A
    // fixup must not queue another fixup: growing the vector would invalidate the loop over it.
    void Finish() {
        for (auto& f : fixups_) f();
        fixups_.clear();
        // Hooks run once everything of the file exists and every reference is set.
        if (!prototype_)
            for (GameObject* go : tops) World::Get().EndBuild(go);
    }

private:
    // Shared by new objects and by overrides without a type. Position, rotation and scale are
    // local to the parent, and each is read over the current value, so only keys that are present
    // change anything.
    void ReadObjectHeader(const Json& j, GameObject* go) {
        auto str = [&](const char* key, std::string& out) {
            if (auto it = j.find(key); it != j.end()) {
                ReadContext::Scope s(ctx_, key);
                FieldTraits<std::string>::Read(*it, out, ctx_);
            }
        };
        str("name", go->name);
        str("tag", go->tag);
        if (auto it = j.find("layer"); it != j.end()) {
            ReadContext::Scope s(ctx_, "layer");
            FieldTraits<int>::Read(*it, go->layer, ctx_);
        }
        if (auto it = j.find("active"); it != j.end()) {
            ReadContext::Scope s(ctx_, "active");
            bool a = true;
            FieldTraits<bool>::Read(*it, a, ctx_);
            go->SetActive(a);
        }
        Transform* t = go->transform();
        if (auto it = j.find("position"); it != j.end()) {
            ReadContext::Scope s(ctx_, "position");
            Vector3 p = t->localPosition();
            FieldTraits<Vector3>::Read(*it, p, ctx_);
            t->SetLocalPosition(p);
        }
        if (auto it = j.find("rotation"); it != j.end()) {
            ReadContext::Scope s(ctx_, "rotation");
            Quaternion q = t->localRotation();
            FieldTraits<Quaternion>::Read(*it, q, ctx_);
            t->SetLocalRotation(q);
        }
        if (auto it = j.find("scale"); it != j.end()) {
            ReadContext::Scope s(ctx_, "scale");
            Vector3 sc = t->localScale();
            FieldTraits<Vector3>::Read(*it, sc, ctx_);
            t->SetLocalScale(sc);
        }
    }

    // The component must have type info and j must be an object; both callers see to the latter.
    // Each field gets its own scope, so an error names the member it came from.
    void ReadComponentFields(const Json& j, Component* comp) {
        const TypeInfo* info = comp->typeInfo();
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (IsReserved(it.key())) continue;
            const FieldInfo* f = info->FindField(it.key());
            if (!f) continue;  // unknown members are ignored, as everywhere
            ReadContext::Scope s(ctx_, it.key());
            f->read(comp, it.value(), ctx_);
        }
        // Handled after the loop, wherever the key stands in the file, so SetEnabled is called on
        // a component whose plain fields are already filled in.
        if (auto e = j.find("enabled"); e != j.end()) {
            ReadContext::Scope s(ctx_, "enabled");
            bool en = true;
            FieldTraits<bool>::Read(*e, en, ctx_);
            comp->SetEnabled(en);
        }
    }

    void BuildComponent(const Json& j, GameObject* go) {
        // The order of the tests matters: looking up a key on a const Json requires that the key
        // exists, so contains must come before j["type"].
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
            ctx_.Error("expected a component {\"type\": NAME, fields...}");
            return;
        }
        std::string type = j["type"].get<std::string>();
        // A type the registry knows but that was not registered by name is refused in the same way
        // as an unknown one.
        TypeInfo* info = TypeRegistry::FindByName(type);
        if (!info || !info->registeredByName) {
            ctx_.Error("unknown component type \"" + type + "\"");
            return;
        }
        // Every object already has its Transform, so a "Transform" entry edits that one instead of
        // adding a component.
        Component* comp = type == "Transform" ? go->transform() : info->add(*go);
        ReadComponentFields(j, comp);
    }

    // Changes parts of an object that already exist; it never adds objects or components. A bad
    // entry is reported and skipped, and the remaining entries still apply.
    void ApplyOverrides(const Json& ov, GameObject* go) {
        if (!ov.is_object()) {
            ctx_.Error("expected an object of \"path:Type\" to fields, found " + JsonTypeName(ov));
            return;
        }
        for (auto it = ov.begin(); it != ov.end(); ++it) {
            ReadContext::Scope s(ctx_, it.key());
            std::string key = it.key();
            // Split at the last colon, so the type is what follows it and an object name may
            // itself contain one. "Model/Hand:HandObj" gives path "Model/Hand" and type "HandObj";
            // ":Player" gives an empty path, meaning go itself; "Model" has no type. An object
            // named "A:B" needs a trailing colon, "A:B:", to be addressed without a type.
            auto colon = key.rfind(':');
            std::string path = colon == std::string::npos ? key : key.substr(0, colon);
            std::string type = colon == std::string::npos ? "" : key.substr(colon + 1);
            GameObject* target = path.empty() ? go : nullptr;
            if (!target)
                if (Transform* t = go->transform()->Find(path)) target = t->gameObject();
            if (!target) {
                ctx_.Error("no object \"" + path + "\" in this template");
                continue;
            }
            // Without a type the value is read as an object header: name, tag, layer, active and
            // the local transform. Keys such as "components" or "children" have no effect here.
            if (type.empty()) {
                if (it.value().is_object()) ReadObjectHeader(it.value(), target);
                continue;
            }
            // The component must already be on the target; overrides only set fields.
            Component* comp = type == "Transform" ? target->transform() : detail::PickComponent(target, type);
            if (!comp) {
                ctx_.Error("object \"" + path + "\" has no component " + type);
                continue;
            }
            if (!it.value().is_object()) {
                ctx_.Error("expected an object of fields, found " + JsonTypeName(it.value()));
                continue;
            }
            ReadComponentFields(it.value(), comp);
        }
    }

    // A template inside a template: the stored object is copied into a new stored object.
    GameObject* CopyToPrototype(const GameObject* live, Transform* parent) {
        // Copies in two passes. CopyRec first creates every object and component and records old
        // to new in cc.map; only then are the fields cloned. In a single pass, a field of the root
        // that refers to a child would be cloned before the child's copy was in the map.
        CloneContext cc;
        std::vector<std::pair<Component*, const Component*>> pairs;
        GameObject* p = CopyRec(live, cc, pairs);
        for (auto& [d, s] : pairs)
            for (const auto& f : s->typeInfo()->fields) f.clone(d, s, cc);
        if (parent) p->transform()->SetParent(parent, false);
        return p;
    }

    // Copies one object and everything below it, without component fields: those are left to the
    // caller through pairs, which holds the new component first and its source second.
    GameObject* CopyRec(const GameObject* src, CloneContext& cc, std::vector<std::pair<Component*, const Component*>>& pairs) {
        GameObject* d = World::Get().CreatePrototype(src->name);
        d->tag = src->tag;
        d->layer = src->layer;
        d->SetActive(src->activeSelf());
        d->transform()->SetLocalPosition(src->transform()->localPosition());
        d->transform()->SetLocalRotation(src->transform()->localRotation());
        d->transform()->SetLocalScale(src->transform()->localScale());
        // The object and its transform are mapped separately, since a field may refer to either.
        cc.map[src] = d;
        cc.map[src->transform()] = d->transform();
        for (auto& c : src->components()) {
            // The Transform came with the new object and its values were copied above. Components
            // without type info or an add function cannot be recreated by type, and leaving them
            // out also guarantees that the second pass can use typeInfo() unchecked.
            if (c.get() == src->transform() || !c->typeInfo() || !c->typeInfo()->add) continue;
            Component* nc = c->typeInfo()->add(*d);
            nc->SetEnabled(c->enabled());
            cc.map[c.get()] = nc;
            pairs.emplace_back(nc, c.get());
        }
        for (Transform* ch : src->transform()->children()) {
            GameObject* k = CopyRec(ch->gameObject(), cc, pairs);
            k->transform()->SetParent(d->transform(), false);
        }
        return d;
    }

    // Finds the object a reference path names, or null. It searches tops and the hierarchy as they
    // stand at the time of the call, so the answer is complete only once the whole file is built.
    Object* Resolve(const std::string& path) {
        // "" is the file's first object; "A/B/C" starts at a top-level object named A (in a template,
        // the root's own name may be left out).
        if (tops.empty()) return nullptr;
        if (path.empty()) return tops.front();
        auto slash = path.find('/');
        // With no slash, find returns npos and substr takes the whole path, leaving rest empty.
        std::string first = path.substr(0, slash);
        std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
        // Top-level objects may share a name, so a failed search under one moves on to the next.
        // With two objects named "Enemy", "Enemy/Gun" finds the second one's Gun if the first has
        // none.
        for (GameObject* t : tops) {
            if (t->name != first) continue;
            if (rest.empty()) return t;
            if (Transform* f = t->transform()->Find(rest)) return f->gameObject();
        }
        // Tried only after the full path failed, so a match on the root's name comes first. In a
        // template with root "Player", "Model/Hand" matches no top-level name and is then looked
        // up below the root.
        if (prototype_ && tops.size() == 1)
            if (Transform* f = tops.front()->transform()->Find(path)) return f->gameObject();
        return nullptr;
    }

    ReadContext& ctx_;
    bool prototype_;
    // Filled through ctx_.fixups while fields are read, and emptied by Finish.
    std::vector<std::function<void()>> fixups_;
};

// Builds every object of a scene file's "objects" list, each under its own member path.
void BuildSceneObjects(Builder& b, ReadContext& ctx, const Json& objs) {
    ReadContext::Scope s(ctx, "objects");
    for (size_t i = 0; i < objs.size(); ++i) {
        ReadContext::Scope si(ctx, "[" + std::to_string(i) + "]");
        // An object that fails is not added to tops, so positions in tops can differ from those in
        // the file's list; the index in the error path is the one from the file.
        b.BuildObject(objs[i], nullptr);
    }
}

}  // namespace

// ---- Resources ---------------------------------------------------------------------------------------------

void Resources::SetSearchRoots(std::vector<std::string> dirs) {
    // The order of the folders is their priority: FindAssetFile takes the first one that has the
    // file. The caches go because a path may now lead to another file.
    RS().roots = std::move(dirs);
    ClearCache();
}

const std::vector<std::string>& Resources::SearchRoots() { return RS().roots; }

// Returns "" when no folder has the file. The test is for two dots anywhere, so a name like "a..b"
// is refused too.
std::string Resources::FindAssetFile(const std::string& rel) {
    if (rel.find("..") != std::string::npos) return {};  // resource paths never leave the assets folders
    for (const auto& r : RS().roots) {
        fs::path p = fs::path(r) / rel;
        // The overload with an error code does not throw on a filesystem error; such a folder
        // simply counts as not having the file.
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

// This is the live map, not a copy: entries added through it are dropped by ClearCache.
std::unordered_map<std::string, std::shared_ptr<Asset>>& Resources::AssetCache() { return RS().assets; }

const std::vector<std::string>& Resources::Problems() { return RS().problems; }

// Logs each problem and keeps it for Problems(). Do not pass the list returned by Problems()
// itself: it would grow while being looped over.
void Resources::ReportProblems(const std::vector<std::string>& problems) {
    for (const auto& p : problems) {
        Debug::LogError(p);
        RS().problems.push_back(p);
    }
}

// Forgets failures as well as results, so missing files are searched for again. Template objects
// are not destroyed here, and texts and assets live on while someone else holds them. The search
// roots stay.
void Resources::ClearCache() {
    auto& s = RS();
    s.templates.clear();
    s.texts.clear();
    s.assets.clear();
    s.problems.clear();
}

// Returns the stored template object, which callers copy rather than place in a scene. The result
// is cached even when null, so a broken template is reported once and not at every use.
GameObject* Resources::Load(const std::string& path) {
    auto& s = RS();
    if (auto it = s.templates.find(path); it != s.templates.end()) return it->second;
    std::string file = FindAssetFile("Resources/" + path + ".json");
    if (file.empty()) {
        s.templates[path] = nullptr;
        return nullptr;
    }
    // A path is in loading only while its file is being built, and its cache entry is written
    // after that. If A contains B and B contains A, the inner Load of A finds no cache entry but
    // finds A here and stops. It caches nothing, because the outer Load of A is still running and
    // will store the result.
    if (s.loading.count(path)) {
        ReportProblems({file + ": the template contains itself"});
        return nullptr;
    }
    std::string text;
    ReadContext ctx(file);
    GameObject* result = nullptr;
    if (!ReadFile(file, text)) {
        ctx.Error("cannot be read");
    } else {
        Json j = Json::parse(text, nullptr, false);
        if (j.is_discarded()) {
            ctx.Error("not valid JSON");
        } else if (!j.is_object()) {
            ctx.Error("expected one object description, found " + JsonTypeName(j));
        } else {
            s.loading.insert(path);
            result = ContentBuilder::BuildTemplate(j, ctx);
            s.loading.erase(path);
        }
    }
    // Errors do not mean a null result: a template with one bad field is reported here and still
    // returned with the rest.
    if (!ctx.ok()) ReportProblems(ctx.errors());
    s.templates[path] = result;
    return result;
}

// Like Load, this remembers misses: a null stays in the cache until ClearCache.
std::shared_ptr<TextAsset> Resources::LoadText(const std::string& path) {
    auto& s = RS();
    if (auto it = s.texts.find(path); it != s.texts.end()) return it->second;
    std::shared_ptr<TextAsset> t;
    // The order decides when both files exist: the .txt file wins. If the file found cannot be
    // read, the search ends there and does not fall back to the next extension.
    for (const char* ext : {".txt", ".json"}) {
        std::string file = FindAssetFile("Resources/" + path + ext);
        if (file.empty()) continue;
        std::string text;
        if (!ReadFile(file, text)) {
            ReportProblems({file + ": cannot be read"});
            break;
        }
        t = std::make_shared<TextAsset>();
        t->text = std::move(text);
        t->assetPath = path;
        break;
    }
    s.texts[path] = t;
    return t;
}

// ---- ContentBuilder ----------------------------------------------------------------------------------------

namespace detail {
// The error goes to the file that asked for the template, in addition to what Load reports about
// the template's own file.
GameObject* LoadTemplateForField(const std::string& path, ReadContext& ctx) {
    GameObject* t = Resources::Load(path);
    if (!t) ctx.Error("template \"" + path + "\" not found or unreadable");
    return t;
}
Component* PickComponent(GameObject* go, const std::string& typeName) {
    if (typeName == "Transform") return go->transform();
    return go->GetComponentByTypeName(typeName);
}
}  // namespace detail

// Null when the root description itself could not be built. Finish runs in either case; for
// prototypes it only resolves references. Reporting the errors is left to the caller.
GameObject* ContentBuilder::BuildTemplate(const Json& root, ReadContext& ctx) {
    Builder b(ctx, true);
    GameObject* go = b.BuildObject(root, nullptr);
    b.Finish();
    return go;
}

bool ContentBuilder::LoadSceneFile(const std::string& sceneName) {
    std::string file = Resources::FindAssetFile("Scenes/" + sceneName + ".json");
    if (file.empty()) {
        Debug::LogError("Scenes/" + sceneName + ".json: scene not found in any assets folder");
        return false;
    }
    return LoadSceneFromFile(file);
}

// False means the file could not be read or is not a scene, and nothing was built. True only says
// that its objects were gone through: single bad objects or fields are reported and the rest of
// the scene stands.
bool ContentBuilder::LoadSceneFromFile(const std::string& file) {
    std::string text;
    ReadContext ctx(file);
    if (!ReadFile(file, text)) {
        Debug::LogError(file + ": cannot be read");
        return false;
    }
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
        Debug::LogError(file + ": expected an object with a list \"objects\"");
        return false;
    }
    {
        Builder b(ctx, false);
        BuildSceneObjects(b, ctx, j["objects"]);
        // References are resolved with no member scope open: each error carries its own path.
        b.Finish();
    }
    if (!ctx.ok()) Resources::ReportProblems(ctx.errors());
    return true;
}

// Unlike LoadSceneFromFile, this leaves the errors in ctx for the caller and does not report them
// itself. An empty result can mean a failure or an empty scene, so ctx has to be checked.
std::vector<GameObject*> ContentBuilder::BuildSceneForCheck(const std::string& file, ReadContext& ctx) {
    std::string text;
    if (!ReadFile(file, text)) {
        ctx.Error("cannot be read");
        return {};
    }
    Json j;
    try {
        j = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // A cut-short file says where it stops being JSON.
        ctx.Error(std::string("not valid JSON: ") + e.what());
        return {};
    }
    if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
        ctx.Error("expected an object with a list \"objects\"");
        return {};
    }
    // Built as prototypes: inactive, so no component of the scene runs while it is checked.
    Builder b(ctx, true);
    BuildSceneObjects(b, ctx, j["objects"]);
    b.Finish();
    return b.tops;
}

// Builds every template under the Resources folders and returns what went wrong. The cache is
// cleared first so that Problems() holds only this run's findings and every template is really
// read again. Scene files are not looked at here.
std::vector<std::string> ContentBuilder::CheckAll() {
    Resources::ClearCache();
    std::vector<std::string> problems;
    std::set<std::string> seen;
    for (const auto& root : Resources::SearchRoots()) {
        std::error_code ec;
        fs::path res = fs::path(root) / "Resources";
        if (fs::is_directory(res, ec)) {
            for (auto& e : fs::recursive_directory_iterator(res, ec)) {
                if (!e.is_regular_file() || e.path().extension() != ".json") continue;
                // Turns a file into the path that Load expects: "Resources/Prefabs/Player.json"
                // becomes "Prefabs/Player", with forward slashes on every platform.
                std::string rel = fs::relative(e.path(), res).replace_extension("").generic_string();
                // Roots are walked in search order, so when two have the same path the first is
                // the one Load would use; the later file is hidden by it and skipped.
                if (!seen.insert("R:" + rel).second) continue;
                std::string text;
                // A failed read leaves text empty, which is not valid JSON, so it is caught by the
                // check below.
                ReadFile(e.path().string(), text);
                Json j = Json::parse(text, nullptr, false);
                if (j.is_discarded()) {
                    problems.push_back(e.path().string() + ": not valid JSON");
                    continue;
                }
                // Objects with "components" or "children" or "template" are templates; the rest are data.
                if (j.is_object() && (j.contains("components") || j.contains("children") || j.contains("template")))
                    Resources::Load(rel);
            }
        }
    }
    // Files that are not JSON come first, then everything Load reported. A template already built
    // as part of another comes from the cache, so its errors are not listed twice.
    problems.insert(problems.end(), Resources::Problems().begin(), Resources::Problems().end());
    return problems;
}

}  // namespace engine
