#include "app/Startup.h"

#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/WebRequest.h"
#include "platform/sdk/AndroidBridge.h"
#include "platform/sdk/IronSourceSdk.h"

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
    // Stops the services' worker threads first at shutdown (modules shut down in reverse).
    AddServicesModule();
}

void ConfigureRun() {
    ConfigureDownloads();
    ConfigureServices();
}

}  // namespace cadence
