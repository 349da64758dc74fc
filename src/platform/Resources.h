#pragma once
// Content loaded by resource path: templates (scene objects stored as JSON), text assets and other
// assets (animator controllers, ...). Assets folders are searched in order: --assets DIR first, then the
// shipped assets/. Every load error names the file, the member path and what was expected.
#include "platform/GameObject.h"
#include "platform/Serialize.h"

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class Asset {
public:
    virtual ~Asset() = default;
    std::string assetPath;  // the resource path it was loaded from
};

class TextAsset : public Asset {
public:
    std::string text;
};

class Resources {
public:
    static void SetSearchRoots(std::vector<std::string> assetDirs);
    static const std::vector<std::string>& SearchRoots();

    // The first existing file "ROOT/relPath" over the search roots, or "".
    static std::string FindAssetFile(const std::string& relPath);

    // A template under Resources/PATH.json: its stored object, which Instantiate copies. Null when there is
    // none (a missing template is not an error here; a broken one is logged).
    static GameObject* Load(const std::string& path);
    // A text resource Resources/PATH.txt or Resources/PATH.json, null when missing.
    static std::shared_ptr<TextAsset> LoadText(const std::string& path);

    // Other assets: A provides static std::shared_ptr<A> LoadFromFile(const std::string& file, ReadContext&),
    // and the relative file name is assetDirRelative (for example "Animators/Runner.json").
    template <class A>
    static std::shared_ptr<A> LoadAsset(const std::string& assetDirRelative, ReadContext* errorsTo = nullptr);

    // Problems found by every load so far (the content check reads these).
    static const std::vector<std::string>& Problems();
    static void ReportProblems(const std::vector<std::string>& problems);
    static void ClearCache();

private:
    static std::unordered_map<std::string, std::shared_ptr<Asset>>& AssetCache();
};

template <class A>
std::shared_ptr<A> Resources::LoadAsset(const std::string& rel, ReadContext* errorsTo) {
    std::string key = std::string(typeid(A).name()) + "|" + rel;
    auto& cache = AssetCache();
    auto it = cache.find(key);
    if (it != cache.end()) return std::static_pointer_cast<A>(it->second);
    std::string file = FindAssetFile(rel);
    std::shared_ptr<A> a;
    ReadContext ctx(file.empty() ? rel : file);
    if (file.empty()) {
        ctx.Error("asset not found in any assets folder");
    } else {
        a = A::LoadFromFile(file, ctx);
        if (a) a->assetPath = rel;
    }
    if (!ctx.ok()) {
        ReportProblems(ctx.errors());
        if (errorsTo) errorsTo->Adopt(ctx.errors());
    }
    cache[key] = a;  // failures are cached too: they are reported once
    return a;
}

// ---- field traits for references and assets ----------------------------------------------------------------

// Assets are shared between copies.
template <class A>
struct FieldTraits<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static void Read(const Json& j, std::shared_ptr<A>& v, ReadContext& ctx) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        if (!j.is_string()) {
            ctx.Error("expected an asset path, found " + JsonTypeName(j));
            return;
        }
        if constexpr (std::is_same_v<A, TextAsset>) {
            v = Resources::LoadText(j.get<std::string>());
            if (!v) ctx.Error("text resource \"" + j.get<std::string>() + "\" not found");
        } else {
            v = Resources::template LoadAsset<A>(A::AssetFileFor(j.get<std::string>()), &ctx);
            if (!v && ctx.ok()) ctx.Error("asset \"" + j.get<std::string>() + "\" could not be loaded");
        }
    }
    static Json Write(const std::shared_ptr<A>& v) { return v ? Json(v->assetPath) : Json(nullptr); }
    static void Clone(std::shared_ptr<A>& d, const std::shared_ptr<A>& s, CloneContext&) { d = s; }
};

// Builds scene objects from the JSON of scene and template files.
class ContentBuilder {
public:
    // Loads assets/Scenes/NAME.json into the live world. False when the file is missing or unreadable.
    static bool LoadSceneFile(const std::string& sceneName);
    // The same from a scene file outside the assets folders (the player's own levels).
    static bool LoadSceneFromFile(const std::string& file);
    // Builds a stored template from a template file; errors go to ctx.
    static GameObject* BuildTemplate(const Json& root, ReadContext& ctx);
    // Builds a scene file's objects as inactive prototypes, nothing of them running, for the content check;
    // errors go to ctx. The top objects are returned for inspection; the caller destroys them.
    static std::vector<GameObject*> BuildSceneForCheck(const std::string& file, ReadContext& ctx);
    // Every problem of every scene, template and text file under the search roots (the content check).
    static std::vector<std::string> CheckAll();
};

}  // namespace engine
