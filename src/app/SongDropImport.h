#pragma once
// A music file dropped on the window becomes a level of the player's library: the import runs on a
// worker thread behind a progress popup, and the new level joins the song list when it is done.
#include <string>

namespace cadence::songdrop {

// Main thread: a file was dropped. Refused (with a message) while another import runs or away from the
// song list.
void Start(const std::string& path);
// Main thread, once a frame: moves the progress popup on and takes in a finished import.
void Poll();
// An import is running or its level has not joined the song list yet.
bool Busy();
// Stops a running import, waits for it and forgets it (the window closing, tests): a stopped import
// adds nothing to the library.
void Reset();

}  // namespace cadence::songdrop
