#pragma once
// The interface's entry object, on the interface root of the start-up scene. Its creation starts the
// screen layer and the catalogue; the root then survives every scene load, and the copy that every later
// load of the start-up scene brings removes itself.
#include "data/ConfigManager.h"
#include "platform/GameObject.h"

class GUIManager : public engine::Component {
public:
    static inline engine::Ref<GUIManager> instance;

    engine::Ref<engine::GameObject> screenCam;
    engine::Ref<engine::GameObject> PopupContainer;
    engine::Ref<engine::GameObject> ScreenContainer;
    engine::Ref<ConfigManager> configManager;

    void Awake() override;
    // F11 switches between a window and fullscreen wherever the player is (the window applies it).
    void Update() override;

    static void DeclareFields(engine::FieldList<GUIManager>& f);
};
