#pragma once
// Starts the AppsFlyer SDK (install attribution) once at start-up and records the app open.
// A scene component placed with the start-up services; the first one is the instance, a later copy
// removes itself.
#include "platform/GameObject.h"

class AppsFlyerService : public engine::Component {
public:
    static inline engine::Ref<AppsFlyerService> instance;

    // The instance; none (with an error line) when nobody placed one.
    static AppsFlyerService* Instance();

    // Dev key from the build settings, our package id as app id, start, conversion data to the scene
    // object "StartUp", launch, then "af_open_session" straight to AppsFlyer.
    void Init();

    void Awake() override;
    void OnDestroy() override;

    static void DeclareFields(engine::FieldList<AppsFlyerService>&) {}
};
