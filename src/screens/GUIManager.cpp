#include "screens/GUIManager.h"

#include "data/GameSettings.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "screens/MainScreen.h"
#include "screens/MenuFocus.h"
#include "screens/ScreenManager.h"

void GUIManager::Awake() {
    // Every later load of the start-up scene brings a second interface root; it removes itself before
    // touching any manager.
    if (instance && instance.get() != this) {
        engine::Destroy(gameObject());
        return;
    }
    instance = engine::Ref<GUIManager>(this);
    engine::DontDestroyOnLoad(gameObject());
    if (ScreenContainer && !ScreenManager::instance().ScreenContainer)
        ScreenManager::instance().ScreenContainer = engine::Ref<engine::Transform>(ScreenContainer->transform());
    ScreenManager::instance().Init();
    MenuFocus::Install();
    if (!configManager) configManager = engine::Ref<ConfigManager>(GetComponent<ConfigManager>());
    // The song list is built once the catalogue and the progress it shows have been read.
    if (configManager) {
        if (configManager->OnInit()) MainScreen::InitIfFirstTime();
    } else engine::Debug::LogError("GUIManager: no ConfigManager on the interface root; the song list stays empty");
}

void GUIManager::Update() {
    if (!engine::Input::GetKeyDown(engine::KeyCode::F11)) return;
    // Works on a copy of the current settings, so the other settings keep their values when Apply
    // takes it.
    GameSettings s = GameSettings::Current();
    s.fullscreen = !s.fullscreen;
    GameSettings::Apply(s);
    engine::Trace::Write("settings_changed", {{"what", "fullscreen"}, {"by", "F11"}, {"fullscreen", s.fullscreen}});
}

void GUIManager::DeclareFields(engine::FieldList<GUIManager>& f) {
    f("screenCam", &GUIManager::screenCam)("PopupContainer", &GUIManager::PopupContainer)(
        "ScreenContainer", &GUIManager::ScreenContainer)("configManager", &GUIManager::configManager);
}

CADENCE_COMPONENT(GUIManager);
