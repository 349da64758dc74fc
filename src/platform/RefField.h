/*
 * Turns JSON text into object references and back, and remaps them when objects are cloned. Read
 * handles template paths at once but queues "#" references in ctx.fixups, to be resolved when that
 * queue is run. Both routes end in Pick, which narrows the found GameObject to the field's type. A
 * failed read leaves the field's earlier value; only a JSON null clears it.
 */
#pragma once
// Field traits for object references, included with GameObject.h so every component can declare
// Ref fields: "#path" (or "#path:Type") inside the same file; a resource path names a template.
#include "platform/GameObject.h"

namespace engine {

namespace detail {
GameObject* LoadTemplateForField(const std::string& path, ReadContext& ctx);
Component* PickComponent(GameObject* go, const std::string& typeName);
}  // namespace detail

template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static T* Pick(GameObject* go, const std::string& typeName) {
        if (!go) return nullptr;
        // A GameObject or Transform field ignores typeName; for other types a named component that
        // is not a T comes out null through the cast.
        if constexpr (std::is_same_v<T, GameObject>) {
            return go;
        } else if constexpr (std::is_same_v<T, Transform>) {
            return go->transform();
        } else {
            if (!typeName.empty()) return dynamic_cast<T*>(detail::PickComponent(go, typeName));
            return go->template GetComponent<T>();
        }
    }
    static void Read(const Json& j, Ref<T>& v, ReadContext& ctx) {
        if (j.is_null()) {
            v = Ref<T>();
            return;
        }
        if (!j.is_string()) {
            ctx.Error("expected a reference text (\"#path\" or a resource path), found " + JsonTypeName(j));
            return;
        }
        std::string s = j.get<std::string>();
        std::string typeName;
        // Splits at the last colon: "#Door:Lamp" gives "#Door" and "Lamp", while "#Door" leaves
        // typeName empty.
        auto colon = s.rfind(':');
        if (colon != std::string::npos) {
            typeName = s.substr(colon + 1);
            s = s.substr(0, colon);
        }
        if (!s.empty() && s[0] == '#') {
            if (!ctx.resolveLocal || !ctx.fixups) {
                ctx.Error("a \"#\" reference can only be used inside a scene or template file");
                return;
            }
            std::string where = ctx.Where();
            auto resolve = ctx.resolveLocal;
            ReadContext* c = &ctx;
            Ref<T>* target = &v;
            // Runs after Read has returned, so the Ref behind target and the context behind c must
            // still be alive at the same addresses; where is captured beforehand to report this
            // field's position.
            ctx.fixups->push_back([resolve, s, typeName, target, c, where] {
                Object* o = resolve(s.substr(1), typeName);
                auto* go = dynamic_cast<GameObject*>(o);
                // Pick passes a null go through, so one check covers both failures and go tells
                // which to report.
                T* picked = Pick(go, typeName);
                if (!picked) {
                    c->Error(where + ": reference \"" + s + (typeName.empty() ? "" : ":" + typeName) +
                             "\" names no " + (go ? "such component" : "object") + " in this file");
                    return;
                }
                *target = Ref<T>(picked);
            });
            return;
        }
        GameObject* tpl = detail::LoadTemplateForField(s, ctx);
        if (!tpl) return;
        T* picked = Pick(tpl, typeName);
        if (!picked) {
            ctx.Error("template \"" + s + "\" has no such component");
            return;
        }
        v = Ref<T>(picked);
    }
    static Json Write(const Ref<T>& v) {
        T* p = v.get();
        if (!p) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>) return "#" + p->name;
        else return "#" + p->gameObject()->name;
    }
    static void Clone(Ref<T>& d, const Ref<T>& s, CloneContext& ctx) {
        T* p = s.get();
        if (!p) {
            d = Ref<T>();
            return;
        }
        // The cast yields an empty reference if the mapped object is not a T.
        d = Ref<T>(dynamic_cast<T*>(ctx.Map(p)));
    }
};

}  // namespace engine
