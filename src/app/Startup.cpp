#include "app/Startup.h"

#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/WebRequest.h"
#include "platform/sdk/AndroidBridge.h"
#include "platform/sdk/Firebase.h"
#include "platform/sdk/IronSourceSdk.h"
#include "screens/ScreensGameView.h"

namespace cadence {

void RegisterEngineModules() {
    engine::ClearEngineModules();
    // Downloads finished between frames are seen before the sources advance, so a song that arrives
    // starts from the frame it arrived on; the SDK stand-ins answer after both.
    engine::AddWebRequestModule();
    engine::AddAudioModule();
    engine::AddAnimatorModule();
    engine::AddPhysicsModule();
    engine::sdk::AddAndroidBridgeModule();
    engine::sdk::AddAdNetworkModule();
    engine::sdk::firebase::AddFirebaseModule();
    // Stops the services' worker threads first at shutdown (modules shut down in reverse).
    AddServicesModule();
}

void ConfigureRun() {
    // The controller, the catalogue and the song loader show what they show through the screens.
    GameView::Install(&ScreensGameView::Get());
    ConfigureDownloads();
    ConfigureServices();
}

}  // namespace cadence
