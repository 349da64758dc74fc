// Start-up hands the ad network's key to the ad flows through this hook.
#include "ads/AdHelper.h"
#include "platform/World.h"
#include "services/GameInitialManager.h"

void InstallAdsStartup() {
    GameInitialManager::SetAdsInitializer([](const std::string& key, UserPropertiesTracker* tracker) {
        AdHelper* helper = AdHelper::instance.get();
        if (!helper) {
            // The start-up scene normally carries the ad manager on its surviving interface root;
            // without it, one is made that survives loads the same way.
            engine::GameObject* go = engine::GameObject::Create("[@AdHelper]");
            engine::DontDestroyOnLoad(go);
            helper = go->AddComponent<AdHelper>();
        }
        helper->Initialize(key, tracker);
    });
}
