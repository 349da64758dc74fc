#pragma once
// The game's class-wide state, in one place. Whatever outlives a scene load lives in a class-wide
// record (a struct named for its role with one static instance, such as `ConfigManager::catalogue`,
// `MainScreen::choice`, `AdsUtils::request`, `UICamera::pointer`) or in a lone class-wide field, and
// each owner has one reset. ResetClassWideState calls them all, so a test (or anything else that starts a
// run afresh in the same process) needs one call between runs instead of a list of holders to remember.
namespace cadence {

// Back to the values of a fresh process: the controller's run-wide values, the catalogue and the held
// progress, the settings, the imported levels known, the screens' records and instances, the ad
// request, the services' events and flags, the console's shared command object and the interface
// pointer. Leaves alone what has its own start: the world (`World::Reset`), the engine's clocks and
// input (`Time::Reset`, `Input::Reset`), the stored preferences and the SDK stand-ins.
void ResetClassWideState();

}  // namespace cadence
