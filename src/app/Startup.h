#pragma once
// Everything the game registers and sets up before it runs, in one place and in the order it happens.
// Nothing registers itself from a static initialiser: what is not listed here does not run.
namespace cadence {

// Every component type, state hook and console command type, registered by name (Registration.cpp, in
// the order the files are listed there); once per process, before any content loads. Also what makes
// the linker keep them: nothing is linked whole.
void RegisterComponents();
// The engine's own component types alone (EngineComponents.cpp): programs built of the engine only.
void RegisterEngineComponents();

// The engine modules, in order. Within a frame phase their systems run in this order:
//   input:      input (engine core), finished downloads, audio sources, android bridge messages,
//               ad network events
//   physics:    trigger detection
//   animators:  animators
//   render:     the window's drawing (added by the window itself)
// Shutdowns run in the reverse order. Called by SetUpEnvironment before the engine is installed;
// calling it again starts the list afresh.
void RegisterEngineModules();

// What the run configures once the engine is up and before the first scene loads: the screens as the
// game view, the content address and the seed of random choices, then the outside services (build
// settings, SDK scenario, analytics).
void ConfigureRun();

// Pieces of ConfigureRun and RegisterEngineModules that live beside what they configure.
void ConfigureDownloads();    // PlaySession.cpp
void ConfigureServices();     // ServicesSetup.cpp
void AddServicesModule();     // ServicesSetup.cpp

}  // namespace cadence
