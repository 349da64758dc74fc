#pragma once
// Find-or-create base of the game's services: any code may ask for a service without caring about
// start-up order. The first access looks for a live T in the loaded scenes and, when nobody placed one,
// makes a plain scene object "[@TypeName]" carrying a fresh T. Main thread only.
//
// Only active objects are searched, as the engine's own type query does: a service whose object is
// switched off would never run its per-frame work (the main-thread queue would never drain), so a live,
// working copy is made instead of handing out a dormant one.
#include "platform/GameObject.h"
#include "platform/Screen.h"
#include "platform/World.h"

#include <string>

template <class T>
class SingletonComponent : public engine::Component {
public:
    // The service, found or created on first use and again after its object died.
    static T* Instance() {
        if (T* s = singleton.get()) return s;
        T* found = engine::FindObjectOfType<T>();
        if (!found) {
            engine::GameObject* go = engine::GameObject::Create("[@" + engine::TypeInfoFor<T>().name + "]");
            found = go->AddComponent<T>();
        }
        singleton = engine::Ref<T>(found);
        return found;
    }

    // Like Instance while the game runs; none outside play (tools, content checks) so nothing is created
    // behind their back.
    static T* instance() { return engine::Application::isPlaying() ? Instance() : nullptr; }

    static bool IsInstanceValid() { return static_cast<bool>(singleton); }

protected:
    static inline engine::Ref<T> singleton;
};
